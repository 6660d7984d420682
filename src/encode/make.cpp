#include "encode/make.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>

#include "base/input_file.h"
#include "base/output_file.h"
#include "encode/encoder.h"
#include "encode/flc_encoder.h"
#include "encode/original.h"
#include "encode/shared_palette.h"
#include "flc/decoder.h"
#include "formats/png/png_reader.h"
#include "pictures/pictures.h"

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

base::Error too_many_frames(const std::string& output, std::size_t frames) {
  return fail(output, std::to_string(frames) + " frames; a file holds at most " + std::to_string(MAX_FRAMES));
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
    // Each picture is read more than once (its size first, then its colours),
    // which a stream cannot give.
    if (base::is_standard_input(input)) {
      return base::usage("make reads its pictures more than once: name PNG files or a directory, not -");
    }
    std::error_code error;
    if (!std::filesystem::is_directory(input, error)) continue;
    if (inputs.size() > 1) return fail(input, "is a directory: give one directory alone, or PNG files");
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(input, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      // Only regular files (through links): a FIFO named c.png would hold the
      // reading for ever, and a device is no picture.
      if (ends_in_png(name) && it->is_regular_file(error)) names.push_back(name);
    }
    if (error) return base::unreadable(input, error.message());
    if (names.empty()) return fail(input, "holds no PNG files");
    std::sort(names.begin(), names.end(), name_order);
    std::vector<std::string> files;
    for (const std::string& name : names) files.push_back((std::filesystem::path(input) / name).string());
    return files;
  }
  return inputs;
}

namespace {

std::string lower_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string end = name.substr(dot);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return end;
}

std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A picture's size and kind, from its header.
struct PictureHead {
  std::uint32_t width = 0, height = 0;
  bool indexed = false;
};

// A picture in red, green and blue put into a palette of its own.
base::Status own_palette(const PngPicture& png, bool dither, bool six_bit, base::PictureCopy& picture) {
  SharedPalette own(dither, png.width, png.height, six_bit);
  if (base::Status added = own.add(png.pixels); !added) return added;
  if (base::Status chosen = own.choose(); !chosen) return chosen;
  picture.palette = own.palette();
  return own.remap(png.pixels, picture.indices);
}

// The colour the file shows for a palette entry: 6-bit values come back as
// the adapter expands them.
std::uint32_t shown(std::uint32_t colour, bool six_bit) {
  if (!six_bit) return colour;
  std::uint32_t out = 0xFF000000u;
  for (const int shift : {16, 8, 0}) {
    const auto v = static_cast<std::uint8_t>((colour >> shift & 0xFF) >> 2);
    out |= std::uint32_t{static_cast<std::uint8_t>((v << 2) | (v >> 4))} << shift;
  }
  return out;
}

}  // namespace

double picture_psnr(std::span<const std::uint8_t> rgba, const std::vector<std::uint8_t>& indices,
                    const base::Palette& palette, bool six_bit) {
  double squares = 0;
  for (std::size_t p = 0; p < indices.size(); ++p) {
    const std::uint32_t colour = shown(palette[indices[p]], six_bit);
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = static_cast<double>(colour >> (16 - 8 * c) & 0xFF) - rgba[p * 4 + c];
      squares += d * d;
    }
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  const double mse = squares / (3.0 * static_cast<double>(indices.size()));
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The name a link leads to (/dev/stdout to the file standard output was
// sent to), or "".
std::string linked_name(const std::string& output) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(output, error))) return "";
  const std::filesystem::path path = std::filesystem::canonical(output, error);
  return error ? "" : path.string();
}

