// --frames RANGE over every export that takes one, as users run it: each
// range's output read back by the outside readers and compared with the
// whole file's frames, each at its time within the whole file; ranges
// outside the file's frames refused in one line, status 2, nothing written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "export/mini_json.h"
#include "export/source_frames.h"
#include "fli/format.h"
#include "fli/writer.h"
#include "flitool_support.h"
#include "formats/apng_reading.h"
#include "formats/video_reading.h"
#include "formats/webp_reading.h"
#include "gif_read.h"
#include "png_read.h"

namespace {

namespace writer = fli::writer;
using fixture::rounded;
using fixture::run_tool;

// 64 x 48, 7 frames: a block that moves, a palette that changes at frame 4,
// delays of 0 (1/60 s, so that the rounding carried from earlier frames
// shows) but frame 3's own 33 ms.
std::string generated_flc() {
  // The background index x / 4 + y / 3 peaks at 15 + 15 = 30 for this size, so it cannot meet the
  // block's index 250. The block starts at x = 8n and is 12 wide; in frame 6 it covers columns 48
  // to 59, still inside the 64.
  constexpr std::uint16_t W = 64, H = 48, FRAMES = 7;
  // Red rises with the index, green falls, and only blue depends on the shift. Index 250 is (250,
  // 5, 226) with shift 0 and (250, 5, 50) with shift 80, the value at frame 4, so a range that
  // starts after the change shows wrong colours unless the earlier palette chunks were applied
  // first.
  const auto palette = [](std::uint32_t shift) {
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (std::uint32_t c : {i, 255 - i, (i * 5 + shift) % 256}) rgb.push_back(static_cast<std::uint8_t>(c));
    }
    return writer::color_payload({{0, rgb}});
  };
  std::vector<writer::Bytes> records;
  for (std::uint32_t n = 0; n < FRAMES; ++n) {
    std::vector<std::uint8_t> pixels(std::size_t{W} * H);
    for (std::uint32_t y = 0; y < H; ++y) {
      for (std::uint32_t x = 0; x < W; ++x) {
        const bool block = x >= n * 8 && x < n * 8 + 12 && y >= 10 && y < 30;
        pixels[std::size_t{y} * W + x] = static_cast<std::uint8_t>(block ? 250 : (x / 4 + y / 3) % 200);
      }
    }
    std::vector<writer::Bytes> chunks;
    // Frames without a colour chunk keep the palette before them: 1 to 3 use that of frame 0, and
    // 5 and 6 that of frame 4. A range such as 1-3 therefore has no palette of its own and must be
    // decoded from the start of the file.
    if (n == 0 || n == 4) chunks.push_back(writer::chunk(fli::FLC_COLOR_256, palette(n * 20)));
    chunks.push_back(writer::chunk(fli::FLI_COPY, pixels));
    records.push_back(writer::frame(chunks, {.delay_ms = static_cast<std::uint16_t>(n == 3 ? 33 : 0)}));
  }
  // The ring record, an eighth one after the seven frames. The header's frame count leaves it out,
  // yet the frames command writes a picture for it when a range reaches the end.
  records.push_back(writer::frame({}));
  return fixture::write_temp_file(
      writer::flc_file({.frames = FRAMES, .width = W, .height = H, .speed_ms = 0}, records), "range.flc");
}

// What an output shows: each picture (0xRRGGBB a pixel) and the time it
// ends, in the output's own unit.
struct Timeline {
  // Runs parallel to pictures: picture k is shown from ends[k - 1], or from 0 for the first, up to
  // but not including ends[k].
  std::vector<std::int64_t> ends;
  std::vector<std::vector<std::uint32_t>> pictures;

  // Finds a picture by time rather than by position. With ends of 17 and 33, time 16 gives the
  // first picture and 17 the second, while 33 gives null because nothing is shown any more. The
  // pointer leads into this Timeline and lasts only while its pictures are left alone.
  const std::vector<std::uint32_t>* at(std::int64_t t) const {
    for (std::size_t k = 0; k < ends.size(); ++k) {
      if (t < ends[k]) return &pictures[k];
    }
    return nullptr;
  }
};

// Flattens the picture row by row and drops the top byte of each colour, the form every timeline
// below uses, so that whole pictures compare with ==.
std::vector<std::uint32_t> colours_of(const base::Picture& picture) {
  std::vector<std::uint32_t> colours;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) colours.push_back(picture.colour(x, y) & 0xFFFFFF);
  }
  return colours;
}

