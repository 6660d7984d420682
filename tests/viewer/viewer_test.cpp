// `flitool play`'s playback on a view the test controls: its clock, the time
// each picture takes to show, and the keys pressed after each picture.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fli/writer.h"
#include "test_support.h"

namespace {

using base::SteadyNanoseconds;
using platform::Key;

constexpr SteadyNanoseconds MS = 1'000'000;
constexpr SteadyNanoseconds SECOND = 1'000'000'000;
constexpr SteadyNanoseconds START = 5 * SECOND;
constexpr SteadyNanoseconds FOREVER = std::numeric_limits<SteadyNanoseconds>::max();

// a.fli asks for 5/70 s a frame; frame k is due k * 5/70 s after frame 0,
// rounded down to the nanosecond.
constexpr SteadyNanoseconds a_fli_due(std::int64_t k) { return START + k * 5 * SECOND / 70; }

struct Shown {
  SteadyNanoseconds at;
  std::string status;
  std::uint64_t picture;  // a hash of the indices and the palette
  int width;
  int height;
};

// Keys pressed while the view waits after a given picture, `after_ns` into
// the wait.
struct Press {
  std::size_t after_show;  // 1 for the first picture shown
  SteadyNanoseconds after_ns;
  std::vector<Key> keys;
};

class FakeView final : public platform::PictureView {
 public:
  FakeView(std::vector<Press> presses, std::size_t quit_after_shows)
      : presses_(presses.begin(), presses.end()), quit_after_(quit_after_shows) {}

  SteadyNanoseconds now() const override { return now_; }

  void show(const base::Picture& picture, const std::string& status) override {
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](std::uint32_t value) { hash = (hash ^ value) * 1099511628211u; };
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) mix(picture.row(y)[x]);
    }
    for (int i = 0; i < 256; ++i) mix(picture.palette[i]);
    shown.push_back({now_, status, hash, static_cast<int>(picture.width), static_cast<int>(picture.height)});
    statuses.push_back(status);
    const auto slow = slow_shows.find(shown.size());
    if (slow != slow_shows.end()) now_ += slow->second;
  }

  void set_status(const std::string& status) override { statuses.push_back(status); }

  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    if (!presses_.empty() && presses_.front().after_show == shown.size()) {
      const Press press = presses_.front();
      presses_.pop_front();
      now_ += press.after_ns;
      return press.keys;
    }
    if (shown.size() >= quit_after_ || deadline == FOREVER) {
      // A wait for ever with nothing scripted would never end: the test ends it.
      waited_for_ever = waited_for_ever || deadline == FOREVER;
      return {Key::Quit};
    }
    now_ = std::max(now_, deadline);
    return {};
  }

  void toggle_fullscreen() override { ++fullscreen_toggles; }
  void toggle_integer_scale() override { ++integer_scale_toggles; }

  std::vector<Shown> shown;
  std::vector<std::string> statuses;                    // every status shown or set, in order
  std::map<std::size_t, SteadyNanoseconds> slow_shows;  // show number -> time it takes
  bool waited_for_ever = false;
  int fullscreen_toggles = 0;
  int integer_scale_toggles = 0;

 private:
  SteadyNanoseconds now_ = START;
  std::deque<Press> presses_;
  std::size_t quit_after_;
};

// What play() owns: a view that forwards to the test's, which outlives it.
class Borrowed final : public platform::PictureView {
 public:
  explicit Borrowed(FakeView& view) : view_(view) {}
  SteadyNanoseconds now() const override { return view_.now(); }
  void show(const base::Picture& picture, const std::string& status) override { view_.show(picture, status); }
  void set_status(const std::string& status) override { view_.set_status(status); }
  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    return view_.wait_for_keys(deadline);
  }
  void toggle_fullscreen() override { view_.toggle_fullscreen(); }
  void toggle_integer_scale() override { view_.toggle_integer_scale(); }

 private:
  FakeView& view_;
};

struct Script {
  std::vector<Press> presses;
  std::size_t quit_after_shows = 40;
  std::map<std::size_t, SteadyNanoseconds> slow_shows;  // show number -> time it takes
};

