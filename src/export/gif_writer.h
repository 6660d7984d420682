// Animations as GIF files that hold every frame exactly: a picture of either
// variant has at most 256 colours, so each frame's colours fit a GIF colour
// table as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace exporter {

// One picture: palette indices, rows `stride` bytes apart, and the 256
// colours of its palette as 0xFFRRGGBB.
struct IndexedPicture {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  const std::uint32_t* palette = nullptr;
};

// Frame delays in GIF's 1/100 s. Each is the rounded time at the end of its
// frame less the rounded time at the end of the frame before, so that the
// rounding error is carried forward and the sum of the delays up to any frame
// stays within half a hundredth of the true time. No delay is below 2/100 s,
// since browsers show shorter ones at 1/10 s; a file faster than that is
// shown slower.
class GifDelays {
 public:
  // Delays are counted in units of 1 / `units_per_second` seconds.
  explicit GifDelays(std::int64_t units_per_second);

  // The next frame's delay in 1/100 s.
  int next(std::int64_t delay_units);

  // Whether a delay was raised to the least one.
  bool raised() const { return raised_; }

 private:
  std::int64_t units_per_second_;
  std::int64_t total_units_ = 0;
  std::int64_t written_cs_ = 0;
  bool raised_ = false;
};

constexpr int GIF_MIN_DELAY_CS = 2;

struct GifOptions {
  // Each pixel as scale x scale pixels.
  int scale = 1;
  // This index is transparent in every frame, and each frame is stored whole
  // and cleared after its delay, so that no earlier frame shows through.
  std::optional<std::uint8_t> transparent;
  // Loops for ever; otherwise plays once.
  bool loop = true;
};

// Writes frames as they come, each after the first stored as the smallest
// rectangle of pixels whose colour changed, the unchanged ones inside it
// transparent where the frame's colour table has an index to spare. The file
// is written under a temporary name in its folder and takes its own name only
// when finish() succeeds; destroying an unfinished writer removes it.
class GifWriter {
 public:
  // Nullptr, with `error` set, when the file cannot be made.
  static std::unique_ptr<GifWriter> create(const std::string& path, int width, int height,
                                           const GifOptions& options, std::string& error);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // `picture` must be of the size given to create(). False, with `error`
  // set, when it cannot be written.
  bool add_frame(const IndexedPicture& picture, int delay_cs, std::string& error);

  // Ends the file and gives it its name.
  bool finish(std::string& error);

 private:
  struct State;
  explicit GifWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace exporter