Timeline gif_timeline(const std::string& path) {
  const Shown shown = decode_gif(path);
  EXPECT_TRUE(shown.read);
  Timeline timeline;
  std::int64_t end = 0;
  for (std::size_t k = 0; k < shown.frames.size(); ++k) {
    // The reader gives a delay for each frame, and the running sum turns them into end times:
    // delays 2, 1, 2 become ends 2, 3, 5.
    timeline.ends.push_back(end += shown.delays[k]);
    timeline.pictures.push_back(shown.frames[k]);
  }
  return timeline;
}

Timeline webp_timeline(const std::string& path) {
  const share_test::Decoded decoded = share_test::decode_webp(fixture::read_file(path));
  Timeline timeline;
  for (const share_test::DecodedFrame& frame : decoded.frames) {
    // The decoder's times are already counted from the start of the animation, so unlike the GIF
    // and APNG delays they are not summed.
    timeline.ends.push_back(frame.end_ms);
    std::vector<std::uint32_t> colours;
    // Four bytes a pixel, of which the fourth, alpha, is left out of the colour.
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
      colours.push_back(std::uint32_t{frame.rgba[i]} << 16 | std::uint32_t{frame.rgba[i + 1]} << 8 |
                        frame.rgba[i + 2]);
    }
    timeline.pictures.push_back(colours);
  }
  return timeline;
}

Timeline apng_timeline(const std::string& path) {
  const share_test::Apng apng = share_test::read_apng(fixture::read_file(path));
  EXPECT_EQ(apng.error, "");
  Timeline timeline;
  std::int64_t end = 0;
  for (const share_test::ApngFrame& frame : apng.frames) {
    // The conversion below divides 1000 by the denominator in whole numbers, which is exact only
    // for its divisors: 100 gives a factor of 10, but 60 would be cut to 16 and shift every later
    // frame.
    EXPECT_EQ(1000 % frame.delay_den, 0u);
    timeline.ends.push_back(end += std::int64_t{frame.delay_num} * (1000 / frame.delay_den));
    std::vector<std::uint32_t> colours;
    for (const std::uint32_t c : frame.canvas) colours.push_back(c & 0xFFFFFF);
    timeline.pictures.push_back(colours);
  }
  return timeline;
}

struct Range {
  // Labels failures and also names the folder the range's outputs go to, so two ranges must not
  // share a name.
  const char* name;
  // The range as given, and the frames it takes.
  std::string text;
  // Both ends count from 0 and are included. Refused ranges leave them 0, and nothing reads them
  // then.
  std::uint32_t first;
  std::uint32_t last;
  bool refused;
};

class FrameRanges : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string name = GetParam();
    if (name == "generated") {
      input_ = generated_flc();
    } else {
      input_ = fixture::testdata_path(name);
      // The skip leaves SetUp before folder_ is set. TearDown still runs after it, which is why it
      // tests for an empty path before removing anything.
      if (!std::filesystem::exists(input_)) GTEST_SKIP() << "no test data at " << input_;
    }
    // The process id keeps test processes that run at the same time out of each other's folders,
    // since both parameters use the same prefix.
    folder_ = std::filesystem::path(testing::TempDir()) / ("ranges_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(pictures::read_pictures(input_, 1, &source_).status, pictures::STATUS_READ);
    // With five frames, 1-3 stops short of the last frame and 3- takes more than one; with four,
    // the first would reach the end and the second would be the same as the last frame alone.
    ASSERT_GE(source_.frames.size(), 5u);
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  // Where frame n starts in milliseconds within the whole file, the end for
  // n = frames.
  std::int64_t start_ms(std::size_t n) const {
    // Each time is rounded from the exact position in the file, never added up from rounded
    // delays, so the error stays within one rounding however long the file is.
    return n < source_.frames.size() ? rounded(source_.frames[n].start_ms)
                                     : rounded(source_.frames.back().end_ms);
  }

  // Frames first..last of `timeline` (an output of that range, times in
  // `unit`) show the whole file's frames from their starts in `whole_starts`.
  void expect_range(const Timeline& timeline, const std::vector<std::int64_t>& whole_starts,
                    std::uint32_t first, std::uint32_t last) {
    // Keeps the call to back() at the end from running on an empty vector; the assertion returns
    // from this helper only, and the caller goes on.
    ASSERT_FALSE(timeline.ends.empty());
    for (std::uint32_t n = first; n <= last; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      // An output starts at 0 whatever its range, so the first frame's start is taken off. If
      // frames 1 and 2 start at 17 and 33 in the whole file, frame 2 must show at 16 in an export
      // of 1-3.
      const auto* shown = timeline.at(whole_starts[n] - whole_starts[first]);
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(*shown == colours_of(source_.frames[n].picture.picture()));
    }
    // The last picture must last as long as in the whole file. This reads one entry past the last
    // frame, so whole_starts needs the end of the file as its final entry.
    EXPECT_EQ(timeline.ends.back(), whole_starts[last + 1] - whole_starts[first]);
  }

  std::string input_;
  std::filesystem::path folder_;
  // The input's frames as the library reads them, the reference for colours and times in every
  // output but the frames command's PNG files.
  fixture::Collect source_;
};

