// The encoder: the chunks it codes are as small as their kinds allow and of
// even length, each record takes the smallest, the ring record closes the
// loop, and every file it makes shows the pictures it was given however a
// reader finds its chunks.
#include <gtest/gtest.h>

#include <random>

#include "base/picture.h"
#include "chunk_walks.h"
#include "encode/chunk_coder.h"
#include "encode/encoder.h"
#include "encode/plain_reader.h"
#include "encode/simple_coders.h"
#include "test_support.h"

namespace {

using fli::encode::Encoder;
using fli::encode::Palette;
using fli::encode::PictureChunk;
using fli::encode::PictureCoder;
using writer::Bytes;
constexpr std::size_t W = 320, H = 200;

using Pixels = std::vector<std::uint8_t>;

// A picture as the file holds it: indices, and 6-bit palette values.
struct Picture {
  Pixels pixels;
  Palette palette{};
  bool operator==(const Picture&) const = default;
};

// The picture the encoder is given: its 6-bit values as 8-bit colours whose
// two low bits vary, which the encoder drops.
base::PictureCopy for_encoder(const Picture& p) {
  base::PictureCopy copy;
  copy.indices = p.pixels;
  copy.width = static_cast<std::uint32_t>(W);
  copy.height = static_cast<std::uint32_t>(H);
  for (std::size_t i = 0; i < copy.palette.size(); ++i) {
    const auto channel = [&](std::size_t c) {
      return std::uint32_t{p.palette[i * 3 + c]} << 2 | static_cast<std::uint32_t>((i + c) % 4);
    };
    copy.palette[i] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
  }
  return copy;
}

Palette palette_of(int seed) {
  Palette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 13) % 64);
  }
  return palette;
}

Pixels solid(std::uint8_t value) { return Pixels(W * H, value); }

Pixels set_pixel(Pixels pixels, std::size_t x, std::size_t y, std::uint8_t value) {
  pixels[y * W + x] = value;
  return pixels;
}

// Rectangles of random colours over stripes, and a patch of noise: runs of
// every length, literals and repeats side by side.
Pixels busy(std::uint32_t seed) {
  std::mt19937 random(seed);
  Pixels pixels(W * H);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i % W) / 40 + (i / W) / 25);
  for (int r = 0; r < 12; ++r) {
    const std::size_t x0 = random() % W, y0 = random() % H, w = 1 + random() % 200, h = 1 + random() % 60;
    const auto value = static_cast<std::uint8_t>(random());
    for (std::size_t y = y0; y < std::min(H, y0 + h); ++y) {
      for (std::size_t x = x0; x < std::min(W, x0 + w); ++x) pixels[y * W + x] = value;
    }
  }
  const std::size_t nx = random() % 200, ny = random() % 160;
  for (std::size_t y = ny; y < ny + 30; ++y) {
    for (std::size_t x = nx; x < nx + 100; ++x) pixels[y * W + x] = static_cast<std::uint8_t>(random() % 4);
  }
  return pixels;
}

// Runs of exactly the lengths where packets must be split, in fresh values,
// row after row.
Pixels runs_at_the_limits() {
  Pixels pixels(W * H, 0);
  const std::size_t lengths[] = {1, 2, 3, 126, 127, 128, 129, 130, 254, 255, 256, 257, 320};
  std::size_t row = 0;
  for (std::size_t length : lengths) {
    for (std::size_t x = 0; x < W; ++x) {
      pixels[row * W + x] = static_cast<std::uint8_t>(x < length ? 9 : 10 + x % 2);
      pixels[(row + 1) * W + x] = static_cast<std::uint8_t>(x < W - length ? 20 + x % 3 : 30);
    }
    row += 2;
  }
  return pixels;
}

Pixels every_pixel_changed(Pixels pixels) {
  for (std::uint8_t& v : pixels) ++v;
  return pixels;
}

Pixels noise_rows(std::size_t rows, std::uint32_t seed) {
  std::mt19937 random(seed);
  Pixels pixels(W * H, 0);
  for (std::size_t i = 0; i < rows * W; ++i) pixels[i] = static_cast<std::uint8_t>(random());
  return pixels;
}

Bytes encode(const std::vector<Picture>& pictures, std::uint16_t speed = 5) {
  Encoder encoder(speed);
  for (const Picture& p : pictures) {
    if (!encoder.add(for_encoder(p).picture()).fits()) throw std::runtime_error("picture does not fit");
  }
  return encoder.finish();
}

