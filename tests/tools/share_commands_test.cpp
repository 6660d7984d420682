// flitool thumbnail, webp, video and sheet as users run them: the files they
// write read back by libpng, libwebp's demuxer and FFmpeg, and compared with
// the pictures the picture interface gives; their refusals and statuses. A
// generated animation always, a.fli when the test data is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "encode/simple_coders.h"
#include "export/mini_json.h"
#include "export/source_frames.h"
#include "export/thumbnail.h"
#include "fli/writer.h"
#include "flitool_support.h"
#include "formats/video_reading.h"
#include "formats/webp_reading.h"
#include "gif_read.h"
#include "png_read.h"

namespace {

namespace writer = fli::writer;
using fixture::ProgramRun;
using fixture::run_flitool;
using fixture::run_tool;
using fixture::ToolRun;

using fixture::Collect;
using fixture::rounded;
using fixture::SourceFrame;

// A 320x200 FLI file whose first frame is black, then frames of moving
// bands over a ramp of colours, 3 ticks apart; the ring record leads back
// to the black picture.
std::string generated_fli() {
  // FRAMES goes into the header and leaves out the ring record: one flat frame, five drawn ones
  // and the ring make 7 records for a count of 6.
  constexpr std::uint16_t WIDTH = 320, HEIGHT = 200, FRAMES = 6;
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < 256; ++i) {
    // Each component is brought down to 0..63, the 6-bit range of an FLI_COLOR chunk. Entry 0
    // comes out as (0, 63, 0) and entry 255 as (63, 0, 63).
    for (int c : {i / 4, (255 - i) / 4, (i * 3 % 256) / 4}) rgb.push_back(static_cast<std::uint8_t>(c));
  }
  std::vector<writer::Bytes> records;
  const std::vector<std::uint8_t> black(std::size_t{WIDTH} * HEIGHT, 0);
  records.push_back(writer::frame({writer::chunk(fli::FLI_COLOR, writer::color_payload({{0, rgb}}), true),
                                   writer::chunk(fli::FLI_BLACK, {})}));
  for (std::uint32_t n = 1; n < FRAMES; ++n) {
    std::vector<std::uint8_t> pixels(black.size());
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
      for (std::uint32_t x = 0; x < WIDTH; ++x) {
        // The bands are 16 pixels wide, 80 apart, and move 20 to the left with each frame: for n =
        // 1 the first covers x 60 to 75, for n = 2 x 40 to 55.
        const bool band = (x + n * 20) % 80 < 16;
        // The ramp uses indices 1 to 27 (x / 40 is at most 7, y / 10 at most 19) and the bands 249
        // down to 245. Index 0 stays with the flat first frame, and the band colour changes with
        // n, so n = 5 differs from n = 1 although its bands stand in the same place.
        pixels[std::size_t{y} * WIDTH + x] =
            static_cast<std::uint8_t>(band ? 250 - n : (x / 40 + y / 10) % 240 + 1);
      }
    }
    // Each picture is a whole one, not a difference, so a frame does not depend on the one before
    // it.
    records.push_back(
        writer::frame({writer::chunk(fli::FLI_BRUN, fli::encode::brun_picture(pixels, WIDTH), true)}));
  }
  records.push_back(writer::frame({writer::chunk(fli::FLI_BLACK, {})}));
  // A tick of an FLI header is 1/70 s, so frames start every 42.86 ms. Times that are not whole
  // milliseconds make the tests below check the rounding as well.
  return fixture::write_temp_file(writer::fli_file({.frames = FRAMES, .speed = 3}, records), "generated.fli");
}

