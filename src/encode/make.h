// A folder or list of PNG pictures made into an FLI file: what
// `flitool make` does, without its command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fli/writer.h"

namespace fli::encode {

struct MakeOptions {
  std::uint16_t speed_ticks = 5;  // the header's speed, in 1/70 s a frame
  bool dither = false;            // error diffusion when pictures in red, green and blue get the palette
};

// The two passes over the pictures: colours counted for the shared palette
// (only pictures in red, green and blue), then every picture encoded.
enum class MakeStage { Palette, Frames };
using MakeProgress = std::function<void(MakeStage stage, std::uint32_t done, std::uint32_t total)>;

struct MakeResult {
  std::string error;  // one line, or empty when the file was written
  std::size_t frames = 0;
  std::size_t file_bytes = 0;
};

// Whether `a` comes before `b` in name order: runs of digits compare by their
// value, so that frame_9999.png comes before frame_10000.png.
bool name_order(const std::string& a, const std::string& b);

// The picture files that `inputs` name: PNG files, in the order given, or
// one directory alone, whose files ending in .png are taken in name order.
// Returns "" or what is wrong.
std::string list_pictures(const std::vector<std::string>& inputs, std::vector<std::string>& files);

// Writes `bytes` to `path` under a temporary name beside it, renamed once
// complete, so that `path` is never seen half-written. Returns "" or why it
// could not.
std::string write_whole_file(const std::string& path, const writer::Bytes& bytes);

// Reads the pictures that `inputs` name (list_pictures), all 320 x 200,
// encodes them into an FLI file (Encoder) and writes it to `output`
// (write_whole_file). Indexed pictures keep their indices and their palette,
// cut to 6 bits; pictures in red, green and blue share one palette chosen
// from all of them. On any error nothing is written.
MakeResult make_fli(const std::string& output, const std::vector<std::string>& inputs,
                    const MakeOptions& options = {}, const MakeProgress& progress = {});

}  // namespace fli::encode