TEST_P(FrameRanges, EachExportTakesTheFramesAtTheirTimesWithinTheWholeFile) {
  const auto count = static_cast<std::uint32_t>(source_.frames.size());
  const std::string n = std::to_string(count);
  // Built from the frame count, so the same rows fit both inputs. With 7 frames the refused ones
  // are 7, 2-7, 7- and 3-2: frame 6 is the last that can be named, even though the ring picture is
  // written as number 7.
  const Range ranges[] = {
      {"first", "0", 0, 0, false},
      {"last", std::to_string(count - 1), count - 1, count - 1, false},
      {"one frame", "2", 2, 2, false},
      {"whole file", "0-", 0, count - 1, false},
      {"up to", "-2", 0, 2, false},
      {"between", "1-3", 1, 3, false},
      {"from to the end", "3-", 3, count - 1, false},
      {"past the end", n, 0, 0, true},
      {"reaching past the end", "2-" + n, 0, 0, true},
      {"starting past the end", n + "-", 0, 0, true},
      {"empty", "3-2", 0, 0, true},
  };
  // The whole file's exports, against which each range is read.
  ASSERT_EQ(run_tool({"frames", input_, out("whole_frames")}).status, 0);
  ASSERT_EQ(run_tool({"gif", input_, out("whole.gif")}).status, 0);
  const Timeline whole_gif = gif_timeline(out("whole.gif"));
  // One picture for each frame is needed here, or the ends would not line up with frame numbers
  // when they serve as starts.
  ASSERT_EQ(whole_gif.ends.size(), count);
  // Both lists get count + 1 entries, the last being the end of the file. The GIF's starts come
  // from the whole GIF because its times are in another unit than the milliseconds of the other
  // formats and have their own rounding.
  std::vector<std::int64_t> gif_starts{0}, ms_starts;
  for (const std::int64_t end : whole_gif.ends) gif_starts.push_back(end);
  for (std::uint32_t k = 0; k <= count; ++k) ms_starts.push_back(start_ms(k));
  const std::string input_name = std::filesystem::path(input_).filename().string();

  for (const Range& range : ranges) {
    SCOPED_TRACE(std::string(range.name) + ": --frames " + range.text);
    const std::string at = out(range.name);
    // A folder for each range, so the checks that a refused command wrote nothing cannot be misled
    // by another range's output.
    std::filesystem::create_directories(at);
    const std::string dir = at + "/frames", gif = at + "/a.gif", webp = at + "/a.webp", apng = at + "/a.png",
                      video = at + "/a.mkv", sheet = at + "/s.png";
    // The output path is the third word of every command, which the refusal check relies on as
    // command[2].
    const std::vector<std::vector<std::string>> commands = {
        {"frames", input_, dir}, {"gif", input_, gif},     {"webp", input_, webp},
        {"apng", input_, apng},  {"video", input_, video}, {"sheet", input_, sheet}};
    // Taken by copy, because the range option is appended to it.
    for (std::vector<std::string> command : commands) {
      SCOPED_TRACE(command[0]);
      command.insert(command.end(), {"--frames", range.text});
      const fixture::ToolRun run = run_tool(command);
      if (range.refused) {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(command[2]));
        // The sheet command writes this JSON file beside its PNG, so it is looked for as well as
        // the named output.
        EXPECT_FALSE(std::filesystem::exists(at + "/s.json"));
        continue;
      }
      ASSERT_EQ(run.status, 0) << run.err;
      // frames counts the ring picture too when the range reaches the end.
      const std::uint32_t taken =
          range.last - range.first + 1 + (command[0] == "frames" && range.last + 1 == count ? 1 : 0);
      // One picture is reported in the singular. For 3- on 7 frames the frames command says 5,
      // four frames and the ring picture, and the other commands say 4.
      EXPECT_NE(run.out.find(std::to_string(taken) + (taken == 1 ? " frame " : " frames ") + "written"),
                std::string::npos)
          << run.out;
    }
    if (range.refused) continue;

    // frames: the range's pictures under their own numbers, the ring's
    // when the range reaches the end, each as the whole run wrote it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename());
    // A directory is listed in no particular order; the zero-padded numbers make sorting by name
    // the same as sorting by frame.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    // One past the last expected file number. With 7 frames, 1-3 gives 4 and expects files 1 to 3,
    // while 3- gives 8 and expects 3 to 7, where 7 is the ring picture.
    const std::uint32_t past = range.last + 1 == count ? count + 1 : range.last + 1;
    for (std::uint32_t k = range.first; k < past; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "frame_%04u.png", k);
      expected.push_back(name);
    }
    EXPECT_EQ(names, expected);
    for (const std::string& name : names) {
      EXPECT_TRUE(fixture::read_file(dir + "/" + name) == fixture::read_file(out("whole_frames/" + name)))
          << name;
    }

    {
      SCOPED_TRACE("gif");
      expect_range(gif_timeline(gif), gif_starts, range.first, range.last);
    }
    {
      SCOPED_TRACE("webp");
      const Timeline shown = webp_timeline(webp);
      if (range.first == range.last) {
        // libwebp makes one frame a still picture, which has no duration.
        ASSERT_EQ(shown.pictures.size(), 1u);
        EXPECT_TRUE(shown.pictures[0] == colours_of(source_.frames[range.first].picture.picture()));
      } else {
        expect_range(shown, ms_starts, range.first, range.last);
      }
    }
    {
      SCOPED_TRACE("apng");
      expect_range(apng_timeline(apng), ms_starts, range.first, range.last);
    }
    {
      SCOPED_TRACE("video");
      std::vector<double> psnr_db;
      const auto decoded = share_test::decode_video(video, [&](std::size_t k, const AVFrame& frame) {
        // Stops this callback before it reads past the source frames when the video holds too
        // many; the count check after decoding then fails the test.
        ASSERT_LE(range.first + k, range.last);
        psnr_db.push_back(
            share_test::psnr_against(frame, source_.frames[range.first + k].picture.picture(), 2));
      });
      ASSERT_EQ(decoded.pts_ms.size(), range.last - range.first + 1);
      for (std::size_t k = 0; k < decoded.pts_ms.size(); ++k) {
        EXPECT_EQ(decoded.pts_ms[k], ms_starts[range.first + k] - ms_starts[range.first]) << k;
        // The video is held to closeness rather than equal colours, unlike the other formats.
        EXPECT_GE(psnr_db[k], 35.0) << k;
      }
    }
    {
      SCOPED_TRACE("sheet");
      const Png png = read_png(sheet);
      ASSERT_TRUE(png.read);
      std::ifstream json_file(at + "/s.json");
      // The empty braces make a default iterator, which marks the end of the stream, so the whole
      // file is read.
      const std::string json_text{std::istreambuf_iterator<char>(json_file), {}};
      const share_test::Json json = share_test::JsonReader(json_text).document();
      const auto& frames = json["frames"].items;
      ASSERT_EQ(frames.size(), range.last - range.first + 1);
      const bool indexed = json["meta"]["format"].text == "I8";
      for (std::size_t k = 0; k < frames.size(); ++k) {
        const std::uint32_t number = range.first + static_cast<std::uint32_t>(k);
        EXPECT_EQ(frames[k]["filename"].text, input_name + " " + std::to_string(number));
        // The difference of two rounded starts, not a rounded delay: starts of 0, 17 and 33 give
        // durations of 17 and 16, which add up to the true position.
        EXPECT_EQ(frames[k]["duration"].as_int(), ms_starts[number + 1] - ms_starts[number]);
        const auto& rect = frames[k]["frame"];
        const base::Picture picture = source_.frames[number].picture.picture();
        // Gathers the whole picture into one result, so a wrong frame gives one failure instead of
        // one for each pixel.
        bool same = true;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
          for (std::uint32_t x = 0; x < picture.width; ++x) {
            // Moves from the frame's own pixel to the sheet's: the rectangle's corner is added and
            // rows are as wide as the sheet. With a corner at (64, 0), pixel (1, 2) is at 2 *
            // png.width + 65.
            const std::size_t i = (static_cast<std::size_t>(rect["y"].as_int()) + y) * png.width +
                                  static_cast<std::size_t>(rect["x"].as_int()) + x;
            // An indexed sheet has one byte a pixel, leading to three palette bytes: index 250
            // starts at byte 750. Otherwise a pixel is four bytes, of which the first three are
            // compared.
            const std::uint8_t* p = indexed ? &png.palette[png.pixels[i] * 3u] : &png.pixels[i * 4];
            const std::uint32_t colour = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            same = same && colour == (picture.colour(x, y) & 0xFFFFFF);
          }
        }
        EXPECT_TRUE(same) << "frame " << number;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FrameRanges, testing::Values("generated", "flc/2422.flc"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the path cannot be used as it is. Any value but generated
                           // gets the same name, and names must differ, so a third input needs a
                           // case of its own.
                           return std::string(info.param) == "generated" ? "generated" : "file_2422";
                         });

}  // namespace
