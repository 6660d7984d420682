#include "encode/make.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/output_file.h"
#include "encode/encoder.h"
#include "encode/shared_palette.h"
#include "formats/png/png_reader.h"

namespace fli::encode {
namespace {

using formats::PngPicture;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_in_png(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return end == ".png";
}

std::string size_error(const std::string& path, const PngPicture& png) {
  return path + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) +
         "; make takes 320x200 pictures";
}

std::string too_many_frames(std::size_t frames) {
  return std::to_string(frames) + " frames: an FLI file holds at most " + std::to_string(MAX_FRAMES);
}

// A picture read whole, or why not.
PngPicture read_picture(const std::string& path, std::string& error) {
  base::Result<PngPicture> png = formats::read_png(path, PICTURE_WIDTH, PICTURE_HEIGHT);
  if (!png) {
    error = "cannot read " + png.error().message();
    return {};
  }
  if (png->width != PICTURE_WIDTH || png->height != PICTURE_HEIGHT) error = size_error(path, *png);
  return std::move(png).value();
}

}  // namespace

bool name_order(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // Compare the runs' values: leading zeros aside, the longer is larger.
      std::size_t a_end = i, b_end = j;
      while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
      while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
      std::size_t a_first = i, b_first = j;
      while (a_first + 1 < a_end && a[a_first] == '0') ++a_first;
      while (b_first + 1 < b_end && b[b_first] == '0') ++b_first;
      const std::string_view a_value(a.data() + a_first, a_end - a_first);
      const std::string_view b_value(b.data() + b_first, b_end - b_first);
      if (a_value.size() != b_value.size()) return a_value.size() < b_value.size();
      if (a_value != b_value) return a_value < b_value;
      i = a_end;
      j = b_end;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Equal but for leading zeros: the names still differ, so order them as
  // bytes to keep the order strict.
  return a < b;
}

std::string list_pictures(const std::vector<std::string>& inputs, std::vector<std::string>& files) {
  files.clear();
  for (const std::string& input : inputs) {
    std::error_code error;
    if (!std::filesystem::is_directory(input, error)) continue;
    if (inputs.size() > 1) return input + " is a directory: give one directory alone, or PNG files";
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(input, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (ends_in_png(name) && !it->is_directory(error)) names.push_back(name);
    }
    if (error) return "cannot read " + input + ": " + error.message();
    if (names.empty()) return "no PNG files in " + input;
    std::sort(names.begin(), names.end(), name_order);
    for (const std::string& name : names) files.push_back((std::filesystem::path(input) / name).string());
    return "";
  }
  files = inputs;
  return "";
}

std::string write_whole_file(const std::string& path, const writer::Bytes& bytes) {
  // base::OutputFile takes "-" for standard output; here it is still a file
  // of that name, as it has always been for flitool make.
  const base::Status written = base::write_whole_file(path == "-" ? "./-" : path, bytes.data(), bytes.size());
  return written ? "" : "cannot write " + path + ": " + written.error().what;
}

MakeResult make_fli(const std::string& output, const std::vector<std::string>& inputs,
                    const MakeOptions& options, const MakeProgress& progress) {
  MakeResult result;
  std::vector<std::string> files;
  result.error = list_pictures(inputs, files);
  if (!result.error.empty()) return result;
  // The last picture may be the ring picture, which is not a frame of its own.
  if (files.size() > MAX_FRAMES + 1) {
    result.error = too_many_frames(files.size());
    return result;
  }

  // Every file's header first, so that a wrong one is found before the long
  // passes.
  std::vector<bool> indexed(files.size());
  std::uint32_t in_colour = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const base::Result<PngPicture> read = formats::read_png(files[i], PICTURE_WIDTH, PICTURE_HEIGHT, false);
    if (!read) {
      result.error = "cannot read " + read.error().message();
      return result;
    }
    const PngPicture& png = *read;
    if (png.width != PICTURE_WIDTH || png.height != PICTURE_HEIGHT) {
      result.error = size_error(files[i], png);
      return result;
    }
    indexed[i] = png.indexed;
    if (!png.indexed) ++in_colour;
  }

  // One palette for every picture in red, green and blue.
  SharedPalette shared(options.dither);
  if (in_colour > 0) {
    std::uint32_t counted = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (indexed[i]) continue;
      const PngPicture png = read_picture(files[i], result.error);
      if (result.error.empty() && png.indexed) result.error = files[i] + " changed while it was read";
      if (result.error.empty()) result.error = shared.add(png.pixels);
      if (!result.error.empty()) return result;
      if (progress) progress(MakeStage::Palette, ++counted, in_colour);
    }
    result.error = shared.choose();
    if (!result.error.empty()) return result;
  }

  Encoder encoder(options.speed_ticks);
  Picture picture;
  const auto total = static_cast<std::uint32_t>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const PngPicture png = read_picture(files[i], result.error);
    if (result.error.empty() && png.indexed != indexed[i])
      result.error = files[i] + " changed while it was read";
    if (!result.error.empty()) return result;
    if (png.indexed) {
      picture.pixels = png.pixels;
      // Entries the file's palette leaves out are black.
      picture.palette.fill(0);
      for (std::size_t v = 0; v < png.palette.size() && v < picture.palette.size(); ++v) {
        picture.palette[v] = static_cast<std::uint8_t>(png.palette[v] >> 2);
      }
    } else {
      result.error = shared.remap(png.pixels, picture.pixels);
      if (!result.error.empty()) return result;
      picture.palette = shared.palette();
    }
    const RecordSummary summary = encoder.add(picture);
    if (!summary.fits()) {
      result.error = "frame " + std::to_string(i) + " (" + files[i] + ") needs " +
                     std::to_string(summary.data_bytes) + " bytes; a frame record holds at most " +
                     std::to_string(MAX_RECORD_DATA_BYTES);
      return result;
    }
    if (progress) progress(MakeStage::Frames, static_cast<std::uint32_t>(i + 1), total);
  }
  if (encoder.frames() > MAX_FRAMES) {
    result.error = too_many_frames(encoder.frames());
    return result;
  }
  const writer::Bytes file = encoder.finish();
  result.error = write_whole_file(output, file);
  if (!result.error.empty()) return result;
  result.frames = encoder.frames();
  result.file_bytes = file.size();
  return result;
}

}  // namespace fli::encode