// Standard output, or something there that is not a regular file (links
// followed): a device, FIFO or socket is written into directly, and a
// directory is refused as one.
bool names_no_file(const std::string& output) {
  if (output == "-") return true;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(output, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

std::optional<Variant> variant_of_name(const std::string& output) {
  for (const std::string& name : {output, linked_name(output)}) {
    const std::string extension = lower_extension(name);
    if (extension == ".fli") return Variant::Fli;
    if (extension == ".flc") return Variant::Flc;
  }
  return std::nullopt;
}

std::string variant_mistake(const std::string& output, const MakeOptions& options) {
  // A name of a PNG file or a directory is refused as such, with status 1,
  // by make itself; a stream has no name to go by, and takes FLI as it
  // always has.
  if (!options.like.empty() || options.variant != Variant::FromName || variant_of_name(output) ||
      ends_in_png(output) || names_no_file(output)) {
    return "";
  }
  return output + ": ends in neither .fli nor .flc; give --variant fli or flc, or --like ORIGINAL";
}

std::optional<std::uint16_t> speed_in_ticks(const MakeOptions& options) {
  // TICKS_PER_SECOND / N ticks, rounded half up, and at least 1.
  if (options.fps != 0) {
    const std::uint64_t fps = options.fps;
    return static_cast<std::uint16_t>(std::max<std::uint64_t>(1, (2 * TICKS_PER_SECOND + fps) / (2 * fps)));
  }
  if (options.speed_ms) {
    const std::uint64_t ticks = ms_to_ticks(*options.speed_ms);
    return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ticks, 1, 0xFFFF));
  }
  return options.speed_ticks;
}

std::optional<std::uint32_t> speed_in_ms(const MakeOptions& options) {
  // 1000 / N ms, rounded half up.
  if (options.fps != 0) return std::max<std::uint32_t>(1, (2000 + options.fps) / (2 * options.fps));
  if (options.speed_ticks) return static_cast<std::uint32_t>(ticks_to_ms(*options.speed_ticks));
  return options.speed_ms;
}

