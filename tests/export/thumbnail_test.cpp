// Thumbnails: the shape and size, the frame chosen within the bounds, faults
// before and after it, the area average, and files that claim much.
#include "export/thumbnail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "encode/simple_coders.h"
#include "export/one_colour.h"
#include "test_support.h"

namespace {

using exporter::RgbPicture;
using exporter::ThumbnailReading;
using exporter::ThumbnailSize;
using writer::Bytes;
using writer::chunk;
using writer::frame;

struct Read {
  ThumbnailReading reading;
  std::string error_output;
};

Read thumbnail_of(const std::string& path, std::uint32_t side = 256) {
  testing::internal::CaptureStderr();
  base::Result<ThumbnailReading> result = exporter::read_thumbnail(path, side);
  Read read{{}, testing::internal::GetCapturedStderr()};
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
  if (result.ok()) read.reading = std::move(*result);
  return read;
}

Read thumbnail_of(const Bytes& file, const std::string& name, std::uint32_t side = 256) {
  return thumbnail_of(fixture::write_temp_file(file, name), side);
}

// A fault, as the reading gives it back: one line of words.
void expect_one_line(const std::optional<base::Error>& fault) {
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, base::ErrorKind::Fault);
  EXPECT_NE(fault->what, "");
  EXPECT_EQ(fault->what.find('\n'), std::string::npos) << fault->what;
}

TEST(Thumbnail, SizeKeepsTheShapeAndNeverEnlarges) {
  struct Case {
    std::uint32_t width, height;
    base::PixelAspect pixel;
    std::uint32_t side;
    ThumbnailSize size;
  };
  const Case cases[] = {
      {320, 200, {5, 6}, 256, {256, 192}},
      {320, 200, {5, 6}, 128, {128, 96}},
      {320, 200, {5, 6}, 512, {320, 240}},  // shaped, not enlarged
      {320, 200, {5, 6}, 320, {320, 240}},
      {320, 200, {5, 6}, 319, {319, 239}},  // 239.25
      {128, 128, {1, 1}, 256, {128, 128}},
      {3, 2, {1, 1}, 256, {3, 2}},
      {1, 1, {1, 1}, 1, {1, 1}},
      {640, 480, {1, 1}, 256, {256, 192}},
      {200, 320, {1, 1}, 256, {160, 256}},
      {320, 200, {6, 5}, 256, {256, 133}},  // wide pixels: 384 x 200, 133.3
      {128, 128, {1, 2}, 100, {50, 100}},
      {8192, 8192, {1, 1}, 256, {256, 256}},
      {65535, 1, {1, 1}, 256, {256, 1}},  // never less than one pixel
      {0, 200, {1, 1}, 256, {0, 0}},
      {320, 200, {5, 6}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.side));
    EXPECT_EQ(exporter::thumbnail_size(c.width, c.height, c.pixel, c.side), c.size);
  }
}

// A picture of rows of indices, `stride` bytes apart, over `palette`.
struct Fixture {
  std::vector<std::uint8_t> indices;
  std::uint32_t width, height;
  std::size_t stride;
  base::Palette palette{};
  base::Picture picture() const { return {indices.data(), width, height, stride, palette.data()}; }
};

std::vector<int> channel(const RgbPicture& picture, int which) {
  std::vector<int> values;
  for (std::size_t i = static_cast<std::size_t>(which); i < picture.rgb.size(); i += 3)
    values.push_back(picture.rgb[i]);
  return values;
}

