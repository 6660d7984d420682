/*
 * Expands indexed pictures to ARGB and feeds them to libwebp's animation encoder, which holds the
 * animation until its bytes are asked for. create() prepares the encoder, its settings and one
 * canvas; add() repaints that canvas for each frame and submits it with its start time; finish()
 * submits the closing time and copies out the assembled file. The running timestamp links these
 * calls, because the encoder learns a frame's length from the time of the next. The order is
 * create(), add() at least once, then finish() once.
 */
#include "formats/webp/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <string>

#include "base/clock.h"

namespace formats::webp {

namespace {

// Lets a unique_ptr release the C handle, so the early returns in create() need no cleanup of
// their own.
struct EncoderDeleter {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

}  // namespace

// Owns the canvas's pixel memory through a plain C struct, so it must not be copied. The
// unique_ptr member rules copying out, and moving a writer moves just the pointer to this.
struct AnimationWriter::State {
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder;
  WebPConfig config{};
  WebPPicture canvas{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t timestamp_ms = 0;  // where the next frame starts
  std::uint32_t frames = 0;
  bool finished = false;
  Times times;

  // Also runs when create() gives up early; the canvas starts zeroed, so there is then no buffer
  // to free.
  ~State() { WebPPictureFree(&canvas); }

  std::string encoder_error() const {
    const char* reason = WebPAnimEncoderGetError(encoder.get());
    return reason && *reason ? std::string("the WebP encoder failed: ") + reason : "the WebP encoder failed";
  }
};

AnimationWriter::AnimationWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// A moved-from writer has no state, and may just be assigned to or destroyed.
AnimationWriter::AnimationWriter(AnimationWriter&&) noexcept = default;
AnimationWriter& AnimationWriter::operator=(AnimationWriter&&) noexcept = default;
// Defaulted here rather than in the header because deleting State needs its full definition.
AnimationWriter::~AnimationWriter() = default;

base::Result<AnimationWriter> AnimationWriter::create(std::uint32_t width, std::uint32_t height,
                                                      const AnimationOptions& options) {
  if (width == 0 || height == 0) return base::fail("the pictures are empty");
  const std::uint64_t canvas_width = width;
  const std::uint64_t canvas_height = height;
  // Checked before the sides are cast to int for libwebp.
  if (canvas_width > MAX_SIDE_PIXELS || canvas_height > MAX_SIDE_PIXELS) {
    return base::fail("a WebP picture is at most " + std::to_string(MAX_SIDE_PIXELS) +
                      " pixels on a side, not " + std::to_string(canvas_width) + "x" +
                      std::to_string(canvas_height));
  }

  auto state = std::make_unique<State>();
  state->width = width;
  state->height = height;

  WebPAnimEncoderOptions encoder_options;
  if (!WebPAnimEncoderOptionsInit(&encoder_options))
    return base::fail("the WebP library is not the one built against");
  // 0 loops for ever; 1 plays once.
  encoder_options.anim_params.loop_count = options.loop ? 0 : 1;
  encoder_options.allow_mixed = 0;  // every frame lossless
  state->encoder.reset(
      WebPAnimEncoderNew(static_cast<int>(canvas_width), static_cast<int>(canvas_height), &encoder_options));
  if (!state->encoder) return base::fail("the WebP encoder cannot be made");

  // Fills in the whole configuration, so it has to come before the fields set below.
  if (!WebPConfigInit(&state->config)) return base::fail("the WebP library is not the one built against");
  state->config.lossless = 1;
  // Keep the colour of every pixel, transparent or not, as it is.
  state->config.exact = 1;
  if (!WebPValidateConfig(&state->config)) return base::fail("the WebP settings are refused");

  if (!WebPPictureInit(&state->canvas)) return base::fail("the WebP library is not the one built against");
  // Must be set before WebPPictureAlloc, which reads it to choose between an ARGB buffer and YUV
  // planes.
  state->canvas.use_argb = 1;
  state->canvas.width = static_cast<int>(canvas_width);
  state->canvas.height = static_cast<int>(canvas_height);
  if (!WebPPictureAlloc(&state->canvas)) return base::fail("out of memory for a WebP picture");
  return AnimationWriter(std::move(state));
}

// Counts successful add() calls, which can be more than the frames in the file when the encoder
// merges equal ones.
std::uint32_t AnimationWriter::frames_added() const { return state_->frames; }
const AnimationWriter::Times& AnimationWriter::times() const { return state_->times; }

base::Status AnimationWriter::add(const base::Picture& picture, std::int64_t duration_ms) {
  State& s = *state_;
  if (s.finished) return base::fail("the WebP animation is already ended");
  if (picture.width != s.width || picture.height != s.height) {
    return base::fail("a picture of " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                      " in an animation of " + std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  if (duration_ms < 1) return base::fail("a WebP frame lasts at least 1 ms");
  // The frame's end is checked as well as its length, since timestamps are handed to the encoder
  // as int.
  if (base::Status held = check_duration(DURATION_LIMIT, duration_ms, s.timestamp_ms + duration_ms); !held)
    return held;

  const base::SteadyNanoseconds started = base::steady_now_ns();
  // Palette colours are 0xFFRRGGBB, the same words as WebP's ARGB.
  const auto stride = static_cast<std::size_t>(s.canvas.argb_stride);
  // argb_stride counts 32-bit pixels, not bytes, so it is added to the pointer unscaled.
  for (std::uint32_t y = 0; y < s.height; ++y) {
    const std::uint8_t* source = picture.row(y);
    std::uint32_t* out = s.canvas.argb + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < s.width; ++x) out[x] = picture.palette[source[x]];
  }
  const base::SteadyNanoseconds converted = base::steady_now_ns();
  s.times.conversion_ns += converted - started;
  // The time given is the frame's start: frames of 100 and 50 ms go in at 0 and 100, and finish()
  // closes at 150.
  const bool added =
      WebPAnimEncoderAdd(s.encoder.get(), &s.canvas, static_cast<int>(s.timestamp_ms), &s.config);
  s.times.encoding_ns += base::steady_now_ns() - converted;
  // On failure neither the timestamp nor the frame count moves on, though the time spent is still
  // counted.
  if (!added) return base::fail(s.encoder_error());
  s.timestamp_ms += duration_ms;
  ++s.frames;
  return {};
}

base::Result<std::vector<std::uint8_t>> AnimationWriter::finish() {
  State& s = *state_;
  if (s.finished) return base::fail("the WebP animation is already ended");
  if (s.frames == 0) return base::fail("the animation holds no frame");
  // Set before the encoder is called, so after a failure here both add() and finish() are refused.
  s.finished = true;
  const base::SteadyNanoseconds started = base::steady_now_ns();
  // A frame with no picture gives the last one its end.
  if (!WebPAnimEncoderAdd(s.encoder.get(), nullptr, static_cast<int>(s.timestamp_ms), nullptr)) {
    return base::fail(s.encoder_error());
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(s.encoder.get(), &data)) return base::fail(s.encoder_error());
  // Copied because the assembled bytes belong to libwebp and are released by WebPDataClear.
  std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  s.times.encoding_ns += base::steady_now_ns() - started;
  return bytes;
}

}  // namespace formats::webp