base::Result<MadeFile> make_file(const std::string& output, const std::vector<std::string>& inputs,
                                 const MakeOptions& options, const MakeProgress& progress) {
  base::Result<base::OutputTarget> target = check_make_output(output, inputs);
  if (!target) return target.error();
  // The original is read whole first: the output may take its place.
  std::optional<Original> original;
  if (!options.like.empty()) {
    base::Result<Original> read = read_original(options.like);
    if (!read) return read.error();
    original = std::move(*read);
  }
  bool flc = false;
  if (original) {
    flc = original->flc;
  } else if (options.variant != Variant::FromName) {
    flc = options.variant == Variant::Flc;
  } else if (const std::optional<Variant> named = variant_of_name(output)) {
    flc = *named == Variant::Flc;
  } else if (!target->streams()) {
    return base::usage(variant_mistake(output, options));
  }
  base::Result<std::vector<std::string>> listed = list_pictures(inputs);
  if (!listed) return listed.error();
  const std::vector<std::string>& files = *listed;
  // A directory's pictures are inputs too.
  if (base::Status distinct = base::check_not_an_input(*target, files); !distinct) return distinct.error();
  // The last picture may be the ring picture, which is not a frame of its own.
  if (files.size() > MAX_FRAMES + 1) return too_many_frames(output, files.size());

  // Every file's header first, so that a wrong one is found before the long
  // passes: all of one size, the original's when there is one.
  std::vector<PictureHead> heads(files.size());
  std::uint32_t in_colour = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const base::Result<PngPicture> read = formats::read_png(files[i], 0, 0, false);
    if (!read) return read.error();
    heads[i] = {read->width, read->height, read->indexed};
    if (!read->indexed) ++in_colour;
  }
  std::uint32_t width = PICTURE_WIDTH, height = PICTURE_HEIGHT;
  if (original) {
    width = original->width;
    height = original->height;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (heads[i].width != width || heads[i].height != height) {
        return fail(files[i], size_text(heads[i].width, heads[i].height) + ", but " + options.like + " is " +
                                  size_text(width, height));
      }
    }
  } else if (!flc) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (heads[i].width != PICTURE_WIDTH || heads[i].height != PICTURE_HEIGHT) {
        return fail(files[i], size_text(heads[i].width, heads[i].height) +
                                  "; make takes 320x200 pictures for an FLI file");
      }
    }
  } else {
    width = heads[0].width;
    height = heads[0].height;
    for (std::size_t i = 1; i < files.size(); ++i) {
      if (heads[i].width != width || heads[i].height != height) {
        return fail(files[i], size_text(heads[i].width, heads[i].height) + ", but the first picture is " +
                                  size_text(width, height));
      }
    }
  }
  if (flc && (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
              std::uint64_t{width} * height > flc::MAX_PICTURE_PIXELS)) {
    return fail((original ? options.like : files[0]),
                size_text(width, height) +
                    " is past FLC's pictures of 1 to 65535 pixels a side and at most " +
                    std::to_string(flc::MAX_PICTURE_PIXELS) + " pixels");
  }
  const auto changed = [&](std::size_t i) { return fail(files[i], "changed while it was read"); };
  const auto read_picture = [&](std::size_t i) -> base::Result<PngPicture> {
    base::Result<PngPicture> png = formats::read_png(files[i], width, height);
    if (!png) return png.error();
    if (png->width != width || png->height != height || png->indexed != heads[i].indexed) return changed(i);
    return png;
  };

  const std::uint16_t colour_chunk = original ? original->colour_chunk : flc ? FLC_COLOR_256 : FLI_COLOR;
  const bool six_bit = colour_chunk == FLI_COLOR;
  // One palette for every picture in red, green and blue, unless a picture
  // looks worse in it by more than 1 dB than in a palette of its own.
  SharedPalette shared(options.dither, width, height, six_bit);
  bool per_frame = options.palette == PaletteChoice::PerFrame;
  if (in_colour > 0 && !per_frame) {
    // Two passes when the palettes are chosen by their look: both count.
    const std::uint32_t passes = options.palette == PaletteChoice::ByLook ? 2 : 1;
    std::uint32_t counted = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (heads[i].indexed) continue;
      const base::Result<PngPicture> png = read_picture(i);
      if (!png) return png.error();
      if (base::Status added = shared.add(png->pixels); !added) return added.error();
      if (progress) progress(MakeStage::Palette, ++counted, passes * in_colour);
    }
    if (base::Status chosen = shared.choose(); !chosen) return chosen.error();
    if (options.palette == PaletteChoice::ByLook) {
      base::PictureCopy alone;
      std::vector<std::uint8_t> together;
      for (std::size_t i = 0; i < files.size() && !per_frame; ++i) {
        if (heads[i].indexed) continue;
        const base::Result<PngPicture> png = read_picture(i);
        if (!png) return png.error();
        if (base::Status made = own_palette(*png, options.dither, six_bit, alone); !made) return made.error();
        if (base::Status remapped = shared.remap(png->pixels, together); !remapped) return remapped.error();
        const double own = picture_psnr(png->pixels, alone.indices, alone.palette, six_bit);
        const double common = picture_psnr(png->pixels, together, shared.palette(), six_bit);
        if (common < own - 1.0) per_frame = true;
        if (progress) progress(MakeStage::Palette, ++counted, 2 * in_colour);
      }
      // One picture that looks worse decides: the rest need not be weighed.
      if (progress && counted < 2 * in_colour) progress(MakeStage::Palette, 2 * in_colour, 2 * in_colour);
    }
  }

  // The FLI encoder's speed goes into a new file's header only; a
  // replacement's header is the original's.
  Encoder fli_encoder(speed_in_ticks(options).value_or(5));
  std::optional<FlcEncoder> flc_encoder;
  if (flc) flc_encoder.emplace(width, height, colour_chunk);
  base::PictureCopy picture;
  picture.width = width;
  picture.height = height;
  const auto total = static_cast<std::uint32_t>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const base::Result<PngPicture> png = read_picture(i);
    if (!png) return png.error();
    if (png->indexed) {
      picture.indices = png->pixels;
      // Entries the file's palette leaves out are black.
      picture.palette.fill(0xFF000000u);
      for (std::size_t v = 0; v < png->palette.size() / 3 && v < picture.palette.size(); ++v) {
        picture.palette[v] = 0xFF000000u | std::uint32_t{png->palette[v * 3]} << 16 |
                             std::uint32_t{png->palette[v * 3 + 1]} << 8 | png->palette[v * 3 + 2];
      }
    } else if (per_frame) {
      if (base::Status made = own_palette(*png, options.dither, six_bit, picture); !made) return made.error();
    } else {
      if (base::Status remapped = shared.remap(png->pixels, picture.indices); !remapped) {
        return remapped.error();
      }
      picture.palette = shared.palette();
    }
    if (flc) {
      flc_encoder->add(picture.picture());
    } else if (const RecordSummary summary = fli_encoder.add(picture.picture()); !summary.fits()) {
      const std::string frame = "frame " + std::to_string(i);
      const std::string needs = std::to_string(summary.data_bytes) + " bytes";
      const std::string most = std::to_string(MAX_FRAME_DATA_BYTES);
      if (options.dither && !png->indexed) {
        return fail(files[i], frame + ": the dithered picture needs " + needs +
                                  ", more than a frame record holds (" + most + "); try without --dither");
      }
      return fail(files[i], frame + " needs " + needs + "; a frame record holds at most " + most);
    }
    if (progress) progress(MakeStage::Frames, static_cast<std::uint32_t>(i + 1), total);
  }

  // A ring record as the original has one or not; a new file has one.
  const bool ring = original ? original->ring : true;
  const std::size_t frames = flc ? flc_encoder->frames(ring) : fli_encoder.frames(ring);
  if (frames > MAX_FRAMES) return too_many_frames(output, frames);
  std::vector<writer::Bytes> records = flc ? flc_encoder->finish(ring) : fli_encoder.records(ring);
  writer::Bytes file;
  if (!original) {
    if (flc) {
      writer::FlcHeader header;
      header.frames = static_cast<std::uint16_t>(frames);
      header.width = static_cast<std::uint16_t>(width);
      header.height = static_cast<std::uint16_t>(height);
      header.speed_ms = speed_in_ms(options).value_or(71);
      // The shape readers show such pictures at, as the header states it:
      // aspect_dx pixels across as long as aspect_dy down.
      const base::PixelAspect shape = pictures::pixel_aspect(
          {.variant = pictures::Variant::Flc, .width = header.width, .height = header.height});
      header.aspect_dx = static_cast<std::uint16_t>(shape.down);
      header.aspect_dy = static_cast<std::uint16_t>(shape.across);
      file = writer::flc_file(header, records);
    } else {
      file = writer::fli_file(
          {.frames = static_cast<std::uint16_t>(frames), .speed = speed_in_ticks(options).value_or(5)},
          records);
    }
  } else {
    writer::Bytes header = original->header;
    const bool speed_given = options.fps != 0 || options.speed_ms || options.speed_ticks;
    if (speed_given) {
      // A speed given replaces the original's, and the frames' own delays
      // with it: they would win over it in FLC readers.
      const writer::Bytes speed =
          flc ? writer::u32(*speed_in_ms(options)) : writer::u16(*speed_in_ticks(options));
      std::copy(speed.begin(), speed.end(), header.begin() + header_at::SPEED);
    } else {
      // Frames both files have keep their own delay words; the ring record
      // keeps the original's ring record's.
      for (std::size_t r = 0; r < records.size(); ++r) {
        const bool is_ring = r == frames;
        const std::size_t from = is_ring ? original->frames : r;
        if ((is_ring || r < original->frames) && from < original->delays.size()) {
          records[r][record_at::DELAY] = static_cast<std::uint8_t>(original->delays[from]);
          records[r][record_at::DELAY + 1] = static_cast<std::uint8_t>(original->delays[from] >> 8);
        }
      }
    }
    std::vector<writer::Bytes> all = original->before_frames;
    all.insert(all.end(), records.begin(), records.end());
    file = writer::file_with_header(header, flc, static_cast<std::uint16_t>(frames), all);
  }
  base::Result<base::OutputFile> out = base::OutputFile::create(std::move(*target));
  if (!out) return out.error();
  if (base::Status written = out->write(file.data(), file.size()); !written) return written.error();
  if (base::Status committed = out->commit(); !committed) return committed.error();
  MadeFile made{frames, file.size(), std::nullopt};
  if (original && frames != original->frames) made.original_frames = original->frames;
  return made;
}

}  // namespace fli::encode