TEST(Thumbnail, AreaAverageWeighsEachPixelByTheAreaItCovers) {
  Fixture f{{0, 1, 2, 3, 9, 4, 5, 6, 7, 9}, 4, 2, 5};  // a fifth byte in each row outside the picture
  for (std::uint32_t i = 0; i < 8; ++i)
    f.palette[i] = 0xFF000000u | (i * 30u) << 16 | (255u - i * 30u) << 8 | (i % 2 ? 255u : 0u);
  f.palette[9] = 0xFFFFFFFFu;

  // 2 x 2 blocks: reds (0 + 30 + 120 + 150) / 4 and (60 + 90 + 180 + 210) / 4.
  const RgbPicture halves = exporter::scale_by_area(f.picture(), 2, 1);
  EXPECT_EQ(channel(halves, 0), (std::vector<int>{75, 135}));
  EXPECT_EQ(channel(halves, 1), (std::vector<int>{180, 120}));
  EXPECT_EQ(channel(halves, 2), (std::vector<int>{128, 128}));  // 127.5 rounds up

  // Three across into two: the middle pixel is split between both.
  // Reds of the top row 0, 30, 60: (2 * 0 + 30) / 3 = 10, (30 + 2 * 60) / 3 = 50.
  const Fixture three{{0, 1, 2}, 3, 1, 3, f.palette};
  EXPECT_EQ(channel(exporter::scale_by_area(three.picture(), 2, 1), 0), (std::vector<int>{10, 50}));
  // And the whole picture into one pixel: the plain mean.
  EXPECT_EQ(channel(exporter::scale_by_area(f.picture(), 1, 1), 0), (std::vector<int>{105}));

  // A longer axis spreads pixels: two across, three down.
  const Fixture two{{0, 7}, 2, 1, 2, f.palette};
  EXPECT_EQ(channel(exporter::scale_by_area(two.picture(), 2, 3), 0),
            (std::vector<int>{0, 210, 0, 210, 0, 210}));
  // Two into three across: the middle one half of each.
  EXPECT_EQ(channel(exporter::scale_by_area(two.picture(), 3, 1), 0), (std::vector<int>{0, 105, 210}));

  // One colour stays exactly that colour at any size.
  const Fixture one{{5}, 1, 1, 1, f.palette};
  const RgbPicture spread = exporter::scale_by_area(one.picture(), 7, 3);
  ASSERT_EQ(spread.rgb.size(), 7u * 3 * 3);
  for (std::size_t i = 0; i < spread.rgb.size(); i += 3) {
    EXPECT_EQ(spread.rgb[i], 150);
    EXPECT_EQ(spread.rgb[i + 1], 105);
    EXPECT_EQ(spread.rgb[i + 2], 255);
  }
}

TEST(Thumbnail, SingleColourComparesColoursNotIndices) {
  Fixture f{{0, 0, 0, 0}, 2, 2, 2};
  f.palette[2] = f.palette[0];
  f.palette[1] = 0xFF010000u;
  EXPECT_TRUE(exporter::single_colour(f.picture()));
  f.indices = {0, 2, 2, 0};
  EXPECT_TRUE(exporter::single_colour(f.picture()));
  f.indices = {0, 0, 0, 1};
  EXPECT_FALSE(exporter::single_colour(f.picture()));
  // What lies past a row's width is not looked at.
  Fixture padded{{3, 3, 1, 3, 3, 1}, 2, 2, 3};
  EXPECT_TRUE(exporter::single_colour(padded.picture()));
}

// Each frame of a reading given to the one-colour test, its answers and the
// pixels it has looked at after each frame.
class WatchedFrames : public pictures::PictureSink {
 public:
  void header(const pictures::HeaderFacts& header) override {
    watch = exporter::OneColourWatch(header.variant);
  }
  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (!picture) return true;
    answers.push_back(watch.single_colour(record, *picture));
    // Every pixel looked at, as the plain test does.
    whole.push_back(exporter::single_colour(*picture));
    examined.push_back(watch.pixels_examined());
    return true;
  }
  exporter::OneColourWatch watch;
  std::vector<bool> answers, whole;
  std::vector<std::uint64_t> examined;
};

