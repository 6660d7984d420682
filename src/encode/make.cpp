#include "encode/make.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/output_file.h"
#include "encode/encoder.h"
#include "encode/shared_palette.h"
#include "formats/png/png_reader.h"

namespace fli::encode {
namespace {

using base::fail;
using formats::PngPicture;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool ends_in_png(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return end == ".png";
}

base::Error size_error(const std::string& path, const PngPicture& png) {
  return fail(path + " is " + std::to_string(png.width) + "x" + std::to_string(png.height) +
              "; make takes 320x200 pictures");
}

base::Error too_many_frames(std::size_t frames) {
  return fail(std::to_string(frames) + " frames: an FLI file holds at most " + std::to_string(MAX_FRAMES));
}

base::Error cannot_read(const std::string& path, const std::string& reason) {
  return fail("cannot read " + path + ": " + reason);
}

// A picture read whole, or why not.
base::Result<PngPicture> read_picture(const std::string& path) {
  base::Result<PngPicture> png = formats::read_png(path, PICTURE_WIDTH, PICTURE_HEIGHT);
  if (!png) return cannot_read(path, png.error().what);
  if (png->width != PICTURE_WIDTH || png->height != PICTURE_HEIGHT) return size_error(path, *png);
  return png;
}

// Where the file is to be written, refused before anything is read when
// writing it could lose a picture or could not succeed.
base::Result<base::OutputTarget> check_make_output(const std::string& output,
                                                   const std::vector<std::string>& inputs) {
  if (ends_in_png(output)) return fail(output, "names a PNG file; name the FLI file to make first");
  base::Result<base::OutputTarget> target = base::check_output(output);
  if (!target) return target;
  if (base::Status distinct = base::check_not_an_input(*target, inputs); !distinct) return distinct.error();
  return target;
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

base::Result<std::vector<std::string>> list_pictures(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    std::error_code error;
    if (!std::filesystem::is_directory(input, error)) continue;
    if (inputs.size() > 1) return fail(input + " is a directory: give one directory alone, or PNG files");
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(input, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      // Only regular files (through links): a FIFO named c.png would hold the
      // reading for ever, and a device is no picture.
      if (ends_in_png(name) && it->is_regular_file(error)) names.push_back(name);
    }
    if (error) return cannot_read(input, error.message());
    if (names.empty()) return fail("no PNG files in " + input);
    std::sort(names.begin(), names.end(), name_order);
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back((std::filesystem::path(input) / name).string());
    return files;
  }
  return inputs;
}

base::Result<MadeFile> make_fli(const std::string& output, const std::vector<std::string>& inputs,
                                const MakeOptions& options, const MakeProgress& progress) {
  base::Result<base::OutputTarget> target = check_make_output(output, inputs);
  if (!target) return target.error();
  base::Result<std::vector<std::string>> listed = list_pictures(inputs);
  if (!listed) return listed.error();
  const std::vector<std::string>& files = *listed;
  // A directory's pictures are inputs too.
  if (base::Status distinct = base::check_not_an_input(*target, files); !distinct) return distinct.error();
  // The last picture may be the ring picture, which is not a frame of its own.
  if (files.size() > MAX_FRAMES + 1) return too_many_frames(files.size());

  // Every file's header first, so that a wrong one is found before the long
  // passes.
  std::vector<bool> indexed(files.size());
  std::uint32_t in_colour = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const base::Result<PngPicture> read = formats::read_png(files[i], PICTURE_WIDTH, PICTURE_HEIGHT, false);
    if (!read) return cannot_read(files[i], read.error().what);
    const PngPicture& png = *read;
    if (png.width != PICTURE_WIDTH || png.height != PICTURE_HEIGHT) return size_error(files[i], png);
    indexed[i] = png.indexed;
    if (!png.indexed) ++in_colour;
  }
  const auto changed = [&](std::size_t i) { return fail(files[i] + " changed while it was read"); };

  // One palette for every picture in red, green and blue.
  SharedPalette shared(options.dither);
  if (in_colour > 0) {
    std::uint32_t counted = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (indexed[i]) continue;
      const base::Result<PngPicture> png = read_picture(files[i]);
      if (!png) return png.error();
      if (png->indexed) return changed(i);
      if (base::Status added = shared.add(png->pixels); !added) return added.error();
      if (progress) progress(MakeStage::Palette, ++counted, in_colour);
    }
    if (base::Status chosen = shared.choose(); !chosen) return chosen.error();
  }

  Encoder encoder(options.speed_ticks);
  base::PictureCopy picture;
  picture.width = PICTURE_WIDTH;
  picture.height = PICTURE_HEIGHT;
  const auto total = static_cast<std::uint32_t>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const base::Result<PngPicture> png = read_picture(files[i]);
    if (!png) return png.error();
    if (png->indexed != indexed[i]) return changed(i);
    if (png->indexed) {
      picture.indices = png->pixels;
      // Entries the file's palette leaves out are black.
      picture.palette.fill(0xFF000000u);
      for (std::size_t v = 0; v < png->palette.size() / 3 && v < picture.palette.size(); ++v) {
        picture.palette[v] = 0xFF000000u | std::uint32_t{png->palette[v * 3]} << 16 |
                             std::uint32_t{png->palette[v * 3 + 1]} << 8 | png->palette[v * 3 + 2];
      }
    } else {
      if (base::Status remapped = shared.remap(png->pixels, picture.indices); !remapped) {
        return remapped.error();
      }
      picture.palette = shared.palette();
    }
    const RecordSummary summary = encoder.add(picture.picture());
    if (!summary.fits()) {
      const std::string frame = "frame " + std::to_string(i) + " (" + files[i] + ")";
      const std::string needs = std::to_string(summary.data_bytes) + " bytes";
      const std::string most = std::to_string(MAX_FRAME_DATA_BYTES);
      if (options.dither && !png->indexed) {
        return fail(frame + ": the dithered picture needs " + needs + ", more than a frame record holds (" +
                    most + "); try without --dither");
      }
      return fail(frame + " needs " + needs + "; a frame record holds at most " + most);
    }
    if (progress) progress(MakeStage::Frames, static_cast<std::uint32_t>(i + 1), total);
  }
  if (encoder.frames() > MAX_FRAMES) return too_many_frames(encoder.frames());
  const writer::Bytes file = encoder.finish();
  base::Result<base::OutputFile> out = base::OutputFile::create(std::move(*target));
  if (!out) return out.error();
  if (base::Status written = out->write(file.data(), file.size()); !written) return written.error();
  if (base::Status committed = out->commit(); !committed) return committed.error();
  return MadeFile{encoder.frames(), file.size()};
}

}  // namespace fli::encode