struct Played {
  int status = 0;  // the exit status of the play's outcome
  std::optional<base::Error> error;
  int views_opened = 0;
  std::unique_ptr<FakeView> view;
  pictures::HeaderFacts header;
};

// Plays `path` on a fake view; the view quits (as 'q') once it has shown
// `quit_after_shows` pictures or when it would wait for ever.
Played play(const std::string& path, viewer::PlayOptions options, Script script = {}) {
  Played run;
  run.view = std::make_unique<FakeView>(script.presses, script.quit_after_shows);
  run.view->slow_shows = script.slow_shows;
  const base::Status played = viewer::play(path, options, [&](const pictures::HeaderFacts& header) {
    run.header = header;
    ++run.views_opened;
    return std::make_unique<Borrowed>(*run.view);
  });
  if (!played) {
    run.error = played.error();
    run.status = base::exit_status(played.error().kind);
  }
  return run;
}

// The frame number a status gives: 12 of "a.fli  12/384  14 fps".
std::uint32_t frame_of(const std::string& status) {
  const std::size_t slash = status.find('/');
  const std::size_t start = status.rfind(' ', slash) + 1;
  return static_cast<std::uint32_t>(std::stoul(status.substr(start, slash - start)));
}

std::vector<std::uint32_t> frames_shown(const FakeView& view) {
  std::vector<std::uint32_t> frames;
  for (const Shown& s : view.shown) frames.push_back(frame_of(s.status));
  return frames;
}

const std::string A_FLI = fixture::testdata_path("real/a.fli");
const std::string FLC_2422 = fixture::testdata_path("flc/2422.flc");

}  // namespace