// Frames of one colour whose indices differ (0 and 1, both black), then
// frames with no chunk and frames that only set colours: their pixels are
// not looked at again; a frame that paints has them looked at once more.
TEST(Thumbnail, OneColourTestLooksOnlyAtWhatChanged) {
  for (const bool fli : {false, true}) {
    SCOPED_TRACE(fli ? "FLI" : "FLC");
    const std::uint32_t width = fli ? 320 : 8, height = fli ? 200 : 4;
    const std::uint32_t pixels = width * height;
    // FLC: 0 and 1 alternate along each row; FLI, where a whole frame of
    // them would not fit a record, row by row.
    std::vector<std::uint8_t> alternating(pixels), marked(pixels, 0);
    for (std::uint32_t i = 0; i < pixels; ++i)
      alternating[i] = static_cast<std::uint8_t>(fli ? i / width % 2 : i % 2);
    marked[width + 3] = 2;
    const auto picture = [&](const std::vector<std::uint8_t>& indices) {
      return fli ? chunk(fli::FLI_BRUN, fli::encode::brun_picture(indices, static_cast<std::uint16_t>(width)),
                         true)
                 : chunk(fli::FLI_COPY, indices);
    };
    // Index `index` black or white.
    const auto colour = [&](std::uint8_t index, bool white) {
      const std::uint8_t level = white ? (fli ? 63 : 255) : 0;
      return fli ? chunk(fli::FLI_COLOR, writer::color_payload({{index, {level, level, level}}}), true)
                 : chunk(fli::FLC_COLOR_256, writer::color_payload({{index, {level, level, level}}}));
    };
    struct Step {
      const char* name;
      std::vector<Bytes> chunks;
      bool single;
      bool painted;
    };
    const Step steps[] = {
        {"0 and 1", {colour(0, false), colour(1, false), picture(alternating)}, true, true},
        {"no chunk", {}, true, false},
        {"no chunk again", {}, true, false},
        {"an index not used turns white", {colour(2, true)}, true, false},
        {"an index used turns white", {colour(1, true)}, false, false},
        {"and black again", {colour(1, false)}, true, false},
        {"no chunk after", {}, true, false},
        {"a white pixel painted", {picture(marked)}, false, true},
        {"all black", {chunk(fli::FLI_BLACK, {})}, true, true},
        {"no chunk at the end", {}, true, false},
    };
    std::vector<Bytes> records;
    for (const Step& step : steps) records.push_back(frame(step.chunks));
    records.push_back(frame({}));  // the ring record
    const auto frames = static_cast<std::uint16_t>(records.size() - 1);
    const Bytes file = fli ? writer::fli_file({.frames = frames}, records)
                           : writer::flc_file({.frames = frames,
                                               .width = static_cast<std::uint16_t>(width),
                                               .height = static_cast<std::uint16_t>(height)},
                                              records);
    WatchedFrames watched;
    testing::internal::CaptureStderr();
    const pictures::ReadResult read =
        pictures::read_pictures(fixture::write_temp_file(file, fli ? "watch.fli" : "watch.flc"), 1, &watched);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(read.status, pictures::STATUS_READ);
    ASSERT_GE(watched.answers.size(), std::size(steps));
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < std::size(steps); ++k) {
      SCOPED_TRACE(steps[k].name);
      EXPECT_EQ(watched.answers[k], steps[k].single);
      EXPECT_EQ(watched.answers[k], watched.whole[k]);
      const std::uint64_t looked_at = watched.examined[k] - before;
      if (steps[k].painted) {
        EXPECT_GT(looked_at, 0u);
        EXPECT_LE(looked_at, pixels);
      } else {
        EXPECT_EQ(looked_at, 0u);
      }
      before = watched.examined[k];
    }
    EXPECT_EQ(watched.examined[0], pixels);
  }
}

// Animations of `frames` frame records (and the ring record), each blank but
// `marked`, which shows one white pixel; with `same_colour`, it shows a pixel
// of another index of the same black instead.
struct Animation {
  bool fli = false;
  std::uint32_t frames = 100;
  std::uint32_t marked = 0;
  std::uint32_t speed = 10;              // the header's, in its unit
  std::vector<std::uint16_t> delays_ms;  // FLC: the first records' own delays
  bool same_colour = false;
};

