// Sprite sheets: the rectangles of the description cut from the composed
// picture, read with a JSON reader of the tests' own.
#include "export/sheet.h"

#include <gtest/gtest.h>

#include "export/frame_durations.h"
#include "formats/generated_frames.h"
#include "mini_json.h"
#include "png_read.h"

namespace {

using exporter::plan_sheet;

// These choose how the palettes relate, and so whether one palette can serve the whole sheet. The
// last kind leaves each frame its own palette but at most 16 colours, so 11 frames need at most
// 176 entries and one more for transparency.
enum class Colours { SharedPalette, PalettesDiffer, FewColoursPalettesDiffer };

// The exporter works from `kept`, while `pictures` holds the same frames for the comparison
// afterwards. Index n must mean the same frame in both.
struct Frames {
  std::vector<base::PictureCopy> pictures;
  exporter::SheetFrames kept;
};

// One FrameDurations serves all the frames, which pass through it in order.
Frames sheet_frames(std::uint32_t count, std::uint32_t width, std::uint32_t height, Colours colours) {
  Frames frames;
  exporter::FrameDurations durations;
  for (auto& generated : share_test::generated_frames(count, width, height)) {
    if (colours == Colours::SharedPalette) {
      generated.picture.palette = share_test::generated_frames(1, 1, 1)[0].picture.palette;
    }
    if (colours == Colours::FewColoursPalettesDiffer) {
      // The remainder brings every index into 0 to 15; 200 becomes 8, for example.
      for (std::uint8_t& index : generated.picture.indices) index = static_cast<std::uint8_t>(index % 16);
    }
    // The picture is handed over before the next line moves it away.
    frames.kept.add(generated.picture.picture(), durations.next_ms(generated.delay));
    frames.pictures.push_back(std::move(generated.picture));
  }
  return frames;
}

// A pixel of the PNG as libpng reads it: 0xAARRGGBB.
std::uint32_t png_colour(const Png& png, std::uint32_t x, std::uint32_t y) {
  if (png.color_type == 3) {
    const std::uint8_t index = png.pixels[static_cast<std::size_t>(y) * png.width + x];
    // A PNG may list fewer alphas than palette entries, and the entries past the end of the list
    // are opaque.
    const std::uint32_t alpha = index < png.alphas.size() ? png.alphas[index] : 0xFF;
    const std::uint8_t* rgb = &png.palette[std::size_t{index} * 3];
    return (alpha << 24) | (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
  }
  // RGBA pixels are stored red, green, blue, alpha, so the fourth byte goes to the top.
  const std::uint8_t* p = &png.pixels[(static_cast<std::size_t>(y) * png.width + x) * 4];
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Each case goes the way of an export: plan the layout, choose the colours, write the PNG, then
// describe it. The description comes last because it states the PNG's length. Both results are
// then read back, and the rectangles are taken from the description, not from the layout.
TEST(Sheet, RectanglesOfTheDescriptionCutTheFramesFromThePicture) {
  struct Case {
    std::uint32_t frames, width, height, scale;
    // When empty, the plan picks the squarest count. A count above the number of frames comes down
    // to it: 50 columns for 8 frames become 8.
    std::optional<std::uint32_t> columns;
    Colours colours;
    std::uint32_t expected_columns;
    bool expected_indexed;
  };
  // Frames 160 wide show about 180 colours: two palettes of them are more
  // than 256.
  const Case cases[] = {{10, 12, 7, 1, {}, Colours::SharedPalette, 4, true},
                        {9, 160, 9, 2, {}, Colours::PalettesDiffer, 3, false},
                        {7, 12, 7, 1, 2, Colours::SharedPalette, 2, true},
                        {8, 160, 5, 1, 50, Colours::PalettesDiffer, 8, false},
                        {9, 12, 7, 1, 2, Colours::PalettesDiffer, 2, true},
                        {11, 12, 7, 3, {}, Colours::FewColoursPalettesDiffer, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, scale " << c.scale);
    const Frames frames = sheet_frames(c.frames, c.width, c.height, c.colours);
    const auto layout = plan_sheet(c.frames, c.width, c.height, c.columns, c.scale);
    ASSERT_TRUE(layout) << layout.error().message();
    EXPECT_EQ(layout->columns, c.expected_columns);
    // 10 frames in 4 columns take 3 rows, so 12 cells, 2 of them empty. Empty cells call for a
    // transparent colour, which takes up a palette entry.
    const std::uint32_t cells = layout->columns * layout->rows;
    const exporter::SheetColours colours =
        exporter::choose_sheet_colours(frames.kept.palettes(), frames.kept.used(), cells > c.frames);
    std::vector<std::uint8_t> bytes;
    const auto written = exporter::write_sheet_png(frames.kept, *layout, colours, [&](auto piece) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      return base::Status{};
    });
    ASSERT_TRUE(written) << written.error().message();
    // The length returned must be the sum of the pieces sent, since the description repeats it as
    // imageBytes.
    EXPECT_EQ(*written, bytes.size());
    const Png png = read_png_bytes(bytes);
    ASSERT_TRUE(png.read);
    // 3 is a picture with a palette, 6 is RGBA.
    EXPECT_EQ(png.color_type, c.expected_indexed ? 3 : 6);
    // Even a sheet of few colours is not packed into fewer bits, and png_colour relies on one byte
    // for each index.
    EXPECT_EQ(png.bit_depth, 8);

    // The quotes in the name must be escaped in the JSON for the reader to give them back
    // unchanged.
    const std::string described = exporter::sheet_json(
        frames.kept, *layout, {"a \"b\".fli", "a.png", "flitool", "0.2.0"}, colours, *written);
    const share_test::Json json = share_test::JsonReader(described).document();
    const auto& meta = json["meta"];
    EXPECT_EQ(meta["app"].text, "flitool");
    EXPECT_EQ(meta["version"].text, "0.2.0");
    EXPECT_EQ(meta["image"].text, "a.png");
    EXPECT_EQ(meta["imageBytes"].as_int(), static_cast<int>(bytes.size()));
    EXPECT_EQ(meta["format"].text, c.expected_indexed ? "I8" : "RGBA8888");
    // The scale is written as a string, not a number.
    EXPECT_EQ(meta["scale"].text, std::to_string(c.scale));
    EXPECT_EQ(meta["frameTags"].kind, share_test::Json::Array);
    EXPECT_TRUE(meta["frameTags"].items.empty());
    // The palette of the description is the PNG's, entry by entry; the
    // transparent entry is the one the PNG makes so.
    if (c.expected_indexed) {
      const auto& palette = meta["palette"].items;
      // The PNG's palette is flat, three bytes an entry. Equal lengths keep the index below within
      // it.
      ASSERT_EQ(palette.size() * 3, png.palette.size());
      for (std::size_t entry = 0; entry < palette.size(); ++entry) {
        ASSERT_EQ(palette[entry].items.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_EQ(palette[entry].items[k].as_int(), png.palette[entry * 3 + k]) << entry;
        }
      }
      if (cells > c.frames) {
        const auto transparent = static_cast<std::size_t>(meta["transparentIndex"].as_int());
        // The alpha list ends at the transparent entry. If that is entry 10, there are 11 alphas:
        // ten of 0xFF, then a 0.
        ASSERT_EQ(png.alphas.size(), transparent + 1);
        EXPECT_EQ(png.alphas[transparent], 0);
        for (std::size_t entry = 0; entry < transparent; ++entry) EXPECT_EQ(png.alphas[entry], 0xFF);
      } else {
        EXPECT_TRUE(png.alphas.empty());
        // The member must be absent, not merely zero, because 0 is a valid entry.
        EXPECT_EQ(meta.members.count("transparentIndex"), 0u);
      }
    } else {
      EXPECT_EQ(meta.members.count("palette"), 0u);
    }
    const std::uint32_t width = static_cast<std::uint32_t>(meta["size"]["w"].as_int());
    const std::uint32_t height = static_cast<std::uint32_t>(meta["size"]["h"].as_int());
    ASSERT_EQ(width, png.width);
    ASSERT_EQ(height, png.height);
    EXPECT_EQ(width, c.expected_columns * c.width * c.scale);
    // The division rounds up to whole rows: 10 frames in 4 columns give (10 + 3) / 4 = 3 rows, 21
    // pixels of 7 each.
    EXPECT_EQ(height, (c.frames + c.expected_columns - 1) / c.expected_columns * c.height * c.scale);

    const auto& listed = json["frames"].items;
    ASSERT_EQ(listed.size(), c.frames);
    for (std::uint32_t n = 0; n < c.frames; ++n) {
      const auto& entry = listed[n];
      EXPECT_EQ(entry["filename"].text, "a \"b\".fli " + std::to_string(n));
      EXPECT_FALSE(entry["rotated"].boolean);
      EXPECT_FALSE(entry["trimmed"].boolean);
      EXPECT_EQ(entry["duration"].as_int(), frames.kept.duration_ms(n));
      const auto& r = entry["frame"];
      const auto x0 = static_cast<std::uint32_t>(r["x"].as_int()),
                 y0 = static_cast<std::uint32_t>(r["y"].as_int());
      const auto w = static_cast<std::uint32_t>(r["w"].as_int()),
                 h = static_cast<std::uint32_t>(r["h"].as_int());
      ASSERT_EQ(w, c.width * c.scale);
      ASSERT_EQ(h, c.height * c.scale);
      // The rectangle must lie inside the sheet before its pixels are read, because png_colour
      // does not check its coordinates.
      ASSERT_LE(x0 + w, width);
      ASSERT_LE(y0 + h, height);
      // Frames are not trimmed, so each sprite starts at the origin and fills its whole source
      // size.
      EXPECT_EQ(entry["spriteSourceSize"]["x"].as_int(), 0);
      EXPECT_EQ(entry["spriteSourceSize"]["w"].as_int(), static_cast<int>(w));
      EXPECT_EQ(entry["sourceSize"]["h"].as_int(), static_cast<int>(h));
      bool same = true;
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // Each source pixel becomes a square of `scale` pixels: at scale 3, x of 0 to 2 reads
          // source column 0 and 3 to 5 column 1. The alpha is compared too, so a frame pixel that
          // came out transparent would fail.
          same = same && png_colour(png, x0 + x, y0 + y) ==
                             (0xFF000000u | frames.pictures[n].picture().colour(x / c.scale, y / c.scale));
        }
      }
      EXPECT_TRUE(same) << "frame " << n;
    }
    // Cells past the last frame show nothing.
    bool clear = true;
    // The description lists only real frames, so the empty cells are found through the layout.
    // Their alpha must be 0, whatever their colour.
    for (std::uint32_t n = c.frames; n < cells; ++n) {
      for (std::uint32_t y = 0; y < layout->cell_height; ++y) {
        for (std::uint32_t x = 0; x < layout->cell_width; ++x) {
          clear = clear && png_colour(png, layout->x_of(n) + x, layout->y_of(n) + y) >> 24 == 0;
        }
      }
    }
    EXPECT_TRUE(clear);
  }
}

// A sink that fails (a full disk) ends the writing with its own error, at
// the first piece or at the last, which the end of the file sends.
TEST(Sheet, AFailingSinkEndsTheWritingWithItsError) {
  // Noise, which deflate cannot shrink: the PNG takes many pieces.
  exporter::SheetFrames kept;
  base::PictureCopy noise = share_test::generated_frames(1, 160, 100)[0].picture;
  // A fixed seed gives the same noise on each run. The product wraps at 32 bits, which is defined
  // for unsigned numbers.
  std::uint32_t seed = 1;
  for (int n = 0; n < 10; ++n) {
    for (std::uint8_t& index : noise.indices) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is taken because the low bits of such a generator repeat after short periods.
      index = static_cast<std::uint8_t>(seed >> 24);
    }
    kept.add(noise.picture(), 10);
  }
  const auto layout = plan_sheet(10, 160, 100, {}, 1);
  ASSERT_TRUE(layout);
  // Ten frames in four columns leave 2 of 12 cells empty, hence `true`.
  const exporter::SheetColours colours = exporter::choose_sheet_colours(kept.palettes(), kept.used(), true);
  // A first run with a sink that takes everything counts the pieces, so that the loop below can
  // fail at exactly the last one.
  int all_pieces = 0;
  ASSERT_TRUE(exporter::write_sheet_png(kept, *layout, colours, [&](auto) {
    ++all_pieces;
    return base::Status{};
  }));
  // With a single piece, the first and the last failure would be the same case.
  ASSERT_GT(all_pieces, 1);
  for (const int pieces_taken : {0, all_pieces - 1}) {
    int pieces = 0;
    const auto written = exporter::write_sheet_png(kept, *layout, colours, [&](auto) {
      // The count goes up on the refused call too. With 0 pieces taken, the first call fails and
      // leaves it at 1.
      return pieces++ < pieces_taken ? base::Status{} : base::fail("sheet.png", "No space left on device");
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "sheet.png: No space left on device");
    // One call more than the pieces taken means the writer did not call the sink again after the
    // failure.
    EXPECT_EQ(pieces, pieces_taken + 1);
  }
}

// Which colours a sheet takes, from the palettes and the entries each shows.
TEST(Sheet, ColoursAreIndexedWheneverTheyFitInOnePalette) {
  // Entry i holds colour base + i, so overlaps are easy to work out: ramp(0) and ramp(1000) share
  // no colour, while ramp(5) repeats those of ramp(0) from 5 on.
  const auto ramp = [](std::uint32_t base) {
    base::Palette palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = 0xFF000000u | ((base + i) & 0xFFFFFF);
    return palette;
  };
  // Both ends of a range are included, so {0, 9} and {11, 20} leave entry 10 as the first not
  // shown.
  const auto shows = [](std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    std::array<bool, 256> used{};
    for (const auto& [first, last] : ranges) {
      for (std::uint32_t i = first; i <= last; ++i) used[i] = true;
    }
    return used;
  };
  base::Palette differs_unshown = ramp(0);
  // Entry 200 is outside what either palette shows in the case that uses this, so the difference
  // must not matter.
  differs_unshown[200] = 0xFF123456;
  base::Palette duplicates = ramp(0);
  // The 256 shown entries now hold only 255 colours, which leaves one entry free after merging.
  duplicates[255] = duplicates[0];

  struct Case {
    const char* what;
    std::vector<base::Palette> palettes;
    std::vector<std::array<bool, 256>> used;
    bool empty_cells;
    bool indexed;
    // The size expected of the sheet's palette, not looked at when the sheet is not indexed.
    std::size_t entries;
    std::optional<std::uint8_t> transparent;
    // Where palette 1's entry 5 lands, when there is one.
    std::optional<std::uint8_t> second_entry_5;
  };
  // Merged colours take entries in order of first appearance. With ramp(0) and ramp(1000) showing
  // ten each, the second palette's go to 10 to 19, so its entry 5 lands at 15 and transparency at
  // 20. With ramp(5), colours 5 to 9 are already there and 10 to 14 are added, so its entry 5,
  // colour 10, lands at 10 and the total is 15.
  const Case cases[] = {
      {"one palette keeps its entries; the first unshown is transparent",
       {ramp(0)},
       {shows({{0, 9}, {11, 20}})},
       true,
       true,
       256,
       10,
       {}},
      {"palettes differing only where not shown keep their entries",
       {ramp(0), differs_unshown},
       {shows({{0, 99}}), shows({{0, 150}})},
       false,
       true,
       256,
       {},
       5},
      {"palettes that disagree merge their shown colours, in order",
       {ramp(0), ramp(1000)},
       {shows({{0, 9}}), shows({{0, 9}})},
       true,
       true,
       21,
       20,
       15},
      {"a shared colour is one entry",
       {ramp(0), ramp(5)},
       {shows({{0, 9}}), shows({{0, 9}})},
       false,
       true,
       15,
       {},
       10},
      {"all 256 entries shown, no cell empty", {ramp(0)}, {shows({{0, 255}})}, false, true, 256, {}, {}},
      {"all 256 entries shown and empty cells: no room for transparency",
       {ramp(0)},
       {shows({{0, 255}})},
       true,
       false,
       0,
       {},
       {}},
      {"all 256 entries shown, 255 colours: merged, with room for transparency",
       {duplicates},
       {shows({{0, 255}})},
       true,
       true,
       256,
       255,
       {}},
      {"more than 256 colours",
       {ramp(0), ramp(1000)},
       {shows({{0, 199}}), shows({{0, 99}})},
       false,
       false,
       0,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const exporter::SheetColours colours = exporter::choose_sheet_colours(c.palettes, c.used, c.empty_cells);
    ASSERT_EQ(colours.indexed, c.indexed);
    if (!c.indexed) continue;
    EXPECT_EQ(colours.palette.size(), c.entries);
    EXPECT_EQ(colours.transparent, c.transparent);
    ASSERT_EQ(colours.entries.size(), c.palettes.size());
    // Every shown entry keeps its colour.
    for (std::size_t id = 0; id < c.palettes.size(); ++id) {
      for (std::size_t entry = 0; entry < 256; ++entry) {
        // An entry that no pixel shows may map anywhere, so it is not checked.
        if (!c.used[id][entry]) continue;
        const std::uint8_t at = colours.entries[id][entry];
        // The sheet's palette holds colours without alpha, so the source's top byte is masked off.
        EXPECT_EQ(colours.palette[at], c.palettes[id][entry] & 0xFFFFFF) << id << " " << entry;
        // A shown colour on the transparent entry would vanish from the sheet. When there is no
        // transparent entry the optional is empty and equals no index.
        EXPECT_NE(std::optional<std::uint8_t>(at), colours.transparent);
      }
    }
    if (c.second_entry_5) {
      EXPECT_EQ(colours.entries[1][5], *c.second_entry_5);
    }
  }
}

// The message suggests a change of columns first and a smaller scale only when no column count
// fits. The suggested sizes must themselves be within the limit.
TEST(Sheet, ASheetOverTheLargestSideIsRefusedWithWhatFits) {
  struct Case {
    std::uint32_t frames, width, height, scale;
    std::optional<std::uint32_t> columns;
    const char* message;
  };
  // In the first case 17 columns would fit too, at 16320x13800, but 16 is nearer a square. In the
  // third, 17 columns and 27 rows of 960x600 are the most that fit, 459 cells for 1000 frames; at
  // scale 2, 25 columns and 40 rows hold exactly 1000. In the last, 25 columns and 34 rows hold
  // only 850, and the scale is already 1.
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
  // 64 frames make 8 columns and 8 rows, so the sheet is 8 * 256 by 8 * 1024.
  EXPECT_EQ(largest->width, 2048u);
  EXPECT_EQ(largest->height, 8192u);
  const auto edge = plan_sheet(16, 4096, 4096, {}, 1);
  ASSERT_TRUE(edge);
  // Four columns of 4096 come to exactly 16384, so the limit itself is allowed.
  EXPECT_EQ(edge->width, 16384u);
}

}  // namespace