TEST(Playback, FramesShowAtTheFilesOwnPaceOrTheOneAskedFor) {
  SKIP_WITHOUT_TESTDATA();
  struct Case {
    const char* name;
    std::string path;
    std::uint32_t fps;
    std::int64_t units_per_second;
    std::int64_t delay_units;
    const char* speed;  // as the status gives it
  };
  const Case cases[] = {
      {"a.fli: 5/70 s a frame", A_FLI, 0, 70, 5, "14 fps"},
      {"a.fli with --fps 30", A_FLI, 30, 30, 1, "30 fps"},
      {"2422.flc: 171 ms a frame", FLC_2422, 0, 1000, 171, "5.8 fps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played run = play(c.path, {.fps = c.fps}, {.quit_after_shows = 20});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.view->shown.size(), 20u);
    for (std::size_t k = 0; k < run.view->shown.size(); ++k) {
      const std::int64_t units = static_cast<std::int64_t>(k) * c.delay_units;
      EXPECT_EQ(run.view->shown[k].at, START + units * SECOND / c.units_per_second) << "frame " << k + 1;
    }
    EXPECT_EQ(frames_shown(*run.view)[19], 20u);
    EXPECT_NE(run.view->shown[0].status.find(c.speed), std::string::npos) << run.view->shown[0].status;
    EXPECT_FALSE(run.view->waited_for_ever);
  }
}

TEST(Playback, AnFlcFramesOwnDelayWinsAndSpeedZeroShowsEveryRefresh) {
  namespace writer = fli::writer;
  // Frames of 0 (the header's 70 ms), 200 and 0 ms, then the ring record,
  // whose own delay (0: 70 ms) it shows for.
  const std::string flc = fixture::write_temp_file(
      writer::flc_file(
          {.frames = 3, .speed_ms = 70},
          {writer::frame({}), writer::frame({}, {.delay_ms = 200}), writer::frame({}), writer::frame({})}),
      "delays.flc");
  const Played run = play(flc, {}, {.quit_after_shows = 5});
  ASSERT_EQ(run.view->shown.size(), 5u);
  const std::vector<SteadyNanoseconds> expected = {START, START + 70 * MS, START + 270 * MS, START + 340 * MS,
                                                   START + 410 * MS};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(run.view->shown[k].at, expected[k]) << "show " << k + 1;
  EXPECT_EQ(frames_shown(*run.view), (std::vector<std::uint32_t>{1, 2, 3, 1, 2}));

  // An FLI file of speed 0 and of 0 frames (one record, no ring record):
  // its one frame again and again, each due at once, shown for a refresh.
  const std::string one =
      fixture::write_temp_file(writer::fli_file({.frames = 0, .speed = 0}, {writer::frame({})}), "one.fli");
  const Played again = play(one, {}, {.presses = {{2, 0, {Key::StepBack}}}, .quit_after_shows = 4});
  ASSERT_EQ(again.view->shown.size(), 4u);
  for (const Shown& shown : again.view->shown) {
    EXPECT_EQ(shown.at, START);
    EXPECT_EQ(shown.status, "one.fli  1/1  every refresh");
  }
}

TEST(Playback, ALongRunLoopsThroughTheRingRecordWithoutDrift) {
  SKIP_WITHOUT_TESTDATA();
  // Three passes of a.fli and a little more: the frame after 384/384 is 1/384
  // (the ring record), then 2/384 (record 1), and every frame stays due at the
  // sum of the delays since the first.
  const std::size_t shows = 3 * 384 + 10;
  const Played run = play(A_FLI, {}, {.quit_after_shows = shows});
  ASSERT_EQ(run.view->shown.size(), shows);
  const std::vector<std::uint32_t> frames = frames_shown(*run.view);
  for (std::size_t k = 0; k < shows; ++k) {
    ASSERT_EQ(frames[k], k % 384 + 1) << "show " << k;
    ASSERT_EQ(run.view->shown[k].at, a_fli_due(static_cast<std::int64_t>(k))) << "show " << k;
  }
  // The ring record stands in for the first picture, and the pictures repeat.
  EXPECT_EQ(run.view->shown[384].picture, run.view->shown[0].picture);
  EXPECT_EQ(run.view->shown[385].picture, run.view->shown[1].picture);
  EXPECT_EQ(run.view->shown[2 * 384 + 7].picture, run.view->shown[7].picture);
}

TEST(Playback, ALateFrameShowsAtOnceAndTheScheduleKeepsItsOrigin) {
  SKIP_WITHOUT_TESTDATA();
  // The 10th picture takes 300 ms to show (4.2 delays of 5/70 s): the 11th to
  // the 14th, due by then, follow at once; the 15th is on time.
  const Played run = play(A_FLI, {}, {.quit_after_shows = 20, .slow_shows = {{10, 300 * MS}}});
  ASSERT_EQ(run.view->shown.size(), 20u);
  EXPECT_EQ(run.view->shown[9].at, a_fli_due(9));
  EXPECT_EQ(run.view->shown[10].at, a_fli_due(9) + 300 * MS);
  EXPECT_EQ(run.view->shown[11].at, a_fli_due(9) + 300 * MS);
  EXPECT_EQ(run.view->shown[12].at, a_fli_due(9) + 300 * MS);
  EXPECT_EQ(run.view->shown[13].at, a_fli_due(9) + 300 * MS);
  EXPECT_EQ(run.view->shown[14].at, a_fli_due(14));
  EXPECT_EQ(run.view->shown[19].at, a_fli_due(19));
  // Every record was shown, in order.
  const std::vector<std::uint32_t> frames = frames_shown(*run.view);
  for (std::uint32_t k = 0; k < 20; ++k) EXPECT_EQ(frames[k], k + 1);
}

TEST(Playback, PauseHoldsTheFrameAndResumingStartsTheScheduleAfresh) {
  SKIP_WITHOUT_TESTDATA();
  // Space after the 5th picture, 2 s into its wait; Space again 10 s later.
  const Played run =
      play(A_FLI, {},
           {.presses = {{5, 20 * MS, {Key::Pause}}, {5, 10 * SECOND, {Key::Pause}}}, .quit_after_shows = 8});
  ASSERT_EQ(run.view->shown.size(), 8u);
  EXPECT_EQ(frames_shown(*run.view), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const SteadyNanoseconds resumed = a_fli_due(4) + 20 * MS + 10 * SECOND;
  // Frame 5 shows its whole delay again from the moment of the resume.
  EXPECT_EQ(run.view->shown[5].at, resumed + 5 * SECOND / 70);
  EXPECT_EQ(run.view->shown[7].at, resumed + 3 * 5 * SECOND / 70);
  const std::vector<std::string>& statuses = run.view->statuses;
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "a.fli  5/384  14 fps  paused"), statuses.end());
}