// What the screen should show after each record: each picture, then the
// first again after the ring record (unless the last picture was the ring).
std::vector<fixture::Shown> expected_shown(const std::vector<Picture>& pictures) {
  std::vector<fixture::Shown> shown;
  for (const Picture& p : pictures) shown.push_back({p.pixels, {p.palette.begin(), p.palette.end()}});
  if (pictures.size() < 2 || pictures.back() != pictures.front()) shown.push_back(shown.front());
  return shown;
}

// Every walk shows the expected pictures, and every chunk's size field is
// even and exactly what its decoder reads.
void expect_every_walk_shows(const Bytes& file, const std::vector<fixture::Shown>& expected) {
  for (const auto way :
       {fixture::ChunkWalk::DecoderEnds, fixture::ChunkWalk::ThisPlayer, fixture::ChunkWalk::SizeFields}) {
    SCOPED_TRACE("walk " + std::to_string(static_cast<int>(way)));
    const fixture::Walk walk = fixture::walk_records(file, way);
    EXPECT_EQ(walk.failure, "");
    ASSERT_EQ(walk.shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(walk.shown[i].picture == expected[i].picture) << "picture after record " << i;
      EXPECT_EQ(walk.shown[i].dac, expected[i].dac) << "palette after record " << i;
    }
    for (const fixture::ChunkSeen& chunk : walk.chunks) {
      EXPECT_EQ(chunk.size % 2, 0u) << "record " << chunk.record << " type " << chunk.type;
      EXPECT_EQ(chunk.size, chunk.read_bytes) << "record " << chunk.record << " type " << chunk.type;
    }
  }
  EXPECT_EQ(fli::read_u32(file.data()), file.size()) << "the header's size";
  // And as readers outside this project read it.
  const fixture::PlainReading plain = fixture::read_plainly(file);
  EXPECT_EQ(plain.failure, "");
  EXPECT_EQ(plain.doubtful, std::vector<std::string>{});
  ASSERT_EQ(plain.shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(plain.shown[i] == expected[i]) << "plain reading, record " << i;
  }
}

Picture picture(Pixels pixels, int palette_seed = 0) { return {std::move(pixels), palette_of(palette_seed)}; }

Picture with_palette(Picture p, std::initializer_list<std::pair<std::size_t, std::uint8_t>> values) {
  for (const auto& [index, value] : values) p.palette[index] = value;
  return p;
}

TEST(Encoder, EveryFileShowsItsPicturesHoweverItsChunksAreFound) {
  const Picture a = picture(busy(1)), b = picture(busy(2));
  std::vector<Picture> palette_steps{a};
  // One entry; the first and the last; three with a gap of one; nearly all.
  palette_steps.push_back(with_palette(palette_steps.back(), {{3 * 40, 1}}));
  palette_steps.push_back(with_palette(palette_steps.back(), {{0, 63}, {765, 2}}));
  palette_steps.push_back(with_palette(palette_steps.back(), {{30, 5}, {36, 5}, {42, 5}}));
  Picture inverted = palette_steps.back();
  for (std::size_t i = 3; i < 768; ++i)
    inverted.palette[i] = static_cast<std::uint8_t>(63 - inverted.palette[i]);
  palette_steps.push_back(inverted);

  std::vector<Picture> moving{picture(busy(10))};
  std::mt19937 random(7);
  for (int i = 0; i < 30; ++i) {
    Picture next = moving.back();
    const std::size_t x0 = random() % 300, y0 = random() % 180;
    for (std::size_t y = y0; y < y0 + 20; ++y) {
      for (std::size_t x = x0; x < x0 + 20; ++x)
        next.pixels[y * W + x] = static_cast<std::uint8_t>(random() % 3);
    }
    if (i % 7 == 0) next.palette[random() % 768] = static_cast<std::uint8_t>(random() % 64);
    moving.push_back(next);
  }

  const Pixels flat = solid(4);
  const struct {
    const char* name;
    std::vector<Picture> pictures;
  } cases[] = {
      {"one picture", {a}},
      {"one picture, twice", {a, a}},
      {"unchanged, changed, and back to the first", {a, a, b, a}},
      {"palette changes only", palette_steps},
      {"the last pixel, then the first",
       {picture(flat), picture(set_pixel(flat, W - 1, H - 1, 5)), picture(set_pixel(flat, 0, 0, 5))}},
      {"changes more than 255 pixels apart in a line",
       {picture(flat), picture(set_pixel(set_pixel(flat, 0, 100, 1), W - 1, 100, 2)),
        picture(set_pixel(flat, 300, 50, 3)), picture(set_pixel(set_pixel(flat, 10, 60, 1), 290, 60, 1))}},
      // A band of all 200 lines with an odd sum: no line can be added to turn it.
      {"first and last lines",
       {picture(flat), picture(set_pixel(set_pixel(set_pixel(flat, 0, 0, 1), 5, H - 1, 2), 6, H - 1, 3))}},
      {"runs at the packets' limits", {picture(flat), picture(runs_at_the_limits()), picture(busy(3))}},
      {"noise in a band of lines", {picture(busy(4)), picture(noise_rows(60, 5))}},
      {"black screens", {a, picture(solid(0)), picture(solid(0)), b, picture(solid(0))}},
      {"black first", {picture(solid(0)), a}},
      {"moving squares and palette steps", moving},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_every_walk_shows(encode(c.pictures), expected_shown(c.pictures));
  }
}

