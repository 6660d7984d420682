// A folder or list of PNG pictures made into an FLI file: what
// `flitool make` does, without its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace fli::encode {

struct MakeOptions {
  std::uint16_t speed_ticks = 5;  // the header's speed, in 1/70 s a frame
  bool dither = false;            // error diffusion when pictures in red, green and blue get the palette
};

// The two passes over the pictures: colours counted for the shared palette
// (only pictures in red, green and blue), then every picture encoded.
enum class MakeStage { Palette, Frames };
using MakeProgress = std::function<void(MakeStage stage, std::uint32_t done, std::uint32_t total)>;

// What make wrote.
struct MadeFile {
  std::size_t frames = 0;
  std::size_t file_bytes = 0;
};

// Whether `a` comes before `b` in name order: runs of digits compare by their
// value, so that frame_9999.png comes before frame_10000.png.
bool name_order(const std::string& a, const std::string& b);

// The picture files that `inputs` name: PNG files, in the order given, or
// one directory alone, whose regular files ending in .png are taken in name
// order (other entries, such as a FIFO, are passed over).
base::Result<std::vector<std::string>> list_pictures(const std::vector<std::string>& inputs);

// Reads the pictures that `inputs` name (list_pictures), all 320 x 200,
// encodes them into an FLI file (Encoder) and writes it whole to `output`.
// Indexed pictures keep their indices and their palette, cut to 6 bits;
// pictures in red, green and blue share one palette chosen from all of them.
// Before anything is read, an output that is a directory, whose folder is
// missing or cannot be written into, whose name ends in .png or that is one
// of the inputs is refused: a picture is never lost. On any error nothing is
// written, and the error is one line.
base::Result<MadeFile> make_fli(const std::string& output, const std::vector<std::string>& inputs,
                                const MakeOptions& options = {}, const MakeProgress& progress = {});

}  // namespace fli::encode
