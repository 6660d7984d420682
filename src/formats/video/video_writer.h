// Animations as video through FFmpeg's libraries: H.264 (libx264) in MP4 or
// Matroska, VP9 (libvpx-vp9) in WebM. Every frame given is one video frame
// with its own timestamp in milliseconds (variable frame rate), none dropped
// or repeated. Colours are converted by our own code with the BT.709 matrix in
// limited range, which the stream signals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/output_file.h"
#include "base/picture.h"
#include "base/result.h"
#include "formats/duration_limit.h"

namespace formats::video {

enum class Container { Mp4, Matroska, WebM };

// The container an output name's extension asks for: .mp4, .mkv or .webm,
// in any case.
base::Result<Container> container_for(const std::string& name);

// MP4 stores a frame's composition offset (how long after its decoding it
// is shown) in the track's unit, 1 ms here, and FFmpeg's reader drops every
// offset of a file when one reaches 2^28 units. x264 shows a frame up to
// five frames after it decodes it (three B-frames behind a delay of two), so
// a frame may last a fifth of that. Matroska and WebM count 64 bits of
// milliseconds, but their readers work out times in nanoseconds, in a
// signed 64-bit integer.
constexpr std::int64_t MP4_MAX_FRAME_MS = ((std::int64_t{1} << 28) - 1) / 5;  // about 15 hours
constexpr std::int64_t MATROSKA_MAX_END_MS = INT64_MAX / 1000000;             // about 292 years

// What a container can hold.
constexpr DurationLimit duration_limit(Container container) {
  switch (container) {
    case Container::Mp4:
      return {"MP4", MP4_MAX_FRAME_MS, 0};
    case Container::Matroska:
      return {"MKV", 0, MATROSKA_MAX_END_MS};
    case Container::WebM:
      break;
  }
  return {"WebM", 0, MATROSKA_MAX_END_MS};
}

// Near the pictures by default, not exact (the encoder's quality, 4:4:4 or
// not); VideoOptions::lossless is exact. VP9's scale is not x264's: in constant
// quality mode (a crf with no bit rate) 15 gives about what x264's 12 does.
constexpr int X264_DEFAULT_CRF = 12;
constexpr int VP9_DEFAULT_CRF = 15;
// The worst quality each takes; 0 is the best VP9 takes.
constexpr int X264_MOST_CRF = 51;
// x264's 0 is lossless H.264 (High 4:4:4 Predictive, whatever the chroma),
// which browsers and phones do not play and which is not exact after the
// conversion to Y'CbCr anyway: its least taken is 1.
constexpr int X264_LEAST_CRF = 1;
constexpr int VP9_MOST_CRF = 63;

// The shape of a pixel: `across` wide for `down` tall.
using SampleAspect = base::PixelAspect;

struct VideoOptions {
  Container container = Container::Mp4;
  // Each pixel as scale x scale pixels; 0 picks 2 for 4:2:0, so that every
  // source pixel covers whole chroma samples, and 1 for 4:4:4 and lossless.
  std::uint32_t scale = 0;
  std::optional<int> crf;  // the codec's default above when not given
  bool yuv444 = false;     // full chroma, for editing software; else 4:2:0
  // Every pixel exact: FFV1 in Matroska, the pictures' own red, green and
  // blue with no conversion (crf and yuv444 unused), which FFmpeg-based
  // players play and browsers do not.
  bool lossless = false;
  SampleAspect sample_aspect;
  // A typical frame's delay, which the encoder takes as the nominal rate for
  // the stream's level; the timestamps still follow each frame's own.
  base::FrameDelay nominal_delay{1, 30};
};

// Stops FFmpeg's libraries writing their own notes and warnings to standard
// error, for programs whose every message is one line of their own (the
// writer's errors say what went wrong). It holds for the whole process, from
// when the module is loaded if it is not yet.
void quiet_library_messages();

// Where the time of writing went, for the benchmarks.
struct VideoTimes {
  std::int64_t conversion_ns = 0;  // pictures to Y'CbCr planes
  std::int64_t encoding_ns = 0;    // the encoder and the container
};

class VideoWriter {
 public:
  // Starts a video of `width` x `height` pictures (before scaling) in `out`,
  // which must outlive the writer and which the caller commits after
  // finish(). A regular file is written with seeks; a stream (a pipe or a
  // device) is written straight through, MP4 then fragmented. FFmpeg is
  // reached through the video module (encoder_module.h), loaded at the first
  // open; a module that cannot be loaded, or an encoder that this FFmpeg
  // lacks, is reported as such.
  static base::Result<VideoWriter> open(base::OutputFile& out, std::uint32_t width, std::uint32_t height,
                                        const VideoOptions& options);

  VideoWriter(VideoWriter&&) noexcept;
  VideoWriter& operator=(VideoWriter&&) noexcept;
  ~VideoWriter();

  // Adds a frame of the size given to open(), shown for `duration_ms` (at
  // least 1) milliseconds. A duration the container cannot hold is refused
  // before the frame is encoded (duration_limit()).
  base::Status add(const base::Picture& picture, std::int64_t duration_ms);

  // Drains the encoder and ends the container. At least one frame must have
  // been added.
  base::Status finish();

  std::uint32_t scale() const;
  std::uint32_t frames_added() const;
  const VideoTimes& times() const;

 private:
  struct State;
  explicit VideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace formats::video