// Runs each test once per input file. SetUp decodes the input through the picture interface into
// source_, which the tests then hold against what the commands wrote into folder_.
class ShareCommands : public testing::TestWithParam<const char*> {
 protected:
  // The parameter is either the word "generated" or a path under the test data. A skip returns
  // from here before folder_ is set, and the test body is then not run.
  void SetUp() override {
    if (std::string(GetParam()) == "generated") {
      input_ = generated_fli();
    } else {
      input_ = fixture::testdata_path(GetParam());
      if (!std::filesystem::exists(input_)) GTEST_SKIP() << "no test data at " << input_;
    }
    // The process id keeps test programs that run at the same time apart. For a parameterised test
    // the name has a slash in it, as in LosslessVideoIsExact/generated, so the folder is nested
    // and needs create_directories.
    folder_ = std::filesystem::path(testing::TempDir()) /
              ("share_commands_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    // What an earlier process with the same id left would otherwise pass for this run's output.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    EXPECT_EQ(pictures::read_pictures(input_, 1, &source_).status, pictures::STATUS_READ);
    // The tests read frames[0] for the size without asking again, so an empty reading has to stop
    // here.
    ASSERT_FALSE(source_.frames.empty());
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp too; folder_ is then still empty and there
    // is nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  std::string input_;
  std::filesystem::path folder_;
  // The expected pictures and their start and end times in ms, in playing order. The tests read it
  // and do not change it.
  Collect source_;
};

// The entry's Exec line run as a file manager runs it, each %-field
// substituted and the program found by its full name.
std::vector<std::string> thumbnailer_command(const std::string& input, const std::string& output, int side) {
  // If the entry cannot be opened or has no Exec line, the returned command is empty. With several
  // Exec lines the last one counts.
  std::ifstream entry(THUMBNAILER_PATH);
  std::string line, exec;
  while (std::getline(entry, line)) {
    if (line.starts_with("Exec=")) exec = line.substr(5);
  }
  std::vector<std::string> words;
  std::istringstream split(exec);
  // The line is split before the fields are filled in, so a path with a space in it stays one
  // argument. Fields are replaced where they are a whole word; quotes in the entry get no special
  // treatment.
  for (std::string word; split >> word;) {
    if (word == "flitool") word = FLITOOL_PATH;
    if (word == "%i") word = input;
    if (word == "%o") word = output;
    if (word == "%s") word = std::to_string(side);
    words.push_back(word);
  }
  return words;
}

// Runs the installed entry's own command line, not one written here, so a change to the entry's
// options is tested along with the program.
TEST_P(ShareCommands, ThumbnailerEntryGivesTheFirstFrameThatShowsSomething) {
  for (const int side : {256, 128}) {
    SCOPED_TRACE(side);
    const std::string png_path = out("thumb.png");
    const ProgramRun run = fixture::run_program(thumbnailer_command(input_, png_path, side));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Png png = read_png(png_path);
    // Without a readable PNG there are no pixels or sizes for the checks below.
    ASSERT_TRUE(png.read);
    // 320x200 at 4:3.
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(side));
    // A 4:3 picture is wider than high, so the width takes the full side: 256 gives 256x192 and
    // 128 gives 128x96.
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(side * 3 / 4));
    EXPECT_EQ(png.color_type, 2);  // red, green and blue
    // Both files start black: the picture is that of the first frame that is
    // not, scaled by area.
    std::size_t shown = 0;
    // The bound is tested before the frame is looked at, so a file of nothing but flat frames ends
    // the loop at the frame count and fails the assertion below.
    while (shown < source_.frames.size() && exporter::single_colour(source_.frames[shown].picture.picture()))
      ++shown;
    ASSERT_LT(shown, source_.frames.size());
    if (std::string(GetParam()) == "generated") {
      // Frame 0 is index 0 all over, one colour, so the search stops at the first frame with
      // bands.
      EXPECT_EQ(shown, 1u);
    }
    // Scaled to the size the PNG has, so the comparison is of pixels alone; the size itself was
    // checked above.
    const exporter::RgbPicture expected =
        exporter::scale_by_area(source_.frames[shown].picture.picture(), png.width, png.height);
    EXPECT_TRUE(png.pixels == expected.rgb);
  }
}

TEST_P(ShareCommands, WebpShowsEveryFrameAtItsTimeAndLoopsUnlessOnce) {
  // This run with no options is the one the first pass of the loop below reads back.
  const ToolRun run = run_tool({"webp", input_, out("a.webp")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::to_string(source_.frames.size()) + " frames written to " + out("a.webp") + "\n");
  // The second pass writes over a.webp with the options given. A loop count of 0 in WebP means
  // without end, 1 means played once.
  for (const bool once : {false, true}) {
    SCOPED_TRACE(once ? "--once --scale 2" : "default");
    if (once) {
      ASSERT_EQ(run_tool({"webp", input_, out("a.webp"), "--once", "--scale", "2"}).status, 0);
    }
    const std::uint32_t scale = once ? 2 : 1;
    const share_test::Decoded decoded = share_test::decode_webp(fixture::read_file(out("a.webp")));
    ASSERT_FALSE(decoded.frames.empty());
    EXPECT_EQ(decoded.loop_count, once ? 1u : 0u);
    ASSERT_EQ(decoded.width, source_.frames[0].picture.width * scale);
    ASSERT_EQ(decoded.height, source_.frames[0].picture.height * scale);
    // libwebp merges a frame the same as the one before: each source frame
    // shows from its start in the decoded frame that covers that moment.
    std::size_t n = 0;
    // n runs on across the decoded frames, so each source frame is checked once. If two equal
    // pictures start at 43 and 86 ms and the second ends at 129, one decoded frame ending at 129
    // takes in both.
    for (const share_test::DecodedFrame& frame : decoded.frames) {
      for (; n < source_.frames.size() && rounded(source_.frames[n].start_ms) < frame.end_ms; ++n) {
        EXPECT_TRUE(share_test::shows(frame, source_.frames[n].picture.picture(), scale)) << "frame " << n;
      }
      // The last source frame taken in must end with the decoded one, so merging changes no time.
      EXPECT_EQ(frame.end_ms, rounded(source_.frames[n - 1].end_ms));
    }
    // Source frames left over would mean that the animation ends too early.
    EXPECT_EQ(n, source_.frames.size());
  }
  // By now a.webp is the one written with --once --scale 2, so it is that file which must be
  // smaller than the GIF.
  if (std::string(GetParam()) != "generated") {
    ASSERT_EQ(run_tool({"gif", input_, out("a.gif")}).status, 0);
    EXPECT_LT(std::filesystem::file_size(out("a.webp")), std::filesystem::file_size(out("a.gif")));
  }
}

// --lossless: FFmpeg's decoder gives back every pixel of every frame, at its
// time; H.264's lossless mode and lossless in other containers are refused.
TEST_P(ShareCommands, LosslessVideoIsExact) {
  const ToolRun run = run_tool({"video", input_, out("exact.mkv"), "--lossless"});
  ASSERT_EQ(run.status, 0) << run.err;
  // One count of wrong pixels per decoded frame, so that a failure tells how much of which frame
  // differs.
  std::vector<std::size_t> differing;
  const auto video = share_test::decode_video(out("exact.mkv"), [&](std::size_t n, const AVFrame& frame) {
    // A video with more frames than the source would index past source_.frames.
    ASSERT_LT(n, source_.frames.size());
    // The byte arithmetic below holds for this layout alone: blue, green, red and an unused byte
    // for each pixel.
    ASSERT_EQ(frame.format, AV_PIX_FMT_BGR0);
    const base::Picture picture = source_.frames[n].picture.picture();
    ASSERT_EQ(frame.width, static_cast<int>(picture.width));
    ASSERT_EQ(frame.height, static_cast<int>(picture.height));
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        // Rows are linesize bytes apart, which FFmpeg may make more than width * 4 for alignment,
        // so the row start cannot be worked out from the width.
        const std::uint8_t* p = frame.data[0] + y * static_cast<std::uint32_t>(frame.linesize[0]) + x * 4;
        // Put together as 0xAARRGGBB with full alpha, the form picture.colour gives. The fourth
        // byte of BGR0 carries no alpha, so 0xFF stands in its place.
        const std::uint32_t colour =
            0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        count += colour != picture.colour(x, y) ? 1u : 0u;
      }
    }
    differing.push_back(count);
  });
  // The loop below indexes the video's times by source frame, so the counts must agree first.
  ASSERT_EQ(video.pts_ms.size(), source_.frames.size());
  for (std::size_t n = 0; n < source_.frames.size(); ++n) {
    EXPECT_EQ(differing[n], 0u) << "frame " << n;
    // The video's times are whole milliseconds while the source's are fractions: a frame due at
    // 42.86 ms may be read as 43.
    EXPECT_LE(std::abs(static_cast<double>(video.pts_ms[n]) - source_.frames[n].start_ms), 1.0) << n;
  }

  // Each pair is a command line and the whole of what it must print on standard error. The three
  // are mistakes of usage, hence status 2.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"video", input_, out("exact.mp4"), "--lossless"},
       "flitool: --lossless writes FFV1 in Matroska: name the output .mkv (try flitool video --help)\n"},
      {{"video", input_, out("exact.mkv"), "--lossless", "--yuv444"},
       "flitool: --lossless keeps every pixel exact: it takes no --crf or --yuv444 (try flitool video "
       "--help)\n"},
      {{"video", input_, out("best.mp4"), "--crf", "0"},
       "flitool: --crf 0 makes H.264 that browsers and phones do not play, and not exact either: give --crf "
       "1 "
       "or more, or --lossless for exact pixels (try flitool video --help)\n"},
  };
  for (const auto& [arguments, message] : refused) {
    const ToolRun refusal = run_tool(arguments);
    EXPECT_EQ(refusal.status, 2);
    EXPECT_EQ(refusal.err, message);
  }
  // exact.mkv is left out here, since the run that succeeded above wrote it.
  EXPECT_FALSE(std::filesystem::exists(out("exact.mp4")));
  EXPECT_FALSE(std::filesystem::exists(out("best.mp4")));
}