Bytes animation(const Animation& a) {
  const std::uint16_t width = a.fli ? 320 : 8;
  const std::uint16_t height = a.fli ? 200 : 4;
  std::vector<std::uint8_t> marked(std::size_t{width} * height, 0);
  marked[std::size_t{width} + 3] = a.same_colour ? 2 : 1;
  std::vector<Bytes> records;
  for (std::uint32_t i = 0; i <= a.frames; ++i) {
    std::vector<Bytes> chunks;
    if (i == 0) {
      chunks.push_back(
          a.fli ? chunk(fli::FLI_COLOR, writer::color_payload({{0, {0, 0, 0, 63, 63, 63, 0, 0, 0}}}), true)
                : chunk(fli::FLC_COLOR_256, writer::color_payload({{0, {0, 0, 0, 255, 255, 255, 0, 0, 0}}})));
      chunks.push_back(chunk(fli::FLI_BLACK, {}));
    }
    if (i == a.marked && i < a.frames) {
      chunks.push_back(a.fli ? chunk(fli::FLI_BRUN, fli::encode::brun_picture(marked, width), true)
                             : chunk(fli::FLI_COPY, marked));
    }
    if (i == a.marked + 1) chunks.push_back(chunk(fli::FLI_BLACK, {}));
    const std::uint16_t delay = i < a.delays_ms.size() ? a.delays_ms[i] : 0;
    records.push_back(frame(chunks, {.delay_ms = delay}));
  }
  const auto frames = static_cast<std::uint16_t>(a.frames);
  if (a.fli)
    return writer::fli_file({.frames = frames, .speed = static_cast<std::uint16_t>(a.speed)}, records);
  return writer::flc_file({.frames = frames, .width = width, .height = height, .speed_ms = a.speed}, records);
}

