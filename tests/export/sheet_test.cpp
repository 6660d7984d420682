// Sprite sheets: the rectangles of the description cut from the composed
// picture, read with a JSON reader of the tests' own.
#include "export/sheet.h"

#include <gtest/gtest.h>

#include "export/frame_durations.h"
#include "formats/generated_frames.h"
#include "mini_json.h"

namespace {

using exporter::plan_sheet;

std::vector<exporter::SheetFrame> sheet_frames(std::uint32_t count, std::uint32_t width, std::uint32_t height,
                                               bool shared_palette) {
  std::vector<exporter::SheetFrame> frames;
  exporter::FrameDurations durations;
  for (auto& generated : share_test::generated_frames(count, width, height)) {
    if (shared_palette) generated.picture.palette = share_test::generated_frames(1, 1, 1)[0].picture.palette;
    const std::int64_t duration_ms = durations.next_ms(generated.delay);
    frames.push_back({std::move(generated.picture), duration_ms});
  }
  return frames;
}

std::uint32_t sheet_colour(const exporter::Sheet& sheet, std::uint32_t x, std::uint32_t y) {
  if (sheet.indexed) return sheet.picture.picture().colour(x, y);
  const std::uint8_t* p = &sheet.rgba[(static_cast<std::size_t>(y) * sheet.layout.width + x) * 4];
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

TEST(Sheet, RectanglesOfTheDescriptionCutTheFramesFromThePicture) {
  struct Case {
    std::uint32_t frames, scale;
    std::optional<std::uint32_t> columns;
    bool shared_palette;
    std::uint32_t expected_columns;
  };
  for (const Case& c : {Case{10, 1, {}, true, 4}, Case{9, 2, {}, false, 3}, Case{7, 1, 2, true, 2},
                        Case{8, 1, 50, false, 8}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, scale " << c.scale);
    const auto frames = sheet_frames(c.frames, 12, 7, c.shared_palette);
    const auto layout = plan_sheet(c.frames, 12, 7, c.columns, c.scale);
    ASSERT_TRUE(layout) << layout.error().message();
    EXPECT_EQ(layout->columns, c.expected_columns);
    const exporter::Sheet sheet = exporter::compose_sheet(frames, *layout);
    EXPECT_EQ(sheet.indexed, c.shared_palette);

    const std::string described = exporter::sheet_json(
        frames, *layout, {"a \"b\".fli", "a.png", "flitool", "0.2.0"}, sheet.indexed, 4321);
    const share_test::Json json = share_test::JsonReader(described).document();
    const auto& meta = json["meta"];
    EXPECT_EQ(meta["app"].text, "flitool");
    EXPECT_EQ(meta["version"].text, "0.2.0");
    EXPECT_EQ(meta["image"].text, "a.png");
    EXPECT_EQ(meta["imageBytes"].as_int(), 4321);
    EXPECT_EQ(meta["format"].text, c.shared_palette ? "I8" : "RGBA8888");
    EXPECT_EQ(meta["scale"].text, "1");
    EXPECT_EQ(meta["frameTags"].kind, share_test::Json::Array);
    EXPECT_TRUE(meta["frameTags"].items.empty());
    const std::uint32_t width = static_cast<std::uint32_t>(meta["size"]["w"].as_int());
    const std::uint32_t height = static_cast<std::uint32_t>(meta["size"]["h"].as_int());
    ASSERT_EQ(width, sheet.layout.width);
    ASSERT_EQ(height, sheet.layout.height);
    EXPECT_EQ(width, c.expected_columns * 12 * c.scale);
    EXPECT_EQ(height, (c.frames + c.expected_columns - 1) / c.expected_columns * 7 * c.scale);

    const auto& listed = json["frames"].items;
    ASSERT_EQ(listed.size(), c.frames);
    for (std::uint32_t n = 0; n < c.frames; ++n) {
      const auto& entry = listed[n];
      EXPECT_EQ(entry["filename"].text, "a \"b\".fli " + std::to_string(n));
      EXPECT_FALSE(entry["rotated"].boolean);
      EXPECT_FALSE(entry["trimmed"].boolean);
      EXPECT_EQ(entry["duration"].as_int(), frames[n].duration_ms);
      const auto& r = entry["frame"];
      const auto x0 = static_cast<std::uint32_t>(r["x"].as_int()),
                 y0 = static_cast<std::uint32_t>(r["y"].as_int());
      const auto w = static_cast<std::uint32_t>(r["w"].as_int()),
                 h = static_cast<std::uint32_t>(r["h"].as_int());
      ASSERT_EQ(w, 12 * c.scale);
      ASSERT_EQ(h, 7 * c.scale);
      ASSERT_LE(x0 + w, width);
      ASSERT_LE(y0 + h, height);
      EXPECT_EQ(entry["spriteSourceSize"]["x"].as_int(), 0);
      EXPECT_EQ(entry["spriteSourceSize"]["w"].as_int(), static_cast<int>(w));
      EXPECT_EQ(entry["sourceSize"]["h"].as_int(), static_cast<int>(h));
      bool same = true;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          same = same && sheet_colour(sheet, x0 + x, y0 + y) ==
                             frames[n].picture.picture().colour(x / c.scale, y / c.scale);
        }
      }
      EXPECT_TRUE(same) << "frame " << n;
    }
  }
}

TEST(Sheet, ASheetOverTheLargestSideIsRefusedWithWhatFits) {
  struct Case {
    std::uint32_t frames, width, height, scale;
    std::optional<std::uint32_t> columns;
    const char* message;
  };
  const Case cases[] = {
      // a.fli at scale 3: 16 columns is the squarest that fits.
      {384,
       320,
       200,
       3,
       {},
       "the sheet would be 19200x12000 pixels (384 frames of 960x600 in 20 columns), over 16384 on a side; "
       "--columns 16 fits (15360x14400)"},
      {100, 320, 200, 3, 1,
       "the sheet would be 960x60000 pixels (100 frames of 960x600 in 1 column), over 16384 on a side; "
       "--columns 8 fits (7680x7800)"},
      // No column count fits at scale 3; at scale 2, 25 columns do.
      {1000,
       320,
       200,
       3,
       {},
       "the sheet would be 30720x19200 pixels (1000 frames of 960x600 in 32 columns), over 16384 on a side; "
       "--scale 2 --columns 25 fits (16000x16000)"},
      {1000,
       640,
       480,
       1,
       {},
       "the sheet would be 20480x15360 pixels (1000 frames of 640x480 in 32 columns), over 16384 on a side; "
       "no --columns or --scale fits"},
  };
  for (const Case& c : cases) {
    const auto layout = plan_sheet(c.frames, c.width, c.height, c.columns, c.scale);
    ASSERT_FALSE(layout) << c.message;
    EXPECT_EQ(layout.error().what, c.message);
  }
  // Exactly the largest side is taken.
  const auto largest = plan_sheet(64, 256, 1024, {}, 1);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->width, 2048u);
  EXPECT_EQ(largest->height, 8192u);
  const auto edge = plan_sheet(16, 4096, 4096, {}, 1);
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->width, 16384u);
}

}  // namespace