TEST(Encoder, EachRecordTakesTheSmallestChunkForItsChange) {
  const Picture a = picture(busy(1));
  const struct {
    const char* name;
    Picture next;
    PictureChunk chunk;
    bool palette;
  } cases[] = {
      {"the same picture", a, PictureChunk::None, false},
      {"a palette entry", with_palette(a, {{9, 0}}), PictureChunk::None, true},
      {"a few pixels", picture(set_pixel(a.pixels, 7, 7, 200)), PictureChunk::LineDelta, false},
      {"every pixel changed", picture(every_pixel_changed(a.pixels)), PictureChunk::ByteRun, false},
      {"a black screen", picture(solid(0)), PictureChunk::Black, false},
      {"a black screen and a palette entry", with_palette(picture(solid(0)), {{0, 1}}), PictureChunk::Black,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Encoder encoder;
    const auto first = encoder.add(for_encoder(a).picture());
    EXPECT_EQ(first.picture, PictureChunk::ByteRun);
    EXPECT_TRUE(first.palette);
    const auto summary = encoder.add(for_encoder(c.next).picture());
    EXPECT_EQ(summary.picture, c.chunk);
    EXPECT_EQ(summary.palette, c.palette);
    const Bytes file = encoder.finish();
    expect_every_walk_shows(file, expected_shown({a, c.next}));
  }
  // The first record always holds the whole palette and a byte-run picture,
  // even of a black screen.
  Encoder encoder;
  const auto first = encoder.add(for_encoder(picture(solid(0))).picture());
  EXPECT_EQ(first.picture, PictureChunk::ByteRun);
  EXPECT_EQ(first.data_bytes, 778u + 1406u);
}

TEST(Encoder, TheLastPictureIsTheRingPictureWhenItEqualsTheFirst) {
  const Picture a = picture(busy(1)), b = picture(busy(2));
  const struct {
    std::vector<Picture> pictures;
    std::uint16_t frames;
    std::size_t records;
  } cases[] = {
      {{a}, 1, 2},        // a ring record of no chunk
      {{a, a}, 1, 2},     // the second is the ring picture
      {{a, b}, 2, 3},     // a ring record is added
      {{a, b, a}, 2, 3},  // the last is the ring picture
      {{a, b, b}, 3, 4}, {{b, a, b, a}, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictures.size());
    Encoder encoder(9);
    for (const Picture& p : c.pictures) encoder.add(for_encoder(p).picture());
    EXPECT_EQ(encoder.frames(), c.frames);
    const Bytes file = encoder.finish();
    EXPECT_EQ(fli::read_u16(file.data() + 4), fli::FLI_MAGIC);
    EXPECT_EQ(fli::read_u16(file.data() + 6), c.frames);
    EXPECT_EQ(fli::read_u16(file.data() + 8), 320);
    EXPECT_EQ(fli::read_u16(file.data() + 10), 200);
    EXPECT_EQ(fli::read_u16(file.data() + 12), 8);  // depth
    EXPECT_EQ(fli::read_u16(file.data() + 14), 0);  // flags
    EXPECT_EQ(fli::read_u16(file.data() + 16), 9);  // speed
    EXPECT_TRUE(std::all_of(file.begin() + 18, file.begin() + 128, [](std::uint8_t v) { return v == 0; }));
    const fixture::Walk walk = fixture::walk_records(file, fixture::ChunkWalk::SizeFields);
    EXPECT_EQ(walk.shown.size(), c.records);
    // Nothing follows the last record.
    std::size_t offset = fli::FLI_HEADER_BYTES;
    for (std::size_t r = 0; r < c.records; ++r) offset += fli::read_u32(file.data() + offset);
    EXPECT_EQ(offset, file.size());
  }
}

TEST(Encoder, APictureWhoseRecordPassesTheLimitIsRefused) {
  Encoder encoder;
  // 150 rows of noise: 324 bytes a row as literals, and the whole palette.
  const auto fits = encoder.add(for_encoder(picture(noise_rows(150, 1))).picture());
  EXPECT_TRUE(fits.fits());
  EXPECT_EQ(fits.picture, PictureChunk::ByteRun);
  EXPECT_GT(fits.data_bytes, 49000u);
  const auto too_large = encoder.add(for_encoder(picture(noise_rows(200, 2), 3)).picture());
  EXPECT_FALSE(too_large.fits());
  EXPECT_GT(too_large.data_bytes, fli::MAX_FRAME_DATA_BYTES);
  EXPECT_EQ(encoder.pictures_added(), 1u);
  // The encoder goes on from the last picture it took.
  EXPECT_EQ(encoder.add(for_encoder(picture(solid(0))).picture()).picture, PictureChunk::Black);
  expect_every_walk_shows(encoder.finish(), expected_shown({picture(noise_rows(150, 1)), picture(solid(0))}));
}

TEST(Encoder, RefusesWhatAFileCannotHold) {
  Encoder encoder;
  base::PictureCopy short_picture = for_encoder(picture(solid(0)));
  short_picture.height = static_cast<std::uint32_t>(H - 1);
  EXPECT_THROW(encoder.add(short_picture.picture()), std::invalid_argument);
  EXPECT_EQ(encoder.pictures_added(), 0u);
  EXPECT_THROW(encoder.finish(), std::logic_error);  // no picture
}

TEST(PictureCoder, KnownPicturesTakeTheirSmallestCoding) {
  PictureCoder coder;
  const Pixels flat = solid(4);
  // Every row: three fills (127, 127, 66) and its packet count.
  EXPECT_EQ(coder.plan_byte_run(flat), 6u + 200 * 7);
  Bytes row = {3, 127, 4, 127, 4, 66, 4};
  Bytes rows;
  for (std::size_t y = 0; y < H; ++y) rows.insert(rows.end(), row.begin(), row.end());
  EXPECT_EQ(coder.byte_run_payload(), rows);

  EXPECT_EQ(coder.plan_line_delta(flat, flat), 0u);
  // One pixel: first line 5, one line; one packet: skip 10, one pixel (a
  // repeat of 1, as short as a literal of 1).
  EXPECT_EQ(coder.plan_line_delta(flat, set_pixel(flat, 10, 5, 7)), 14u);
  EXPECT_EQ(coder.line_delta_payload(), (Bytes{5, 0, 1, 0, 1, 10, 0xFF, 7}));
  // Two lines of one pixel around one unchanged line: 19 bytes; a packet of
  // two pixels in place of one makes it even.
  EXPECT_EQ(coder.plan_line_delta(flat, set_pixel(set_pixel(flat, 10, 5, 7), 20, 7, 7)), 20u);
  // Pixel 300 alone: a packet that skips 255 and paints nothing, then one
  // pixel after a skip of 45 would make 17 bytes; a pixel more makes 18.
  EXPECT_EQ(coder.plan_line_delta(flat, set_pixel(flat, 300, 199, 7)), 18u);
  // 256 equal new pixels: repeats of 128 and 128 (17 bytes); an unchanged
  // line below makes it even.
  Pixels band = flat;
  std::fill_n(band.begin() + 3 * W + 10, 256, 9);
  EXPECT_EQ(coder.plan_line_delta(flat, band), 18u);
  EXPECT_EQ(coder.line_delta_payload(), (Bytes{3, 0, 2, 0, 2, 10, 0x80, 9, 0, 0x80, 9, 0}));
}

// The coders weigh every coding the writer's plain one-pass coders would
// make: never larger, but for the byte that may make a chunk even.
TEST(PictureCoder, NeverLargerThanAPlainCodingButForTheByteThatEvensIt) {
  PictureCoder coder;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const Pixels before = busy(seed), after = seed % 2 ? busy(seed + 100) : busy(seed);
    Pixels changed = before;
    std::mt19937 random(seed);
    for (int i = 0; i < 40; ++i) changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
    const std::size_t brun = coder.plan_byte_run(after);
    EXPECT_EQ(brun % 2, 0u);
    EXPECT_EQ(brun, 6 + coder.byte_run_payload().size());
    EXPECT_LE(brun, 6 + fli::encode::brun_picture(after, W).size() + 1);
    const std::size_t lc = coder.plan_line_delta(before, changed);
    EXPECT_EQ(lc % 2, 0u);
    EXPECT_EQ(lc, 6 + coder.line_delta_payload().size());
    EXPECT_LE(lc, 6 + fli::encode::lc_delta(before, changed).size() + 1);
  }
}