TEST(Thumbnail, ChoosesTheFirstFrameNotOneColourWithin64RecordsOrTwoSeconds) {
  struct Case {
    const char* name;
    Animation animation;
    std::uint32_t chosen;
    std::uint64_t decoded;
  };
  const Case cases[] = {
      {"the first frame", {.marked = 0}, 0, 1},
      {"a later one", {.marked = 5}, 5, 6},
      {"the 64th record", {.marked = 63}, 63, 64},
      {"past 64 records", {.marked = 64}, 0, 64},
      {"frame 80 of 100", {.marked = 80}, 0, 64},
      {"another index of the same colour", {.frames = 70, .marked = 3, .same_colour = true}, 0, 64},
      {"the last before 2 s", {.marked = 19, .speed = 100}, 19, 20},
      {"at 2 s", {.marked = 20, .speed = 100}, 0, 20},
      // 3 x 500 ms, then 1/60 s each: frame 32 starts at 1983 ms, 33 at 2000.
      {"delays of 0 as 1/60 s", {.marked = 32, .speed = 0, .delays_ms = {500, 500, 500}}, 32, 33},
      {"delays of 0 until 2 s", {.marked = 33, .speed = 0, .delays_ms = {500, 500, 500}}, 0, 33},
      // 5/70 s a frame: frame 27 starts at 1.93 s, 28 at 2 s.
      {"FLI: the last before 2 s", {.fli = true, .frames = 40, .marked = 27, .speed = 5}, 27, 28},
      {"FLI: at 2 s", {.fli = true, .frames = 40, .marked = 28, .speed = 5}, 0, 28},
      {"FLI: a speed of 0", {.fli = true, .frames = 70, .marked = 63, .speed = 0}, 63, 64},
      {"FLI: a speed of 0, past 64", {.fli = true, .frames = 70, .marked = 64, .speed = 0}, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = thumbnail_of(animation(c.animation), c.animation.fli ? "choice.fli" : "choice.flc");
    EXPECT_EQ(r.reading.status, pictures::STATUS_READ);
    EXPECT_EQ(r.error_output, "");
    EXPECT_EQ(r.reading.records_decoded, c.decoded);
    ASSERT_TRUE(r.reading.thumbnail);
    const exporter::Thumbnail& t = *r.reading.thumbnail;
    EXPECT_EQ(t.frame, c.chosen);
    // 8 x 4 is not enlarged; 320 x 200 at 256 is 256 x 192.
    const bool fli = c.animation.fli;
    ASSERT_EQ(t.picture.width, fli ? 256u : 8u);
    ASSERT_EQ(t.picture.height, fli ? 192u : 4u);
    const bool white = c.chosen == c.animation.marked && !c.animation.same_colour;
    int brightest = 0;
    for (std::uint8_t v : t.picture.rgb) brightest = std::max<int>(brightest, v);
    if (!white) {
      EXPECT_EQ(brightest, 0);
    }
    // FLI: one white pixel at (3, 1) covers 0.75 x 0.96 of result pixel (2, 1),
    // which covers 1.25 x 1.04: 255 * 0.552.
    if (white) {
      EXPECT_EQ(brightest, fli ? 141 : 255);
    }
    if (white && !fli) {
      EXPECT_EQ(t.picture.rgb[(8 + 3) * 3], 255);
    }
  }
}

TEST(Thumbnail, AFaultBeforeTheChosenFrameStopsItAndOneAfterDoesNot) {
  const Bytes blank = frame({});
  const Bytes bad = frame({chunk(fli::FLI_BLACK, {}), chunk(fli::FLI_LC, {0, 0, 1})});
  const auto first = [](bool fli) {
    return frame({fli ? chunk(fli::FLI_COLOR, writer::color_payload({{0, {0, 0, 0, 63, 63, 63}}}), true)
                      : chunk(fli::FLC_COLOR_256, writer::color_payload({{0, {0, 0, 0, 255, 255, 255}}})),
                  chunk(fli::FLI_BLACK, {})});
  };
  const auto white = [](bool fli) {
    std::vector<std::uint8_t> marked(fli ? 320 * 200 : 8 * 4, 0);
    marked[5] = 1;
    return frame({fli ? chunk(fli::FLI_BRUN, fli::encode::brun_picture(marked, 320), true)
                      : chunk(fli::FLI_COPY, marked)});
  };
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    bool fault;
    std::optional<std::uint32_t> chosen;
  };
  for (const bool fli : {false, true}) {
    const Case cases[] = {
        {"in frame 0", {bad, blank}, true, std::nullopt},
        {"after blank frames: frame 0 is chosen", {first(fli), blank, bad, blank}, true, 0},
        {"after the chosen frame", {first(fli), white(fli), bad, blank}, false, 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fli ? "FLI " : "FLC ") + c.name);
      const auto frames = static_cast<std::uint16_t>(c.records.size() - 1);
      const Bytes file = fli ? writer::fli_file({.frames = frames}, c.records)
                             : writer::flc_file({.frames = frames, .width = 8, .height = 4}, c.records);
      const Read r = thumbnail_of(file, fli ? "fault.fli" : "fault.flc");
      EXPECT_EQ(r.reading.status, c.fault ? pictures::STATUS_FAULT : pictures::STATUS_READ);
      EXPECT_EQ(r.error_output, "");
      if (c.fault) expect_one_line(r.reading.error);
      ASSERT_EQ(r.reading.thumbnail.has_value(), c.chosen.has_value());
      if (c.chosen) {
        EXPECT_EQ(r.reading.thumbnail->frame, *c.chosen);
      }
    }
  }
}

TEST(Thumbnail, SizesOutOfRangeAndFilesWithoutFramesAreErrors) {
  const std::string path = fixture::write_temp_file(animation({}), "sizes.flc");
  for (const std::uint32_t side : {0u, exporter::THUMBNAIL_MAX_SIDE + 1}) {
    const base::Result<ThumbnailReading> r = exporter::read_thumbnail(path, side);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "the size must be from 1 to 4096 pixels");
  }
  // Only records readers skip: the search ends after 64 of them.
  const std::vector<Bytes> skipped(200, frame({}, {.magic = fli::PREFIX_TYPE}));
  const std::string none = fixture::write_temp_file(writer::flc_file({.frames = 0}, skipped), "none.flc");
  // No frame is a fault of the file's content, given back as the reading
  // gives its own.
  const base::Result<ThumbnailReading> r = exporter::read_thumbnail(none, 256);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->status, pictures::STATUS_FAULT);
  ASSERT_TRUE(r->error);
  EXPECT_EQ(r->error->kind, base::ErrorKind::Fault);
  EXPECT_EQ(r->error->message(), none + ": the file holds no frame");
  EXPECT_FALSE(r->thumbnail);
}