// Every frame once at its time, 4:2:0 at twice the size and 5:6 pixels, for
// a file, and for standard output as fragmented MP4.
TEST_P(ShareCommands, VideoHasEveryFrameAtItsTime) {
  const std::string piped = out("piped.mp4");
  for (const std::string name : {"a.mp4", "a.webm", "piped.mp4"}) {
    SCOPED_TRACE(name);
    // The name "-" has no extension to choose a container by, so the format is given. The bytes
    // are then saved under piped.mp4 and take the same checks as the two files.
    if (name == "piped.mp4") {
      const fixture::ToolRun run = run_flitool({"video", input_, "-", "--format", "mp4"});
      ASSERT_EQ(run.status, 0) << run.err;
      // With the video on standard output the summary moves to standard error; for a named file
      // standard error stays empty.
      EXPECT_EQ(run.err, std::to_string(source_.frames.size()) + " frames written to -\n");
      // A fragmented MP4 holds its frames in movie fragments.
      EXPECT_NE(run.out.find("moof"), std::string::npos);
      // The unnamed stream is closed at the end of this statement, so the file is complete before
      // decode_video opens it.
      std::ofstream(piped, std::ios::binary) << run.out;
    } else {
      const ToolRun run = run_tool({"video", input_, out(name)});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
    }
    std::vector<double> psnr_db;
    // The 2 is the enlargement: a source of 320x200 is compared with a picture of 640x400.
    const auto video = share_test::decode_video(out(name), [&](std::size_t n, const AVFrame& frame) {
      ASSERT_LT(n, source_.frames.size());
      psnr_db.push_back(share_test::psnr_against(frame, source_.frames[n].picture.picture(), 2));
    });
    ASSERT_EQ(video.pts_ms.size(), source_.frames.size());
    for (std::size_t n = 0; n < source_.frames.size(); ++n) {
      EXPECT_LE(std::abs(static_cast<double>(video.pts_ms[n]) - source_.frames[n].start_ms), 1.0) << n;
      // 4:2:0 and lossy coding change pixels, so closeness is asked for here where the lossless
      // test asks for equality.
      EXPECT_GE(psnr_db[n], 35.0) << "frame " << n;
    }
    EXPECT_EQ(video.pixel_format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video.width, 640);
    // WebM's display width is whole pixels: 533 of 640.
    EXPECT_NEAR(av_q2d(video.sample_aspect), 5.0 / 6.0, 0.5 / video.width);
  }
}