TEST(PaletteChange, CarriesTheChangedEntriesAndOneMoreWhenTheyAreOdd) {
  const Palette before = palette_of(0);
  // Changed entries, and the packets (skip, count) expected.
  const struct {
    std::vector<std::size_t> changed;
    std::vector<std::pair<int, int>> packets;
  } cases[] = {
      {{}, {}},
      {{5, 6}, {{5, 2}}},
      {{5, 7}, {{5, 1}, {1, 1}}},
      // Odd: one more, next to a run (3 bytes)...
      {{5}, {{5, 2}}},
      {{255}, {{254, 2}}},
      {{0, 3, 255}, {{0, 2}, {1, 1}, {251, 1}}},
      // ...or across a gap of one, which saves a packet (1 byte).
      {{5, 7, 9}, {{5, 3}, {1, 1}}},
      {{1, 2, 3, 10, 12}, {{1, 3}, {6, 3}}},
  };
  for (const auto& c : cases) {
    Palette after = before;
    for (std::size_t i : c.changed) after[i * 3 + 1] = static_cast<std::uint8_t>(after[i * 3 + 1] ^ 32);
    const Bytes payload = fli::encode::palette_change_payload(before, after);
    if (c.packets.empty()) {
      EXPECT_TRUE(payload.empty());
      continue;
    }
    std::vector<std::pair<int, int>> packets;
    std::size_t at = 2, entry = 0;
    for (std::size_t p = 0; p < fli::read_u16(payload.data()); ++p) {
      const int skip = payload[at], count = payload[at + 1] == 0 ? 256 : payload[at + 1];
      entry += static_cast<std::size_t>(skip);
      EXPECT_TRUE(std::equal(payload.begin() + static_cast<std::ptrdiff_t>(at + 2),
                             payload.begin() + static_cast<std::ptrdiff_t>(at + 2) + 3 * count,
                             after.begin() + static_cast<std::ptrdiff_t>(entry * 3)));
      entry += static_cast<std::size_t>(count);
      packets.push_back({skip, count});
      at += 2 + 3 * static_cast<std::size_t>(count);
    }
    EXPECT_EQ(at, payload.size());
    EXPECT_EQ(packets, c.packets);
    EXPECT_EQ(payload.size() % 2, 0u);
  }
  // Every entry but one: all 256 in one packet.
  Palette after = before;
  for (std::size_t i = 0; i < 255 * 3; ++i) after[i] = static_cast<std::uint8_t>(after[i] ^ 1);
  EXPECT_EQ(fli::encode::palette_change_payload(before, after), fli::encode::whole_palette_payload(after));
}

// The walks tell a chunk padded to an even length from one that is even by
// its packets: the decoders' own walk stops at the pad byte.
TEST(ChunkWalks, OnlyTheDecodersOwnWalkStumblesOnAPadByte) {
  const Bytes odd_palette = writer::color_payload({{0, {1, 2, 3}}});
  const Bytes file = writer::fli_file(
      {.frames = 1}, {writer::frame({writer::chunk(fli::FLI_COLOR, odd_palette, /*pad=*/true),
                                     writer::chunk(fli::FLI_BLACK, {})})});
  EXPECT_EQ(fixture::walk_records(file, fixture::ChunkWalk::ThisPlayer).failure, "");
  EXPECT_EQ(fixture::walk_records(file, fixture::ChunkWalk::SizeFields).failure, "");
  EXPECT_NE(fixture::walk_records(file, fixture::ChunkWalk::DecoderEnds).failure, "");
}

}  // namespace