TEST(Playback, StepsForwardAndBackAndHomeWhilePaused) {
  SKIP_WITHOUT_TESTDATA();
  // Paused at frame 30 (a.fli's frames 26 to 59 each differ from the one
  // before): Right, '.', Left, ',', ',' and Home, a second apart. A step back
  // replays the file to the frame before, showing only it: the picture is the
  // one shown at that frame before.
  const Played run = play(A_FLI, {},
                          {.presses = {{30, 0, {Key::Pause}},
                                       {30, SECOND, {Key::StepOn}},
                                       {31, SECOND, {Key::StepOn}},
                                       {32, SECOND, {Key::StepBack}},
                                       {33, SECOND, {Key::StepBack}},
                                       {34, SECOND, {Key::StepBack}},
                                       {35, SECOND, {Key::Home}}},
                           .quit_after_shows = 36});
  const std::vector<Shown>& shown = run.view->shown;
  ASSERT_EQ(shown.size(), 36u);
  const std::vector<std::uint32_t> frames = frames_shown(*run.view);
  EXPECT_EQ(std::vector<std::uint32_t>(frames.begin() + 29, frames.end()),
            (std::vector<std::uint32_t>{30, 31, 32, 31, 30, 29, 1}));
  for (std::size_t k = 30; k < 36; ++k) {
    EXPECT_EQ(shown[k].at, a_fli_due(29) + static_cast<SteadyNanoseconds>(k - 29) * SECOND)
        << "show " << k + 1;
    EXPECT_NE(shown[k].status.find("paused"), std::string::npos) << shown[k].status;
  }
  EXPECT_EQ(shown[32].picture, shown[30].picture);
  EXPECT_EQ(shown[33].picture, shown[29].picture);
  EXPECT_EQ(shown[34].picture, shown[28].picture);
  EXPECT_EQ(shown[35].picture, shown[0].picture);
  EXPECT_NE(shown[31].picture, shown[30].picture);
  EXPECT_NE(shown[30].picture, shown[29].picture);
  EXPECT_NE(shown[29].picture, shown[28].picture);
}

TEST(Playback, StepsBackAndHomeWhilePlayingStartTheScheduleAfresh) {
  SKIP_WITHOUT_TESTDATA();
  // Left at the first frame goes to the last; playing goes on from there, the
  // schedule started afresh when it shows. Home likewise from frame 3.
  const Played run =
      play(A_FLI, {},
           {.presses = {{1, 10 * MS, {Key::StepBack}}, {4, 20 * MS, {Key::Home}}}, .quit_after_shows = 6});
  const std::vector<Shown>& shown = run.view->shown;
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(frames_shown(*run.view), (std::vector<std::uint32_t>{1, 384, 1, 2, 1, 2}));
  const SteadyNanoseconds delay = 5 * SECOND / 70;
  EXPECT_EQ(shown[1].at, START + 10 * MS);
  EXPECT_EQ(shown[2].at, START + 10 * MS + delay);
  EXPECT_EQ(shown[3].at, START + 10 * MS + 2 * 5 * SECOND / 70);
  EXPECT_EQ(shown[4].at, shown[3].at + 20 * MS);
  EXPECT_EQ(shown[5].at, shown[4].at + delay);
  // The ring record after the last frame shows the first picture.
  EXPECT_EQ(shown[2].picture, shown[0].picture);
}

TEST(Playback, SpeedChangesHalveAndDoubleTheDelaysFromTheFrameShown) {
  SKIP_WITHOUT_TESTDATA();
  // Up after frame 3; Down twice after frame 5.
  const Played run =
      play(A_FLI, {},
           {.presses = {{3, 10 * MS, {Key::Faster}}, {5, 0, {Key::Slower}}, {5, 0, {Key::Slower}}},
            .quit_after_shows = 7});
  const std::vector<Shown>& shown = run.view->shown;
  ASSERT_EQ(shown.size(), 7u);
  const SteadyNanoseconds faster = a_fli_due(2) + 10 * MS;
  EXPECT_EQ(shown[3].at, faster + 5 * SECOND / 140);
  EXPECT_EQ(shown[4].at, faster + 2 * 5 * SECOND / 140);
  EXPECT_EQ(shown[5].at, shown[4].at + 5 * SECOND / 35);
  EXPECT_EQ(shown[6].at, shown[4].at + 2 * 5 * SECOND / 35);
  EXPECT_EQ(shown[3].status, "a.fli  4/384  28 fps");
  EXPECT_EQ(shown[6].status, "a.fli  7/384  7 fps");
}

