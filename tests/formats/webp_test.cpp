// Animated WebP files read back with libwebp's own animation decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/frame_durations.h"
#include "export/upscale.h"
#include "formats/webp/webp_writer.h"
#include "formats/webp_reading.h"
#include "generated_frames.h"
#include "test_support.h"

namespace {

using formats::webp::AnimationOptions;
using formats::webp::AnimationWriter;
using share_test::Decoded;
using share_test::DecodedFrame;
using share_test::shows;

struct Source {
  base::PictureCopy picture;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// Checks the decoded animation against the source frames: at each source
// frame's start the canvas shows that frame exactly, every decoded frame ends
// where a source frame ends, and the last where the last does. libwebp
// merges a frame identical to the one before into it.
void expect_same_animation(const Decoded& decoded, const std::vector<Source>& sources, std::uint32_t scale) {
  ASSERT_FALSE(decoded.frames.empty());
  ASSERT_EQ(decoded.width, sources.front().picture.width * scale);
  ASSERT_EQ(decoded.height, sources.front().picture.height * scale);
  std::size_t shown = 0;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    while (shown < decoded.frames.size() && decoded.frames[shown].end_ms <= sources[n].start_ms) ++shown;
    ASSERT_LT(shown, decoded.frames.size()) << "frame " << n << " is missing";
    EXPECT_TRUE(shows(decoded.frames[shown], sources[n].picture.picture(), scale)) << "frame " << n;
  }
  std::size_t n = 0;
  for (const DecodedFrame& frame : decoded.frames) {
    while (n < sources.size() && sources[n].end_ms < frame.end_ms) ++n;
    ASSERT_LT(n, sources.size());
    EXPECT_EQ(frame.end_ms, sources[n].end_ms) << "a frame ends where no source frame does";
  }
  EXPECT_EQ(decoded.frames.back().end_ms, sources.back().end_ms);
}

TEST(WebpWriter, EveryFrameReadsBackExactlyWithItsDurationAndLoop) {
  const auto frames = share_test::generated_frames(20, 24, 16);
  for (const std::uint32_t scale : {1u, 3u}) {
    for (const bool loop : {true, false}) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " loop " << loop);
      // Scaled by the exports' one upscaler, as the webp exporter does.
      exporter::Upscaler upscaler;
      auto writer = AnimationWriter::create(24 * scale, 16 * scale, AnimationOptions{.loop = loop});
      ASSERT_TRUE(writer) << writer.error().message();
      exporter::FrameDurations durations;
      std::vector<Source> sources;
      for (const auto& frame : frames) {
        const std::int64_t start = durations.total_ms();
        const std::int64_t duration_ms = durations.next_ms(frame.delay);
        ASSERT_TRUE(writer->add(upscaler.scale(frame.picture.picture(), scale), duration_ms));
        sources.push_back({frame.picture, start, durations.total_ms()});
      }
      auto bytes = writer->finish();
      ASSERT_TRUE(bytes) << bytes.error().message();
      const Decoded decoded = share_test::decode_webp(*bytes);
      EXPECT_EQ(decoded.loop_count, loop ? 0u : 1u);
      expect_same_animation(decoded, sources, scale);
      // The repeated frames are merged; every other is its own frame.
      EXPECT_EQ(decoded.frames.size(), 20u - 2u);
    }
  }
}

TEST(WebpWriter, RefusesWhatItCannotWrite) {
  EXPECT_FALSE(AnimationWriter::create(16384, 10, AnimationOptions{}));
  EXPECT_FALSE(AnimationWriter::create(0, 10, AnimationOptions{}));
  auto writer = AnimationWriter::create(4, 4, AnimationOptions{});
  ASSERT_TRUE(writer);
  const auto frames = share_test::generated_frames(1, 5, 4);
  const base::Status wrong_size = writer->add(frames[0].picture.picture(), 10);
  ASSERT_FALSE(wrong_size);
  EXPECT_EQ(wrong_size.error().message(), "a picture of 5x4 in an animation of 4x4");
  const auto empty = writer->finish();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "the animation holds no frame");
}

}  // namespace