// The largest picture the FLC decoder takes: its frames are read and the
// chosen one scaled down without a copy of it.
TEST(Thumbnail, ALargestPictureIsScaledDown) {
  const Bytes first = frame(
      {chunk(fli::FLC_COLOR_256, writer::color_payload({{1, {255, 255, 255}}})), chunk(fli::FLI_BLACK, {})});
  // Row 4096, columns 200 to 399 white.
  const Bytes second = frame({chunk(
      fli::FLC_WORD_DELTA,
      writer::word_delta_payload({{{writer::skip_lines(4096)}, {writer::WordPacket{200, -100, {1, 1}}}}}))});
  const Bytes file =
      writer::flc_file({.frames = 2, .width = 8192, .height = 8192}, {first, second, frame({})});
  const Read r = thumbnail_of(file, "large.flc");
  EXPECT_EQ(r.error_output, "");
  ASSERT_TRUE(r.reading.thumbnail);
  const exporter::Thumbnail& t = *r.reading.thumbnail;
  EXPECT_EQ(t.frame, 1u);
  EXPECT_EQ(r.reading.records_decoded, 2u);
  ASSERT_EQ(t.picture.width, 256u);
  ASSERT_EQ(t.picture.height, 256u);
  // Each result pixel covers 32 x 32: row 128 holds the white row, a
  // thirty-second of it; column 6 (192 to 223) holds 24 white pixels of it.
  const auto red = [&](std::size_t x, std::size_t y) { return t.picture.rgb[(y * 256 + x) * 3]; };
  EXPECT_EQ(red(8, 128), 8);   // 255 / 32
  EXPECT_EQ(red(6, 128), 6);   // 255 * 24 / 1024
  EXPECT_EQ(red(12, 128), 4);  // 384 to 399: 16 pixels
  EXPECT_EQ(red(13, 128), 0);
  EXPECT_EQ(red(8, 127), 0);
  EXPECT_EQ(red(8, 129), 0);
}

// The frames of a real file, kept whole, as an independent reading gives them.
class Frames : public pictures::PictureSink {
 public:
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    if (!picture) return true;
    std::vector<std::uint32_t> colours;
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      for (std::uint32_t x = 0; x < picture->width; ++x) {
        colours.push_back(picture->palette[picture->indices[y * picture->stride + x]] & 0xFFFFFFu);
      }
    }
    width = picture->width;
    height = picture->height;
    frames.push_back(colours);
    return frames.size() < 64;
  }
  std::uint32_t width = 0, height = 0;
  std::vector<std::vector<std::uint32_t>> frames;
};

