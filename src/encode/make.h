// A folder or list of PNG pictures made into an FLI or FLC file, new or in
// place of an original: what `flitool make` does, without its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"

namespace fli::encode {

enum class Variant { FromName, Fli, Flc };
// The palettes of pictures in red, green and blue: one for the whole file
// when every picture looks within 1 dB (PSNR) of its look in a palette of
// its own, else one for each picture; or as chosen.
enum class PaletteChoice { ByLook, Shared, PerFrame };

struct MakeOptions {
  // The speed, one at most: 1/70 s ticks, milliseconds or frames a second,
  // each turned into the variant's own unit. None: the original's speed
  // with --like, else FLI's 5 ticks or FLC's 71 ms.
  std::optional<std::uint16_t> speed_ticks;
  std::optional<std::uint32_t> speed_ms;
  std::uint32_t fps = 0;
  bool dither = false;  // error diffusion when pictures in red, green and blue get a palette
  std::string like;     // the file to replace; empty for a new file
  Variant variant = Variant::FromName;
  PaletteChoice palette = PaletteChoice::ByLook;
};

// The variant a file named `output` is written in without --like or
// --variant: by its extension (.fli, .flc, in any case), or that of the
// name a link leads to; none for another. Standard output ("-") and devices, FIFOs and sockets, which have no
// name to go by, take FLI.
std::optional<Variant> variant_of_name(const std::string& output);

// What is wrong with the command line's choice of variant ("" when
// nothing): an output name of neither extension, not a stream, without
// --like or --variant.
std::string variant_mistake(const std::string& output, const MakeOptions& options);

// The speed in each variant's unit, or none when no option gives one.
std::optional<std::uint16_t> speed_in_ticks(const MakeOptions& options);
std::optional<std::uint32_t> speed_in_ms(const MakeOptions& options);

// The two passes over the pictures: colours counted for the shared palette
// (only pictures in red, green and blue), then every picture encoded.
enum class MakeStage { Palette, Frames };
using MakeProgress = std::function<void(MakeStage stage, std::uint32_t done, std::uint32_t total)>;

// What make wrote.
struct MadeFile {
  std::size_t frames = 0;
  std::size_t file_bytes = 0;
  // With --like, the original's frame count when it differs.
  std::optional<std::size_t> original_frames;
};

// Whether `a` comes before `b` in name order: runs of digits compare by their
// value, so that frame_9999.png comes before frame_10000.png.
bool name_order(const std::string& a, const std::string& b);

// The picture files that `inputs` name: PNG files, in the order given, or
// one directory alone, whose regular files ending in .png are taken in name
// order (other entries, such as a FIFO, are passed over).
base::Result<std::vector<std::string>> list_pictures(const std::vector<std::string>& inputs);

// How close a picture in red, green, blue and alpha (`rgba`) is to its
// `indices` into `palette`, as the file shows it (values cut to 6 bits and
// expanded again with `six_bit`): the peak signal-to-noise ratio over red,
// green and blue in dB, infinite when equal.
double picture_psnr(std::span<const std::uint8_t> rgba, const std::vector<std::uint8_t>& indices,
                    const base::Palette& palette, bool six_bit);

// Reads the pictures that `inputs` name (list_pictures), encodes them into
// an FLI file (Encoder; pictures of 320 x 200) or an FLC file (FlcEncoder;
// pictures of one size, 1 to 65535 pixels a side and at most
// flc::MAX_PICTURE_PIXELS) and writes it whole to `output`. Indexed pictures
// keep their indices and their palette (cut to 6 bits where the file holds
// 6); pictures in red, green and blue get palettes as options.palette says.
// With options.like, the file takes the original's place: its variant, size,
// header bytes, records before the frames, frames' own delays, colour chunk
// kind and ring record or none (read_original). Before anything is read, an
// output that is a directory, whose folder is missing or cannot be written
// into, whose name ends in .png or that is one of the inputs is refused: a
// picture is never lost. On any error nothing is written, and the error is
// one line.
base::Result<MadeFile> make_file(const std::string& output, const std::vector<std::string>& inputs,
                                 const MakeOptions& options = {}, const MakeProgress& progress = {});

}  // namespace fli::encode
