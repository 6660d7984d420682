// Animations as lossless animated WebP files through libwebp's animation
// encoder: every pixel of every frame keeps its exact colour, and frames that
// change a small part of the picture are stored as such (the encoder chooses
// the rectangles).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/picture.h"
#include "base/result.h"
#include "formats/duration_limit.h"

namespace formats::webp {

// The largest canvas side a WebP file can hold, in pixels.
constexpr std::uint32_t MAX_SIDE_PIXELS = 16383;

// A frame's duration is 24 bits of milliseconds, and libwebp's animation
// encoder counts the time into the animation in an int.
constexpr DurationLimit DURATION_LIMIT{"WebP", 0xFFFFFF, 0x7FFFFFFF};

struct AnimationOptions {
  bool loop = true;  // loops for ever; otherwise plays once
};

// Takes frames as they come and gives the whole file at the end. libwebp
// merges a frame identical to the one before into it, the two durations
// summed, so a file may hold fewer frames than were given; what shows at
// every moment is the same.
class AnimationWriter {
 public:
  // A writer for frames of `width` x `height` pixels.
  static base::Result<AnimationWriter> create(std::uint32_t width, std::uint32_t height,
                                              const AnimationOptions& options);

  AnimationWriter(AnimationWriter&&) noexcept;
  AnimationWriter& operator=(AnimationWriter&&) noexcept;
  ~AnimationWriter();

  // Adds a frame of the size given to create(), shown for `duration_ms`
  // (at least 1) milliseconds. A duration WebP cannot hold is refused
  // before the frame is encoded (DURATION_LIMIT).
  base::Status add(const base::Picture& picture, std::int64_t duration_ms);

  // Ends the animation and gives the file's bytes. At least one frame must
  // have been added.
  base::Result<std::vector<std::uint8_t>> finish();

  std::uint32_t frames_added() const;

  // Where the time of writing went, for the benchmarks.
  struct Times {
    std::int64_t conversion_ns = 0;  // pictures to ARGB
    std::int64_t encoding_ns = 0;    // the animation encoder and the file's assembly
  };
  const Times& times() const;

 private:
  struct State;
  explicit AnimationWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace formats::webp
