// Animations as GIF files that hold every frame exactly: a picture of either
// variant has at most 256 colours, so each frame's colours fit a GIF colour
// table as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/picture.h"
#include "base/result.h"
#include "formats/byte_sink.h"
#include "formats/duration_limit.h"

namespace formats {

// A frame's delay is 16 bits of 1/100 s. Delays are rounded with the error
// carried forward, so a frame of at most this many hundredths is given at
// most this many.
constexpr int GIF_MAX_DELAY_CS = 65535;
constexpr DurationLimit GIF_DURATION_LIMIT{"GIF", std::int64_t{GIF_MAX_DELAY_CS} * 10, 0};

struct GifOptions {
  // This index is transparent in every frame, and each frame is stored whole
  // and cleared after its delay, so that no earlier frame shows through.
  std::optional<std::uint8_t> transparent;
  // Loops for ever; otherwise plays once.
  bool loop = true;
};

// Writes frames as they come, each after the first stored as the smallest
// rectangle of pixels whose colour changed, the unchanged ones inside it
// transparent where the frame's colour table has an index to spare. The bytes
// go to a sink, gathered in blocks of some kilobytes; nothing is named or
// renamed here, which is the sink's concern.
class GifWriter {
 public:
  // Fails when the GIF would pass 65535 pixels on a side, or giflib cannot
  // begin one. Nothing is written yet.
  static base::Result<std::unique_ptr<GifWriter>> create(ByteSink sink, int width, int height,
                                                         const GifOptions& options);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // `picture` must be of the size given to create().
  base::Status add_frame(const base::Picture& picture, int delay_cs);

  // Ends the GIF and hands the sink its last bytes. A writer destroyed
  // before finish() may still hand some to the sink, which is then to be
  // thrown away.
  base::Status finish();

 private:
  struct State;
  explicit GifWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace formats