TEST(Playback, OncePlaysEachFrameOnceAndEndsWhenTheLastDelayIsOver) {
  SKIP_WITHOUT_TESTDATA();
  for (const bool flc : {false, true}) {
    SCOPED_TRACE(flc ? "2422.flc" : "a.fli");
    const Played run = play(flc ? FLC_2422 : A_FLI, {.once = true}, {.quit_after_shows = 100000});
    EXPECT_EQ(run.status, 0);
    const std::uint32_t frames = flc ? 27 : 384;
    ASSERT_EQ(run.view->shown.size(), frames);
    EXPECT_EQ(frames_shown(*run.view).back(), frames);
    EXPECT_EQ(run.view->now(), flc ? START + 27 * 171 * MS : a_fli_due(384));
  }
}

TEST(Playback, QuitFullscreenAndIntegerScaleKeys) {
  SKIP_WITHOUT_TESTDATA();
  struct Case {
    const char* name;
    std::vector<Key> keys;  // pressed after the second picture
    std::vector<std::uint32_t> frames;
    int fullscreen_toggles;
    int integer_scale_toggles;
  };
  const Case cases[] = {
      {"q, Esc, or the window closed", {Key::Quit}, {1, 2}, 0, 0},
      {"f and i, then q", {Key::Fullscreen, Key::IntegerScale, Key::IntegerScale, Key::Quit}, {1, 2}, 1, 2},
      {"Left", {Key::StepBack}, {1, 2, 1}, 0, 0},
      {"Home", {Key::Home}, {1, 2, 1}, 0, 0},
      {"space, then Right", {Key::Pause, Key::StepOn}, {1, 2, 3}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played run = play(A_FLI, {}, {.presses = {{2, 0, c.keys}}, .quit_after_shows = 3});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(frames_shown(*run.view), c.frames);
    EXPECT_EQ(run.view->fullscreen_toggles, c.fullscreen_toggles);
    EXPECT_EQ(run.view->integer_scale_toggles, c.integer_scale_toggles);
  }
}

TEST(Playback, EveryKeyOfABurstActsInOrder) {
  namespace writer = fli::writer;
  const std::string path = fixture::write_temp_file(
      writer::fli_file({.frames = 40}, std::vector<fli::writer::Bytes>(41, writer::frame({}))), "keys.fli");
  struct Case {
    const char* name;
    std::vector<Key> keys;                    // arriving together after the 10th picture
    std::vector<std::uint32_t> frames_after;  // the frames shown after the 10th
    bool paused;                              // when the last picture showed
  };
  const std::vector<Key> ten_steps(10, Key::StepOn);
  std::vector<Key> pause_and_ten_steps = {Key::Pause};
  pause_and_ten_steps.insert(pause_and_ten_steps.end(), ten_steps.begin(), ten_steps.end());
  const Case cases[] = {
      {"space and ten steps on", pause_and_ten_steps, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, true},
      // The steps back are acted on while the frame sought is read: one
      // picture, the last one sought.
      {"space and three steps back", {Key::Pause, Key::StepBack, Key::StepBack, Key::StepBack}, {7}, true},
      // The step is acted on, then q, which ends the reading it started.
      {"a step back and q", {Key::StepBack, Key::Quit}, {}, false},
      {"three steps back and space", {Key::StepBack, Key::StepBack, Key::StepBack, Key::Pause}, {7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played run = play(path, {}, {.presses = {{10, 0, c.keys}}, .quit_after_shows = 10 + 10});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::uint32_t> frames = frames_shown(*run.view);
    ASSERT_GE(frames.size(), 10u);
    const std::vector<std::uint32_t> after(
        frames.begin() + 10,
        frames.begin() + 10 +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(frames.size() - 10, c.frames_after.size())));
    EXPECT_EQ(after, c.frames_after);
    // Paused, the view waited for a key for ever; playing, it went on (or
    // had quit).
    EXPECT_EQ(run.view->waited_for_ever, c.paused);
    if (c.keys.back() == Key::Quit) {
      EXPECT_EQ(frames.size(), 10u);
    }
  }
}

TEST(Playback, AKeyDuringALongReadingIsActedOnBeforeItGoesFurther) {
  namespace writer = fli::writer;
  const std::string path = fixture::write_temp_file(
      writer::fli_file({.frames = 300}, std::vector<fli::writer::Bytes>(301, writer::frame({}))), "long.fli");
  // Left at the first frame reads the file to its last; q comes while that
  // reading goes on, the view asked between its records: nothing more shows.
  const Played quit = play(path, {}, {.presses = {{1, 0, {Key::StepBack}}, {1, 0, {Key::Quit}}}});
  EXPECT_EQ(quit.status, 0);
  EXPECT_EQ(frames_shown(*quit.view), (std::vector<std::uint32_t>{1}));
  // Left twice, the second while reading: the frame before the last.
  const Played twice =
      play(path, {}, {.presses = {{1, 0, {Key::StepBack}}, {1, 0, {Key::StepBack}}}, .quit_after_shows = 2});
  EXPECT_EQ(frames_shown(*twice.view), (std::vector<std::uint32_t>{1, 299}));

  // Records that are no frames are read between polls too.
  std::vector<fli::writer::Bytes> records(2000, writer::frame({}, {.magic = 0x1234}));
  records.push_back(writer::frame({}));
  const std::string skipped =
      fixture::write_temp_file(writer::flc_file({.frames = 1}, records), "skipped.flc");
  const Played quit_skipping = play(skipped, {}, {.presses = {{0, 0, {Key::Quit}}}});
  EXPECT_EQ(quit_skipping.status, 0);
  EXPECT_TRUE(quit_skipping.view->shown.empty());
}

TEST(Playback, TheFramesAFileHoldsAreItsFramesWhateverItsHeaderSays) {
  namespace writer = fli::writer;
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> statuses;  // shown: the first frame, then after Left
  };
  const Case cases[] = {
      {"an FLI file of 3 records counting 1000 frames",
       fixture::write_temp_file(writer::fli_file({.frames = 1000, .speed = 0},
                                                 std::vector<fli::writer::Bytes>(3, writer::frame({}))),
                                "short.fli"),
       {"short.fli  1/1000  every refresh", "short.fli  3/3  every refresh"}},
      {"an FLC file of one frame counting 65535",
       fixture::write_temp_file(writer::flc_file({.frames = 65535, .speed_ms = 0}, {writer::frame({})}),
                                "short.flc"),
       {"short.flc  1/65535  every refresh", "short.flc  1/1  every refresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played run = play(c.path, {}, {.presses = {{1, 0, {Key::StepBack}}}, .quit_after_shows = 2});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.view->shown.size(), 2u);
    EXPECT_EQ(run.view->shown[0].status, c.statuses[0]);
    EXPECT_EQ(run.view->shown[1].status, c.statuses[1]);
  }

  // No frame record at all: an FLC file of records that are no frames, an
  // FLI file that ends after its header.
  const std::string none = fixture::write_temp_file(
      writer::flc_file({.frames = 5},
                       std::vector<fli::writer::Bytes>(10000, writer::frame({}, {.magic = 0x1234}))),
      "none.flc");
  const std::string empty = fixture::write_temp_file(writer::fli_file({.frames = 5}, {}), "empty.fli");
  for (const std::string& path : {none, empty}) {
    const Played run = play(path, {});
    EXPECT_EQ(run.status, base::STATUS_FAULT) << path;
    ASSERT_TRUE(run.error) << path;
    EXPECT_EQ(run.error->message(), path + ": no frames");
    EXPECT_TRUE(run.view->shown.empty()) << path;
  }
}

TEST(Playback, AnFliFilesPicturesAre320By200WhateverItsHeaderSays) {
  namespace writer = fli::writer;
  for (const auto& [width, height] :
       {std::pair<std::uint16_t, std::uint16_t>{0, 0}, {65535, 65535}, {640, 480}}) {
    const std::string path = fixture::write_temp_file(
        writer::fli_file({.frames = 0, .width = width, .height = height}, {writer::frame({})}), "size.fli");
    const Played run = play(path, {}, {.quit_after_shows = 2});
    EXPECT_EQ(run.header.width, 320) << width << "x" << height;
    EXPECT_EQ(run.header.height, 200) << width << "x" << height;
    ASSERT_EQ(run.view->shown.size(), 2u);
    EXPECT_EQ(run.view->shown[0].width, 320);
    EXPECT_EQ(run.view->shown[0].height, 200);
  }
}

TEST(Playback, NoViewAndFaults) {
  SKIP_WITHOUT_TESTDATA();
  const base::Status no_view = viewer::play(A_FLI, {}, [](const pictures::HeaderFacts&) { return nullptr; });
  ASSERT_FALSE(no_view);
  EXPECT_EQ(no_view.error().kind, base::ErrorKind::Failed);
  EXPECT_EQ(no_view.error().message(),
            std::string(A_FLI) + ": no window system and no terminal to play it in");

  // A file cut short plays what it holds, then ends as the player ends on it.
  fixture::Bytes bytes = fixture::read_file(A_FLI);
  bytes.resize(20000);
  const std::string cut = fixture::write_temp_file(bytes, "cut.fli");
  const Played run = play(cut, {}, {.quit_after_shows = 1000});
  EXPECT_EQ(run.status, 255);
  ASSERT_TRUE(run.error);
  EXPECT_EQ(run.error->kind, base::ErrorKind::Fault);
  EXPECT_GT(run.view->shown.size(), 1u);
  EXPECT_EQ(run.views_opened, 1);
}

TEST(Playback, PixelAspectAndStatus) {
  struct AspectCase {
    std::uint16_t width, height, aspect_dx, aspect_dy;
    int across, down;
  };
  // An FLI file's pictures are 320 x 200 at 4:3, whatever its header says.
  pictures::HeaderFacts fli;
  fli.width = 640;
  EXPECT_EQ(pictures::pixel_aspect(fli), (base::PixelAspect{5, 6}));
  // FLC files: their own aspect, or a VGA screen's shape.
  const AspectCase aspects[] = {
      {320, 200, 0, 0, 5, 6},    // a VGA screen's 4:3
      {320, 200, 6, 5, 5, 6},    // said so by the header
      {320, 200, 1, 1, 1, 1},    // the header's square pixels win
      {320, 200, 100, 1, 5, 6},  // a fault in the header: as if unset
      {320, 200, 5, 0, 5, 6},    // one field unset
      {640, 480, 0, 0, 1, 1},   {128, 128, 0, 0, 1, 1},
      {640, 400, 2, 1, 1, 2},   {128, 128, 1, 9, 1, 1},  // further from square than is taken
      {320, 200, 1, 9, 5, 6},
  };
  for (const AspectCase& c : aspects) {
    pictures::HeaderFacts header;
    header.variant = pictures::Variant::Flc;
    header.width = c.width;
    header.height = c.height;
    header.aspect_dx = c.aspect_dx;
    header.aspect_dy = c.aspect_dy;
    const base::PixelAspect aspect = pictures::pixel_aspect(header);
    EXPECT_EQ(aspect.across, c.across)
        << c.width << "x" << c.height << " " << c.aspect_dx << ":" << c.aspect_dy;
    EXPECT_EQ(aspect.down, c.down) << c.width << "x" << c.height << " " << c.aspect_dx << ":" << c.aspect_dy;
  }
  EXPECT_EQ(viewer::status_text("a.fli", 12, 384, 14, false), "a.fli  12/384  14 fps");
  EXPECT_EQ(viewer::status_text("a.fli", 12, 384, 14, true), "a.fli  12/384  14 fps  paused");
  EXPECT_EQ(viewer::status_text("2422.flc", 1, 27, 1000.0 / 171, false), "2422.flc  1/27  5.8 fps");
  EXPECT_EQ(viewer::status_text("x.fli", 1, 2, 14.0 / 256, false), "x.fli  1/2  0.05 fps");
  EXPECT_EQ(viewer::status_text("x.fli", 1, 2, 0, false), "x.fli  1/2  every refresh");
}
