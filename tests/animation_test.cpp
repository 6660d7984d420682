// Whole animations played in process: the real file from elsewhere and the
// bundled demo. The last record of a file leads back to the first frame's
// picture, so after it the screen and palette equal those after record 0.
#include <gtest/gtest.h>

#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/loader.h"
#include "player/player.h"
#include "test_support.h"

namespace {

struct Snapshot {
  std::vector<std::uint8_t> picture;
  std::vector<std::uint8_t> dac;
  bool operator==(const Snapshot&) const = default;
};

struct FirstPass {
  fixture::RunResult result;
  Snapshot after_first_record;
  Snapshot after_last_record;
  std::uint64_t records;
};

// Plays the first pass of `path`, taking the picture after record 0 and after
// the pass's last record.
FirstPass play_first_pass(const std::string& path) {
  FirstPass pass{};
  auto take_pictures = [&pass] {
    const Snapshot now{fixture::visible_picture(), fixture::dac_copy()};
    if (fli::playback_counts.records_decoded == 1 && pass.after_first_record.picture.empty()) {
      pass.after_first_record = now;
    }
    if (fli::playback_counts.passes_completed == 1 && pass.after_last_record.picture.empty()) {
      pass.after_last_record = now;
      pass.records = fli::playback_counts.records_decoded;
    }
  };
  pass.result =
      fixture::run_player_on_file(path, {.key_after_passes = 1}, fixture::poll_observer(take_pictures));
  return pass;
}

TEST(Animation, RealFilePlaysItsFirstPassAndItsRingRecordLeadsBackToTheFirstFrame) {
  SKIP_WITHOUT_TESTDATA();
  const FirstPass pass = play_first_pass(fixture::testdata_path("real/a.fli"));
  EXPECT_EQ(pass.result.status, 0);
  EXPECT_EQ(pass.result.error_output, "");
  EXPECT_EQ(pass.records, 385u);
  ASSERT_FALSE(pass.after_first_record.picture.empty());
  EXPECT_TRUE(pass.after_last_record == pass.after_first_record);
  // The first record paints a real picture, not the cleared screen.
  EXPECT_GT(std::count_if(pass.after_first_record.picture.begin(), pass.after_first_record.picture.end(),
                          [](std::uint8_t v) { return v != 0; }),
            10000);
}

TEST(Animation, DemoPlaysItsFirstPassAndLoopsWithoutASeam) {
  const FirstPass pass = play_first_pass(DEMO_PATH);
  EXPECT_EQ(pass.result.status, 0);
  EXPECT_EQ(pass.result.error_output, "");
  EXPECT_EQ(pass.records, 121u);
  EXPECT_EQ(fli::playback_counts.chunks_decoded, 242u);
  ASSERT_FALSE(pass.after_first_record.picture.empty());
  EXPECT_TRUE(pass.after_last_record == pass.after_first_record);
}

TEST(Animation, BundledDemoIsWhatTheGeneratorMakes) {
  const std::string path = fixture::write_temp_file({}, "regenerated-demo.fli");
  ASSERT_EQ(fixture::run_program({MAKE_DEMO_PATH, path}).status, 0);
  EXPECT_TRUE(fixture::read_file(path) == fixture::read_file(DEMO_PATH))
      << "assets/demo.fli is stale: regenerate it with make_demo";
}

}  // namespace