// Reads the sheet and its description together: the rectangles say where to look in the PNG, and
// the pixels found there must be the source frames.
TEST_P(ShareCommands, SheetRectanglesAreTheFramesWithTheirDurations) {
  // At most 20 across: a.fli's 384 frames need fewer rows than the square's
  // 20 to fit; the generated file's 6 frames fill one row.
  const ToolRun run = run_tool({"sheet", input_, out("sheet.png"), "--columns", "20"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Png png = read_png(out("sheet.png"));
  ASSERT_TRUE(png.read);
  std::ifstream json_file(out("sheet.json"));
  const std::string json_text{std::istreambuf_iterator<char>(json_file), {}};
  const share_test::Json json = share_test::JsonReader(json_text).document();
  const auto& frames = json["frames"].items;
  // Source frames and description entries are walked by one index from here on.
  ASSERT_EQ(frames.size(), source_.frames.size());
  // The image is named without its folder, so sheet and description can be moved together.
  EXPECT_EQ(json["meta"]["image"].text, "sheet.png");
  EXPECT_EQ(json["meta"]["size"]["w"].as_int(), static_cast<int>(png.width));
  // With fewer frames than columns the sheet is only as wide as its frames: the generated file's 6
  // give 6 * 320 = 1920 pixels.
  const auto columns = std::min<std::uint32_t>(20, static_cast<std::uint32_t>(frames.size()));
  EXPECT_EQ(png.width, columns * source_.frames[0].picture.width);
  const bool indexed = json["meta"]["format"].text == "I8";
  // In PNG, colour type 3 is palette indices and 6 is red, green, blue and alpha.
  EXPECT_EQ(png.color_type, indexed ? 3 : 6);
  const std::string input_name = std::filesystem::path(input_).filename().string();
  std::int64_t sum_ms = 0;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(frames[n]["filename"].text, input_name + " " + std::to_string(n));
    // Durations are whole ms, but it is their running sum that must match, so rounding does not
    // add up. Frames of 42.86 ms end at 43, 86, 129, 171, 214 and 257, which makes the durations
    // 43, 43, 43, 42, 43 and 43.
    sum_ms += frames[n]["duration"].as_int();
    EXPECT_EQ(sum_ms, rounded(source_.frames[n].end_ms));
    const auto& rect = frames[n]["frame"];
    const base::Picture picture = source_.frames[n].picture.picture();
    // The pixel loop takes its bounds from the source picture, so the rectangle must have the same
    // size.
    ASSERT_EQ(rect["w"].as_int(), static_cast<int>(picture.width));
    ASSERT_EQ(rect["h"].as_int(), static_cast<int>(picture.height));
    bool same = true;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      for (std::uint32_t x = 0; x < picture.width; ++x) {
        const auto left = static_cast<std::uint32_t>(rect["x"].as_int());
        const auto top = static_cast<std::uint32_t>(rect["y"].as_int());
        // The pixel's place in the whole sheet, whose rows are png.width long, not the frame's
        // width.
        const std::size_t at = std::size_t{top + y} * png.width + left + x;
        std::uint32_t colour = 0;
        if (indexed) {
          // The palette is a flat run of three bytes per entry: index 5 has its colour in bytes 15
          // to 17.
          const std::uint8_t* entry = &png.palette[png.pixels[at] * 3u];
          colour = 0xFF000000u | std::uint32_t{entry[0]} << 16 | std::uint32_t{entry[1]} << 8 | entry[2];
        } else {
          const std::uint8_t* p = &png.pixels[at * 4];
          // The PNG stores red, green, blue, alpha; the value compared has alpha on top, then red,
          // green and blue.
          colour = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
        // Gathered into one flag, so that a wrong frame gives one failure and not one for each of
        // its pixels.
        same = same && colour == picture.colour(x, y);
      }
    }
    EXPECT_TRUE(same);
  }
  // Both files' colours fit in one palette (a.fli's 45, though its frames'
  // palettes differ), which the description lists as the PNG does; empty
  // cells are transparent.
  EXPECT_TRUE(indexed);
  EXPECT_EQ(json["meta"]["scale"].text, "1");
  const auto& palette = json["meta"]["palette"].items;
  // Three PNG bytes to each listed entry; the loop below relies on it for its index.
  ASSERT_EQ(palette.size() * 3, png.palette.size());
  for (std::size_t entry = 0; entry < palette.size(); ++entry) {
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(palette[entry].items[k].as_int(), png.palette[entry * 3 + k]);
  }
  // Columns times rows as the PNG has them. The generated file's 1920x200 gives 6 * 1 = 6 cells
  // for 6 frames, so it takes the branch without an empty cell.
  const std::size_t cells =
      png.width / source_.frames[0].picture.width * (png.height / source_.frames[0].picture.height);
  if (cells > frames.size()) {
    const auto transparent = static_cast<std::size_t>(json["meta"]["transparentIndex"].as_int());
    // A PNG may list fewer alphas than it has colours, and those not listed are opaque, so the
    // index has to lie within the list.
    ASSERT_LT(transparent, png.alphas.size());
    EXPECT_EQ(png.alphas[transparent], 0);
    const std::uint32_t last_cell_x = png.width - 1, last_cell_y = png.height - 1;
    // The bottom right pixel belongs to the last cell, which is empty whenever there are more
    // cells than frames.
    EXPECT_EQ(png.pixels[std::size_t{last_cell_y} * png.width + last_cell_x], transparent);
  } else {
    // With every cell filled nothing needs to be transparent, and the PNG must carry no alphas.
    EXPECT_TRUE(png.alphas.empty());
  }

  // The description's scale is the one asked for.
  const ToolRun scaled = run_tool({"sheet", input_, out("scaled.png"), "--scale", "2", "--columns", "20"});
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  std::ifstream scaled_file(out("scaled.json"));
  const share_test::Json scaled_json =
      share_test::JsonReader({std::istreambuf_iterator<char>(scaled_file), {}}).document();
  // The scale is text in the description, not a number, so it is compared as a string.
  EXPECT_EQ(scaled_json["meta"]["scale"].text, "2");
  EXPECT_EQ(read_png(out("scaled.png")).width, 2 * png.width);
}

// Every writing command into a pipe, its output named "-" or /dev/stdout:
// the stream holds the format's bytes alone, each format read back to its
// own end, and what was written is said on standard error.
TEST_P(ShareCommands, StandardOutputByEitherNameHoldsTheFormatAlone) {
  const std::size_t frames = source_.frames.size();
  struct Case {
    std::vector<std::string> arguments;  // OUT is added last but one: before the options
    // A flag that takes a path, or empty. The loop puts the path of piped.json after it.
    std::string options;
    // Gets what the command wrote to standard output, byte for byte.
    std::function<void(const std::string& bytes)> check;
  };
  const auto summary = [&](const std::string& out) {
    return std::to_string(frames) + " frames written to " + out;
  };
  const Case cases[] = {
      {{"gif"},
       "",
       [&](const std::string& bytes) {
         // decode_gif takes a path, so the stream goes through a file first.
         const std::string file = fixture::write_temp_file({bytes.begin(), bytes.end()}, "piped.gif");
         const Shown shown = decode_gif(file);
         ASSERT_TRUE(shown.read);
         EXPECT_EQ(shown.frames.size(), frames);
         // A GIF ends with the byte 0x3B, a semicolon. A summary line printed after the picture
         // would make the last byte another one.
         EXPECT_EQ(bytes.back(), ';');  // the trailer, and nothing after it
       }},
      {{"webp"},
       "",
       [&](const std::string& bytes) {
         // The header is read at fixed offsets below, so a shorter stream must stop here.
         ASSERT_GE(bytes.size(), 12u);
         EXPECT_EQ(bytes.substr(0, 4), "RIFF");
         EXPECT_EQ(bytes.substr(8, 4), "WEBP");
         // The RIFF chunk's own length covers the stream exactly.
         const auto u8 = [&](std::size_t i) {
           // Going through unsigned char keeps a byte such as 0xE0 at 224; from a signed char it
           // would widen to 0xFFFFFFE0 and spoil the sum.
           return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
         };
         // The length is little-endian and leaves out the 8 bytes of tag and length: a stream of
         // 1000 bytes stores 992, as E0 03 00 00.
         EXPECT_EQ(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24, bytes.size() - 8);
         EXPECT_FALSE(share_test::decode_webp({bytes.begin(), bytes.end()}).frames.empty());
       }},
      {{"video"},
       "",
       [&](const std::string& bytes) {
         // Matroska, chosen for standard output by either name.
         ASSERT_GE(bytes.size(), 4u);
         // These four bytes open every EBML file, Matroska among them. No --format was given, so
         // this is the default for a stream.
         EXPECT_EQ(bytes.substr(0, 4), "\x1A\x45\xDF\xA3");
         const std::string file = fixture::write_temp_file({bytes.begin(), bytes.end()}, "piped.mkv");
         EXPECT_EQ(share_test::decode_video(file, [](std::size_t, const AVFrame&) {}).pts_ms.size(), frames);
       }},
      {{"sheet"},
       "--json",
       [&](const std::string& bytes) {
         const Png png = read_png_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
         ASSERT_TRUE(png.read);
         const share_test::Json json =
             share_test::JsonReader(
                 std::string{std::istreambuf_iterator<char>(std::ifstream(out("piped.json")).rdbuf()), {}})
                 .document();
         // The image is "-" under both names, /dev/stdout included.
         EXPECT_EQ(json["meta"]["image"].text, "-");
         // The description gives the length of the PNG, which must be the whole stream.
         EXPECT_EQ(json["meta"]["imageBytes"].as_int(), static_cast<int>(bytes.size()));
       }},
      {{"thumbnail"},
       "",
       [&](const std::string& bytes) {
         const Png png = read_png_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
         ASSERT_TRUE(png.read);
         EXPECT_EQ(png.color_type, 2);
       }},
  };
  for (const Case& c : cases) {
    for (const std::string name : {"-", "/dev/stdout"}) {
      SCOPED_TRACE(c.arguments[0] + " to " + name);
      std::vector<std::string> arguments = {c.arguments[0], input_, name};
      // The options come after the output name. The description goes to a file of its own, as
      // standard output is taken by the picture.
      if (!c.options.empty()) arguments.insert(arguments.end(), {c.options, out("piped.json")});
      const ToolRun run = run_flitool(arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      c.check(run.out);
      // The thumbnail command says nothing when it succeeds, sheet adds details in brackets after
      // the count, and the others print the summary alone.
      if (c.arguments[0] == "thumbnail") {
        EXPECT_EQ(run.err, "");
      } else if (c.arguments[0] == "sheet") {
        EXPECT_TRUE(run.err.starts_with(summary(name) + " (")) << run.err;
      } else {
        EXPECT_EQ(run.err, summary(name) + "\n");
      }
    }
  }
  // With nothing beside a stream to name the description after.
  for (const std::string name : {"-", "/dev/stdout"}) {
    const ToolRun run = run_flitool({"sheet", input_, name});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "flitool: a sheet on standard output needs --json PATH (try flitool sheet --help)\n");
    // The refusal must come before a byte of the picture is sent.
    EXPECT_EQ(run.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ShareCommands, testing::Values("generated", "real/a.fli"),
                         [](const auto& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // the path real/a.fli cannot be used as it stands.
                           return std::string(info.param) == "generated" ? std::string("generated")
                                                                         : std::string("a_fli");
                         });

// The expected size is worked out from the pixel aspect read from the file, so the command has to
// respect that aspect and not assume square pixels.
TEST(ShareCommandFiles, TwoFourTwoTwoThumbnailKeepsItsAspect) {
  const std::string input = fixture::testdata_path("flc/2422.flc");
  if (!std::filesystem::exists(input)) GTEST_SKIP() << "no test data at " << input;
  Collect source;
  ASSERT_EQ(pictures::read_pictures(input, 1, &source).status, pictures::STATUS_READ);
  const std::string png_path = testing::TempDir() + "/2422_" + std::to_string(getpid()) + ".png";
  for (const int side : {256, 128}) {
    const ProgramRun run = fixture::run_program(thumbnailer_command(input, png_path, side));
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = read_png(png_path);
    const auto size = exporter::thumbnail_size(320, 200, pictures::pixel_aspect(source.facts),
                                               static_cast<std::uint32_t>(side));
    EXPECT_EQ(png.width, size.width);
    EXPECT_EQ(png.height, size.height);
  }
  std::filesystem::remove(png_path);
}

// The malformed files, and files that claim much: each gives a status and
// one line, or a thumbnail.
TEST(ShareCommandFiles, HostileFilesThumbnailOrFailInOneLine) {
  std::vector<std::string> paths;
  // A few bytes that claim 65535 x 65535 = 4294836225 pixels, nearly 4 GiB at one byte each.
  paths.push_back(fixture::write_temp_file(
      writer::flc_file({.frames = 1, .width = 65535, .height = 65535},
                       {writer::frame({writer::chunk(fli::FLI_BLACK, {})}), writer::frame({})}),
      "huge.flc"));
  // 60000 frames and the ring record, none with a chunk, so no frame changes the picture and a
  // search for one that shows something finds nothing on the way.
  paths.push_back(
      fixture::write_temp_file(writer::flc_file({.frames = 60000, .width = 2, .height = 2},
                                                std::vector<writer::Bytes>(60001, writer::frame({}))),
                               "many.flc"));
  for (const std::string& folder : {fixture::testdata_path("fuzz"), std::string(REGRESSIONS_DIR)}) {
    // The folders are optional; without them the two files made above are still tried.
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      paths.push_back(entry.path().string());
  }
  const std::string png_path = testing::TempDir() + "/hostile_" + std::to_string(getpid()) + ".png";
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A thumbnail left by the file before would look like this one's output, both when it is read
    // back and when it must not exist.
    std::filesystem::remove(png_path);
    const ToolRun run = run_tool({"thumbnail", path, png_path, "--size", "128"});
    EXPECT_EQ(run.out, "");
    if (run.status == 0) {
      const Png png = read_png(png_path);
      ASSERT_TRUE(png.read);
      // The longer side is bounded and not fixed, since these files may have any shape.
      EXPECT_LE(std::max(png.width, png.height), 128u);
      continue;
    }
    EXPECT_EQ(run.status, 255);
    // A failure must not leave part of a picture behind.
    EXPECT_FALSE(std::filesystem::exists(png_path));
    // One line, whichever way the reading frames it.
    std::string line = run.err;
    while (!line.empty() && line.front() == '\n') line.erase(0, 1);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos) << run.err;
  }
  std::filesystem::remove(png_path);
}

// A file whose header asks for a sheet too large is refused from the header
// alone, before any output is made: its first chunk overruns its record,
// which decoding would report as a fault (255).
// No frame record before the ring record is a fault of the file's content:
// one line and status 255 from every writing command, nothing written.
TEST(ShareCommandFiles, NoFrameBeforeTheRingIsStatus255FromEveryCommand) {
  const std::string folder = testing::TempDir() + "/no_frame_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The one record is the ring record, and the header counts 0 frames.
  const std::string input =
      fixture::write_temp_file(writer::fli_file({.frames = 0}, {writer::frame({})}), "none.fli");
  // The outputs all lie in the one folder, so a single look at it afterwards covers the six
  // commands.
  const std::vector<std::string> commands[] = {
      {"frames", input, folder + "/frames"}, {"gif", input, folder + "/o.gif"},
      {"webp", input, folder + "/o.webp"},   {"video", input, folder + "/o.mkv"},
      {"sheet", input, folder + "/o.png"},   {"thumbnail", input, folder + "/t.png"},
  };
  for (const auto& arguments : commands) {
    SCOPED_TRACE(arguments[0]);
    const ToolRun run = run_flitool(arguments);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "flitool: " + input + ": the file holds no frame\n");
    EXPECT_EQ(run.out, "");
  }
  // This covers the frames command too: it may not even create its own folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

// A file name that is not UTF-8 stays valid JSON in the sheet's description,
// as in info's: each byte outside a UTF-8 sequence is U+FFFD.
TEST(ShareCommandFiles, ANameThatIsNotUtf8IsReplacementCharactersInTheDescription) {
  const std::string folder = testing::TempDir() + "/not_utf8_" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // 0xE9 would begin a UTF-8 sequence of three bytes, but a full stop follows, so it stands alone.
  // The 0xFF in the sheet's name occurs nowhere in UTF-8.
  const std::string input = folder + "/caf\xE9.fli";
  std::filesystem::copy_file(generated_fli(), input);
  const ToolRun run = run_flitool({"sheet", input, folder + "/s\xFF.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The file on disk keeps the raw byte in its name, with .png exchanged for .json. The
  // replacement is made in the JSON text alone.
  std::ifstream in(folder + "/s\xFF.json");
  const share_test::Json json =
      share_test::JsonReader(std::string{std::istreambuf_iterator<char>(in), {}}).document();
  // EF BF BD is U+FFFD in UTF-8: the one bad byte becomes one character, and " 0" is the frame's
  // number.
  EXPECT_EQ(json["frames"].items[0]["filename"].text, "caf\xEF\xBF\xBD.fli 0");
  EXPECT_EQ(json["meta"]["image"].text, "s\xEF\xBF\xBD.png");
  const ToolRun info = run_flitool({"info", "--json", input});
  // info gives the whole path where the sheet gives the file name alone.
  EXPECT_EQ(share_test::JsonReader(info.out).document()["file"].text, folder + "/caf\xEF\xBF\xBD.fli");
  std::filesystem::remove_all(folder);
}

// 400 frames make a square of 20 columns: 20 * 1000 = 20000 wide and 20 * 600 = 12000 high. 16 is
// the most columns that stay within 16384, and its 25 rows come to 25 * 600 = 15000.
TEST(ShareCommandFiles, SheetTooLargeIsRefusedBeforeAnyWork) {
  const std::string input = fixture::write_temp_file(
      writer::flc_file({.frames = 400, .width = 1000, .height = 600},
                       {writer::frame({writer::chunk_with_size(1000000, fli::FLI_BLACK, {})})}),
      "large.flc");
  const std::string folder = testing::TempDir() + "/sheet_refused_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const ToolRun run = run_tool({"sheet", input, folder + "/sheet.png"});
  // Status 1 and not 255: the refusal is about the output, and the bad chunk was not reached.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "flitool: " + input +
                ": the sheet would be 20000x12000 pixels (400 frames of 1000x600 in 20 columns), over "
                "16384 on a side; --columns 16 fits (16000x15000)\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

// How long the container says it lasts, as FFmpeg reads it, in ms.
std::int64_t container_duration_ms(const std::string& path) {
  AVFormatContext* format = nullptr;
  // On failure FFmpeg frees the context itself, so there is nothing to close. The -1 cannot equal
  // an expected length.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(format, nullptr);
  // FFmpeg gives the duration in microseconds.
  const std::int64_t ms = format->duration / 1000;
  avformat_close_input(&format);
  return ms;
}

// Each container's limit on a frame's duration or on the whole, met exactly
// and passed by 1 ms: what fits is written and read back at its times; what
// does not is refused in one line naming the limit, and nothing is left.
TEST(ShareCommandFiles, DurationsAContainerCannotHoldAreRefused) {
  const std::string folder = testing::TempDir() + "/share_limits_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  // 16 x 16 frames of the header's speed; the last has a delay of its own
  // when `last_ms` is not 0.
  const auto animation = [&](std::uint32_t speed_ms, std::uint32_t frames, std::uint16_t last_ms) {
    std::vector<writer::Bytes> records;
    // 256 is 16 * 16 pixels, all of index 1. The records that follow hold no chunk, so every frame
    // shows this picture.
    records.push_back(writer::frame({writer::chunk(fli::FLI_COPY, std::vector<std::uint8_t>(256, 1))}));
    // Counts to frames inclusive, since the ring record is added too. With 8 frames, k = 7 is the
    // last frame and takes last_ms, while k = 8 is the ring; a delay of 0 leaves the header's
    // speed in force.
    for (std::uint32_t k = 1; k <= frames; ++k)
      records.push_back(writer::frame({}, {.delay_ms = k + 1 == frames ? last_ms : std::uint16_t{0}}));
    return fixture::write_temp_file(
        writer::flc_file(
            {.frames = static_cast<std::uint16_t>(frames), .width = 16, .height = 16, .speed_ms = speed_ms},
            records),
        "limit.flc");
  };
  // Matroska's end, 9223372036854 ms, is 2148 frames of 4293934840 ms and
  // one of 534; WebP's, 2147483647 ms, 128 frames of 16777215 ms and one of 127.
  constexpr std::uint32_t MKV_SPEED = 4293934840u;
  constexpr std::int64_t MKV_END = 9223372036854;
  struct Case {
    const char* command;
    // The extension picks the container, and with it the checks made on the file.
    const char* name;
    std::uint32_t speed_ms, frames;
    std::uint16_t last_ms;
    std::string refusal;  // empty when it fits
  };
  const Case cases[] = {
      // Of one picture: x264 reorders them the most.
      {"video", "at.mp4", 53687091, 8, 0, ""},
      {"video", "past.mp4", 53687092, 8, 0,
       "a frame of 53687092 ms is longer than MP4 holds (53687091 ms at most)"},
      {"video", "at.mkv", MKV_SPEED, 2149, 534, ""},
      {"video", "past.mkv", MKV_SPEED, 2149, 535,
       "the animation lasts longer than MKV holds (9223372036854 ms at most)"},
      {"video", "at.webm", MKV_SPEED, 2149, 534, ""},
      {"video", "past.webm", MKV_SPEED, 2149, 535,
       "the animation lasts longer than WebM holds (9223372036854 ms at most)"},
      {"webp", "at.webp", 16777215, 129, 127, ""},
      {"webp", "frame_past.webp", 16777216, 2, 0,
       "a frame of 16777216 ms is longer than WebP holds (16777215 ms at most)"},
      {"webp", "past.webp", 16777215, 129, 128,
       "the animation lasts longer than WebP holds (2147483647 ms at most)"},
      {"gif", "at.gif", 655350, 2, 0, ""},
      {"gif", "past.gif", 655351, 2, 0, "a frame of 655351 ms is longer than GIF holds (655350 ms at most)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = animation(c.speed_ms, c.frames, c.last_ms);
    const std::string output = folder + "/" + c.name;
    const std::string extension = std::filesystem::path(output).extension().string();
    const ToolRun run = run_tool({c.command, input, output});
    if (!c.refusal.empty()) {
      EXPECT_EQ(run.status, 1);
      // The gif command words its refusal differently, with "cannot write" before the path.
      const std::string named = extension == ".gif" ? "cannot write " + output : output;
      EXPECT_EQ(run.err, "flitool: " + named + ": " + c.refusal + "\n");
      // This counts on each case that fits having removed its own output, and on the inputs being
      // written outside this folder.
      EXPECT_TRUE(std::filesystem::is_empty(folder));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    // Frame k starts at k times the speed.
    const std::int64_t end_ms =
        std::int64_t{c.speed_ms} * (c.frames - 1) + (c.last_ms ? c.last_ms : c.speed_ms);
    if (extension == ".gif") {
      const Shown shown = decode_gif(output);
      ASSERT_TRUE(shown.read);
      // GIF counts in hundredths of a second in 16 bits, so 655350 ms is 65535. Both frames keep
      // their own delay although their pictures are the same.
      EXPECT_EQ(shown.delays, std::vector<int>(c.frames, 65535));
    } else if (extension == ".webp") {
      const share_test::Decoded decoded = share_test::decode_webp(fixture::read_file(output));
      ASSERT_FALSE(decoded.frames.empty());
      // The equal frames may have been merged, so the end of the last one is checked and not their
      // number.
      EXPECT_EQ(decoded.frames.back().end_ms, end_ms);
    } else {
      const auto video = share_test::decode_video(output, [](std::size_t, const AVFrame&) {});
      // In a video each frame keeps its own time, even when the pictures are equal.
      ASSERT_EQ(video.pts_ms.size(), c.frames);
      for (std::uint32_t k = 0; k < c.frames; ++k) {
        ASSERT_EQ(video.pts_ms[k], std::int64_t{c.speed_ms} * k) << k;
      }
      EXPECT_EQ(container_duration_ms(output), end_ms);
      if (extension != ".mp4") {
        // Makes sure that the numbers in the table do reach the limit, and not a little less.
        EXPECT_EQ(end_ms, MKV_END);
      }
    }
    std::filesystem::remove(output);
  }
  std::filesystem::remove_all(folder);
}

// Command-line mistakes are status 2, outputs that cannot be written or
// inputs that cannot be opened status 1, each one line, and nothing is read
// or written.
TEST(ShareCommandFiles, MistakesAreOneLineWithTheirStatus) {
  const std::string input = generated_fli();
  const std::string folder = testing::TempDir() + "/share_mistakes_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  // The file is not created, so opening it fails with the system's own message.
  const std::string missing = folder + "/missing.fli";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Status 2 is for command lines that are wrong in themselves, status 1 for names that clash or
  // cannot be opened. The upper bound of --crf depends on the format: 63 for the .webm row, 51 for
  // H.264.
  const Case cases[] = {
      {{"thumbnail", input, folder + "/t.png", "--size", "4097"},
       2,
       "flitool: --size needs a whole number from 1 to 4096, not '4097' (try flitool thumbnail --help)\n"},
      {{"video", input, folder + "/v.avi"},
       2,
       "flitool: " + folder +
           "/v.avi: a video is named .mp4, .mkv or .webm, or --format given (try flitool video "
           "--help)\n"},
      {{"video", input, folder + "/v.webm", "--crf", "64"},
       2,
       "flitool: --crf needs a whole number from 0 to 63, not '64' (try flitool video --help)\n"},
      {{"video", input, folder + "/v.mp4", "--crf", "52"},
       2,
       "flitool: --crf needs a whole number from 0 to 51 for H.264, not '52' (try flitool video --help)\n"},
      {{"video", input, folder + "/v.mp4", "--format"},
       2,
       "flitool: --format needs mp4, mkv or webm (try flitool video --help)\n"},
      {{"sheet", input, folder + "/s.png", "--json"},
       2,
       "flitool: --json needs a file name (try flitool sheet --help)\n"},
      {{"sheet", input, folder + "/s.png", "--json", folder + "/s.png"},
       1,
       "flitool: " + folder + "/s.png: is also the output " + folder +
           "/s.png; give each output a name of its own\n"},
      {{"webp", input, input}, 1, "flitool: " + input + ": is also an input; name another output\n"},
      {{"webp", missing, folder + "/w.webp"}, 1, "flitool: " + missing + ": No such file or directory\n"},
      {{"thumbnail", missing, folder + "/t.png"}, 1, "flitool: " + missing + ": No such file or directory\n"},
      {{"sheet", input, folder + "/none/s.png"},
       1,
       "flitool: " + folder + "/none/s.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // The command and its last argument are enough to tell the cases apart in a failure message.
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // Looked at once after all the cases: an output made by any of them would still be here.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