// The area average worked out in doubles, from each result pixel's rectangle
// of the picture.
double reference_channel(const std::vector<std::uint32_t>& colours, std::uint32_t width, std::uint32_t height,
                         std::uint32_t out_width, std::uint32_t out_height, std::uint32_t x, std::uint32_t y,
                         int shift) {
  const double x0 = x * double(width) / out_width, x1 = (x + 1) * double(width) / out_width;
  const double y0 = y * double(height) / out_height, y1 = (y + 1) * double(height) / out_height;
  double sum = 0;
  for (auto j = static_cast<std::uint32_t>(y0); j < height && j < y1; ++j) {
    const double down = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
    for (auto i = static_cast<std::uint32_t>(x0); i < width && i < x1; ++i) {
      const double across = std::min<double>(i + 1, x1) - std::max<double>(i, x0);
      sum += down * across * ((colours[std::size_t{j} * width + i] >> shift) & 0xFF);
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST(Thumbnail, RealFilesGiveTheirFirstFrameNotOneColourAtTheirShape) {
  SKIP_WITHOUT_TESTDATA();
  struct Case {
    const char* file;
    std::uint32_t side;
    ThumbnailSize size;
  };
  const Case cases[] = {
      {"real/a.fli", 256, {256, 192}},     {"real/a.fli", 128, {128, 96}},
      {"flc/2422.flc", 256, {256, 192}},   {"flc/2422.flc", 128, {128, 96}},
      {"flc/hopper.fli", 256, {128, 128}},
  };
  bool any = false;
  for (const Case& c : cases) {
    const std::string path = fixture::testdata_path(c.file);
    if (!std::filesystem::exists(path)) continue;
    any = true;
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.side));
    Frames frames;
    testing::internal::CaptureStderr();
    (void)pictures::read_pictures(path, 1, &frames);
    (void)testing::internal::GetCapturedStderr();
    ASSERT_FALSE(frames.frames.empty());
    std::size_t expected_frame = 0;
    for (std::size_t k = 0; k < frames.frames.size(); ++k) {
      const auto& colours = frames.frames[k];
      if (std::find_if(colours.begin(), colours.end(), [&](std::uint32_t v) { return v != colours[0]; }) !=
          colours.end()) {
        expected_frame = k;
        break;
      }
    }
    const Read r = thumbnail_of(path, c.side);
    EXPECT_EQ(r.reading.status, pictures::STATUS_READ);
    ASSERT_TRUE(r.reading.thumbnail);
    const exporter::Thumbnail& t = *r.reading.thumbnail;
    EXPECT_EQ(t.frame, expected_frame);
    ASSERT_EQ((ThumbnailSize{t.picture.width, t.picture.height}), c.size);
    int worst = 0;
    for (std::uint32_t y = 0; y < t.picture.height; ++y) {
      for (std::uint32_t x = 0; x < t.picture.width; ++x) {
        for (int k = 0; k < 3; ++k) {
          const double want = reference_channel(frames.frames[expected_frame], frames.width, frames.height,
                                                t.picture.width, t.picture.height, x, y, 16 - 8 * k);
          const int got =
              t.picture.rgb[(std::size_t{y} * t.picture.width + x) * 3 + static_cast<std::size_t>(k)];
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - want) * 2)));
        }
      }
    }
    EXPECT_LE(worst, 1) << "largest difference from the reference, in half levels";
  }
  if (!any) GTEST_SKIP() << "the real test files are not there";
}

// Files that claim much: pictures too large, records without end, and the
// malformed files found by fuzzing, each ends in a picture or in a status
// and one line, within the bound.
TEST(Thumbnail, HostileFilesEndWithinTheBound) {
  std::vector<std::string> paths;
  paths.push_back(fixture::write_temp_file(writer::flc_file({.frames = 1, .width = 65535, .height = 65535},
                                                            {frame({chunk(fli::FLI_BLACK, {})}), frame({})}),
                                           "huge.flc"));
  paths.push_back(fixture::write_temp_file(
      writer::flc_file({.frames = 60000, .width = 2, .height = 2}, std::vector<Bytes>(60001, frame({}))),
      "many.flc"));
  paths.push_back(fixture::write_temp_file(
      writer::flc_file(
          {.frames = 3, .width = 4, .height = 4},
          {frame({chunk(fli::FLI_BLACK, {})}, {.chunks = 65535}), frame({}), frame({}), frame({})}),
      "chunks.flc"));
  const std::string fuzz = fixture::testdata_path("fuzz");
  if (std::filesystem::is_directory(fuzz)) {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz))
      paths.push_back(entry.path().string());
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    base::Result<ThumbnailReading> result = exporter::read_thumbnail(path, 256);
    const std::string error_output = testing::internal::GetCapturedStderr();
    if (!result.ok()) {
      EXPECT_EQ(error_output, "");
      EXPECT_NE(result.error().message(), "");
      continue;
    }
    EXPECT_LE(result->records_decoded, exporter::THUMBNAIL_MAX_FRAME_RECORDS);
    EXPECT_EQ(error_output, "");
    if (result->status == pictures::STATUS_FAULT) {
      expect_one_line(result->error);
    } else {
      EXPECT_EQ(result->status, pictures::STATUS_READ);
      EXPECT_EQ(error_output, "");
      EXPECT_TRUE(result->thumbnail);
    }
    if (result->thumbnail) {
      EXPECT_LE(std::max(result->thumbnail->picture.width, result->thumbnail->picture.height), 256u);
      EXPECT_EQ(result->thumbnail->picture.rgb.size(),
                std::size_t{result->thumbnail->picture.width} * result->thumbnail->picture.height * 3);
    }
  }
}

}  // namespace
