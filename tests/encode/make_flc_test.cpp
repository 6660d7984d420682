// make's FLC files and its replacements of an original (--like): pictures
// of any size that the plain reading and the FLC decoder both show as they
// went in, the new header's fields, and files made in place of others that
// keep what a game reads of them besides the pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "encode/flc_encoder.h"
#include "encode/make.h"
#include "encode/make_fixtures.h"
#include "encode/plain_reader.h"
#include "encode/shared_palette.h"
#include "encode/simple_coders.h"
#include "export/frames.h"
#include "export/run_export.h"
#include "fli/records.h"
#include "formats/png/png_reader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fixture::Shown;
using fli::encode::make_file;
using fli::encode::MakeOptions;
using writer::Bytes;

template <typename T>
std::string error_of(const base::Result<T>& result) {
  return result ? "" : result.error().message();
}

// A picture of the sequence and its 8-bit palette.
struct Frame {
  Bytes picture;
  Bytes palette;
};

std::string write_frames(const std::string& name, std::uint32_t width, std::uint32_t height,
                         const std::vector<Frame>& frames) {
  const std::string dir = fixture::fresh_dir(name);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/%04zu.png", i);
    fixture::write_indexed_png(dir + file, width, height, frames[i].picture, frames[i].palette);
  }
  return dir;
}

Bytes grey_palette(int shift) {
  Bytes palette;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) palette.push_back(static_cast<std::uint8_t>((i * (c + 1) + shift) & 0xFF));
  }
  return palette;
}

// Moving shapes, a frame of scattered noise, a black frame, a palette change
// and a change of the last column alone.
std::vector<Frame> sequence(std::uint32_t w, std::uint32_t h) {
  std::mt19937 random(7);
  std::vector<Frame> frames;
  const auto shapes = [&](std::uint32_t t) {
    Bytes picture(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t v = static_cast<std::uint8_t>(1 + (x / 8 + y / 8) % 3);
        const auto dx = static_cast<int>(x) - static_cast<int>((w / 4 + t * 9) % w);
        const auto dy = static_cast<int>(y) - static_cast<int>((h / 3 + t * 5) % h);
        if (dx * dx + dy * dy < static_cast<int>(w * h / 40)) v = static_cast<std::uint8_t>(200 + t);
        if (x >= (t * 13) % w && x < (t * 13) % w + w / 5 && y > h / 2 && y < h / 2 + h / 6) v = 77;
        picture[std::size_t{y} * w + x] = v;
      }
    }
    return picture;
  };
  for (std::uint32_t t = 0; t < 4; ++t) frames.push_back({shapes(t), grey_palette(0)});
  Bytes noise = frames.back().picture;
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random());
  frames.push_back({noise, grey_palette(0)});
  frames.push_back({Bytes(std::size_t{w} * h, 0), grey_palette(0)});
  frames.push_back({shapes(5), grey_palette(0)});
  Bytes recoloured = grey_palette(0);
  for (const std::size_t e : {3u, 4u, 5u, 77u, 255u}) recoloured[e * 3] ^= 0x55;
  frames.push_back({shapes(5), recoloured});
  Bytes last_column = shapes(5);
  for (std::uint32_t y = 0; y < h; y += 3) last_column[std::size_t{y} * w + w - 1] = 9;
  frames.push_back({last_column, recoloured});
  return frames;
}

std::vector<Shown> shown_of(const std::vector<Frame>& frames, bool ring) {
  std::vector<Shown> shown;
  for (const Frame& f : frames) shown.push_back({f.picture, f.palette});
  if (ring) shown.push_back(shown.front());
  return shown;
}

TEST(MakeFlc, SequencesOfAnySizeReadBackExactInBothReaders) {
  const struct { std::uint32_t width, height; } sizes[] = {{640, 480}, {161, 97}, {320, 200}, {1, 5}, {3, 1}};
  for (const auto& size : sizes) {
    const std::uint32_t w = size.width, h = size.height;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<Frame> frames = sequence(w, h);
    const std::string dir = write_frames("flc-sequence", w, h, frames);
    const std::string out = fixture::write_temp_file({}, "sequence.flc");
    const base::Result<fli::encode::MadeFile> made = make_file(out, {dir});
    ASSERT_EQ(error_of(made), "");
    EXPECT_EQ(made->frames, frames.size());
    const Bytes file = fixture::read_file(out);
    fixture::expect_flc_readers_see(file, shown_of(frames, true));

    // The new header: every field the format names, every other byte 0.
    Bytes header(128, 0);
    const auto put16 = [&](std::size_t at, std::uint32_t v) {
      header[at] = static_cast<std::uint8_t>(v), header[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, static_cast<std::uint32_t>(file.size()));
    put16(2, static_cast<std::uint32_t>(file.size() >> 16));
    put16(4, 0xAF12);
    put16(6, static_cast<std::uint32_t>(frames.size()));
    put16(8, w);
    put16(10, h);
    put16(12, 8);
    put16(14, 3);
    put16(16, 71);
    const bool vga = w == 320 && h == 200;
    put16(38, vga ? 6 : 1);
    put16(40, vga ? 5 : 1);
    const std::uint32_t second = 128 + fli::read_u32(file.data() + 128);
    put16(80, 128);
    put16(84, second);
    put16(86, second >> 16);
    for (std::size_t at = 0; at < 128; ++at) EXPECT_EQ(file[at], header[at]) << "header byte " << at;
  }
}

// The chunks each frame takes, on a picture large enough that each kind
// is the smallest somewhere.
TEST(MakeFlc, EachFrameTakesTheSmallestChunkThatIsExact) {
  const std::uint32_t w = 640, h = 480;
  const std::vector<Frame> frames = sequence(w, h);
  fli::encode::FlcEncoder encoder(w, h);
  base::Palette palette{};
  for (const Frame& f : frames) {
    for (std::size_t e = 0; e < 256; ++e)
      palette[e] = 0xFF000000u | std::uint32_t{f.palette[e * 3]} << 16 |
                   std::uint32_t{f.palette[e * 3 + 1]} << 8 | f.palette[e * 3 + 2];
    encoder.add({f.picture.data(), w, h, w, palette.data()});
  }
  // Shapes in a byte-run picture, then word deltas; noise copied whole; a
  // black frame; a palette change alone; the last column by its opcodes.
  EXPECT_EQ(encoder.picture_chunks(), (std::vector<std::uint16_t>{15, 7, 7, 7, 16, 13, 15, 0, 7}));
}

// A byte-run row counts its packets in one byte: a row that needs more
// packets is coded in literals, and one too wide even for those is left to
// the copy chunk.
TEST(MakeFlc, WideRowsKeepTheirPacketCountsExact) {
  for (const std::uint32_t w : {std::uint32_t{3001}, std::uint32_t{40001}}) {
    SCOPED_TRACE(w);
    const std::uint32_t h = 3;
    Bytes stripes(std::size_t{w} * h);
    for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<std::uint8_t>((i / 2) % 5);
    const std::vector<Frame> frames{{stripes, grey_palette(1)}};
    const std::string out = fixture::write_temp_file({}, "wide.flc");
    ASSERT_EQ(error_of(make_file(out, {write_frames("wide", w, h, frames)})), "");
    fixture::expect_flc_readers_see(fixture::read_file(out), shown_of(frames, true));
  }
}

// What the plain reading doubts in FLC, so that a clean reading means
// something: a colour packet of count 0, a chunk of odd length, a chunk
// whose size passes its packets.
TEST(MakeFlc, ThePlainReadingDoubtsWhatReadersTakeDifferently) {
  using namespace fli::writer;
  FlcHeader header;
  header.width = 2;
  header.height = 1;
  header.frames = 1;
  const Bytes whole = color_payload({{0, Bytes(768, 9)}});
  const Bytes file =
      flc_file(header, {frame({chunk(fli::FLC_COLOR_256, whole), chunk(fli::FLI_BRUN, {1, 2, 5}),
                               chunk_with_size(10, fli::FLI_COPY, {1, 2, 0, 0})})});
  const fixture::PlainReading plain = fixture::read_plainly(file);
  EXPECT_EQ(plain.failure, "");
  EXPECT_EQ(plain.doubtful,
            (std::vector<std::string>{"record 0, chunk 0: a colour packet of count 0",
                                      "record 0, chunk 1: a chunk of odd length 9",
                                      "record 0, chunk 2: a chunk of 10 bytes whose packets end after 8"}));
}

TEST(MakeFlc, RefusalsAreOneLineAndWriteNothing) {
  const std::string dir = fixture::fresh_dir("flc-refusals");
  fixture::write_indexed_png(dir + "/a.png", 320, 200, Bytes(320 * 200, 1), grey_palette(0));
  fixture::write_indexed_png(dir + "/b.png", 640, 480, Bytes(640 * 480, 1), grey_palette(0));
  fixture::write_indexed_png(dir + "/wide.png", 65536, 1, Bytes(65536, 1), grey_palette(0));
  // One row more than 64 Mi pixels hold at 65535 across.
  fixture::write_indexed_png(dir + "/large.png", 65535, 1025, Bytes(65535 * 1025, 0), grey_palette(0));
  fixture::write_temp_file({1, 2, 3, 4, 5, 6, 7, 8}, "not-flic.flc");
  const std::string not_flic = fixture::write_temp_file(Bytes{0, 0, 0, 0, 0x12, 0xAF, 1}, "cut.flc");
  Bytes other(128, 0);
  other[4] = 0x34, other[5] = 0x12;
  const std::string neither = fixture::write_temp_file(other, "neither.flc");
  const std::string out = dir + "/out.flc";
  const struct {
    std::vector<std::string> inputs;
    std::string like;
    std::string error;
  } cases[] = {
      {{dir + "/a.png", dir + "/b.png"}, "", dir + "/b.png: 640x480, but the first picture is 320x200"},
      {{dir + "/wide.png"},
       "",
       dir + "/wide.png: 65536x1 is past FLC's pictures of 1 to 65535 pixels a side and at most 67108864 "
             "pixels"},
      {{dir + "/large.png"},
       "",
       dir + "/large.png: 65535x1025 is past FLC's pictures of 1 to 65535 pixels a side and at most 67108864 "
             "pixels"},
      {{dir + "/a.png"}, neither, neither + ": not an FLI or FLC file"},
      {{dir + "/a.png"}, not_flic, not_flic + ": the file ends inside its header"},
      {{dir + "/a.png"}, dir + "/missing.flc", dir + "/missing.flc: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    MakeOptions options;
    options.like = c.like;
    EXPECT_EQ(error_of(make_file(out, c.inputs, options)), c.error);
    EXPECT_FALSE(fs::exists(out));
  }
  // A picture of another size than the original's.
  const std::string original = fixture::write_temp_file({}, "original.flc");
  ASSERT_EQ(error_of(make_file(original, {dir + "/b.png"})), "");
  MakeOptions like;
  like.like = original;
  EXPECT_EQ(error_of(make_file(out, {dir + "/a.png"}, like)),
            dir + "/a.png: 320x200, but " + original + " is 640x480");
  EXPECT_FALSE(fs::exists(out));
}

// --- Replacements ---

struct RecordAt {
  std::size_t offset = 0;
  std::uint32_t size = 0;
  std::uint16_t type = 0;
};

Bytes bytes_of(const Bytes& file, const RecordAt& r) {
  const auto from = file.begin() + static_cast<std::ptrdiff_t>(r.offset);
  return Bytes(from, from + r.size);
}

std::vector<RecordAt> records_of(const Bytes& file) {
  std::vector<RecordAt> records;
  for (std::size_t at = 128; at + 16 <= file.size();) {
    // A last record cut short by the file's end (as hopper.fli's is) counts.
    const auto size =
        static_cast<std::uint32_t>(std::min<std::size_t>(fli::read_u32(file.data() + at), file.size() - at));
    if (size < 16) break;
    records.push_back({at, size, fli::read_u16(file.data() + at + 4)});
    at += size;
  }
  return records;
}

// A game's FLC: a prefix record, frames with their own delay words, bytes in
// the header's reserved fields and creator fields, no ring record, colours
// in 6-bit values (chunk 11).
Bytes game_flc() {
  using namespace fli::writer;
  const std::uint32_t w = 37, h = 21;
  std::vector<Bytes> records{frame({chunk(3, {1, 2, 3, 4})}, {.magic = fli::PREFIX_TYPE})};
  Bytes before(w * h, 0);
  for (std::uint16_t f = 0; f < 5; ++f) {
    Bytes picture(w * h);
    for (std::size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<std::uint8_t>((i / 5 + f * 3) % 40);
    std::vector<Bytes> chunks;
    if (f == 0 || f == 3) {
      Bytes colours;
      for (int i = 0; i < 128 * 3; ++i) colours.push_back(static_cast<std::uint8_t>((i + f) % 64));
      chunks.push_back(chunk(fli::FLI_COLOR, color_payload({{0, colours}, {0, colours}})));
    }
    chunks.push_back(f == 0 ? chunk(fli::FLI_BRUN, fli::encode::brun_picture(picture, w), true)
                            : chunk(fli::FLC_WORD_DELTA, fli::encode::word_delta(before, picture, w, h)));
    records.push_back(frame(chunks, {.delay_ms = static_cast<std::uint16_t>(f % 2 ? 40 * f : 0)}));
    before = picture;
  }
  FlcHeader header;
  header.frames = 5;
  header.width = w;
  header.height = h;
  header.speed_ms = 90;
  header.aspect_dx = 3;
  header.aspect_dy = 2;
  Bytes file = flc_file(header, records);
  for (const std::size_t at : {22u, 23u, 50u, 51u, 52u, 90u, 100u, 127u})
    file[at] = static_cast<std::uint8_t>(at);
  return file;
}

// A 320x200 FLI with a ring record and bytes in its reserved fields.
Bytes game_fli() {
  using namespace fli::writer;
  std::vector<Bytes> records;
  for (std::size_t f = 0; f <= 3; ++f) {
    Bytes picture(320 * 200);
    for (std::size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<std::uint8_t>(((i % 320) / 16 + (f % 3) * 2) % 30);
    std::vector<Bytes> chunks;
    if (f == 0) {
      Bytes six_bit = grey_palette(0);
      for (std::uint8_t& v : six_bit) v = static_cast<std::uint8_t>(v >> 2);
      chunks.push_back(chunk(fli::FLI_COLOR, color_payload({{0, six_bit}})));
    }
    chunks.push_back(chunk(fli::FLI_BRUN, fli::encode::brun_picture(picture, 320), true));
    records.push_back(frame(chunks));
  }
  Bytes file = fli_file({.frames = 3, .speed = 9}, records);
  for (const std::size_t at : {18u, 19u, 40u, 80u, 84u, 127u}) file[at] = static_cast<std::uint8_t>(at);
  return file;
}

std::string export_all(const std::string& path, const std::string& name) {
  const std::string dir = fixture::fresh_dir(name);
  exporter::FramesExporter exporter(dir, false);
  const base::Result<exporter::ExportResult> frames = fixture::export_file(exporter, path, {});
  EXPECT_EQ(error_of(frames), "");
  return dir;
}

// `frames` then `make --like`: the pictures, palettes, header, records
// before the frames, delay words and ring record (or none) of the original.
void expect_like_round_trip(const std::string& original_path, const std::string& name) {
  SCOPED_TRACE(original_path);
  const Bytes original = fixture::read_file(original_path);
  const bool flc = fli::read_u16(original.data() + 4) == 0xAF12;
  const std::uint32_t w = flc ? fli::read_u16(original.data() + 8) : 320;
  const std::uint32_t h = flc ? fli::read_u16(original.data() + 10) : 200;
  const std::string first = export_all(original_path, name + "-frames");
  const std::string out = fixture::write_temp_file({}, name + "-made.dat");
  MakeOptions options;
  options.like = original_path;
  const base::Result<fli::encode::MadeFile> made = make_file(out, {first}, options);
  ASSERT_EQ(error_of(made), "");
  EXPECT_FALSE(made->original_frames);
  const std::string again = export_all(out, name + "-again");
  const std::vector<std::string> names = fixture::names_in(first);
  ASSERT_EQ(fixture::names_in(again), names);
  // The made file read plainly too: the same pictures, no doubtful packet.
  const Bytes file = fixture::read_file(out);
  const fixture::PlainReading plain = fixture::read_plainly(file);
  EXPECT_EQ(plain.failure, "");
  EXPECT_EQ(plain.doubtful, std::vector<std::string>{});
  ASSERT_EQ(plain.shown.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const base::Result<formats::PngPicture> a = formats::read_png(first + "/" + n, w, h);
    const base::Result<formats::PngPicture> b = formats::read_png(again + "/" + n, w, h);
    ASSERT_TRUE(a && b) << n;
    EXPECT_TRUE(a->pixels == b->pixels) << n;
    EXPECT_EQ(a->palette, b->palette) << n;
    EXPECT_TRUE(plain.shown[i].picture == a->pixels) << n;
  }
  // The header but for the size, the frame count (equal here) and FLC's
  // frame offsets.
  Bytes expected_header(original.begin(), original.begin() + 128), header(file.begin(), file.begin() + 128);
  for (const std::size_t at : {0u, 1u, 2u, 3u}) expected_header[at] = header[at] = 0;
  if (flc) {
    for (std::size_t at = 80; at < 88; ++at) expected_header[at] = header[at] = 0;
  }
  EXPECT_EQ(header, expected_header);
  EXPECT_EQ(fli::read_u32(file.data()), file.size());
  // Records before the first frame record, byte for byte; frame records as
  // many, with the same delay words.
  const std::vector<RecordAt> from = records_of(original), to = records_of(file);
  std::size_t leading = 0;
  while (leading < from.size() && from[leading].type != fli::FRAME_MAGIC) ++leading;
  ASSERT_GE(to.size(), leading);
  for (std::size_t r = 0; r < leading; ++r) {
    EXPECT_TRUE(bytes_of(original, from[r]) == bytes_of(file, to[r])) << "record " << r;
  }
  std::vector<std::uint16_t> delays_from, delays_to;
  std::vector<std::size_t> frame_offsets;
  for (const RecordAt& r : from)
    if (r.type == fli::FRAME_MAGIC) delays_from.push_back(fli::read_u16(original.data() + r.offset + 8));
  for (const RecordAt& r : to) {
    if (r.type != fli::FRAME_MAGIC) continue;
    delays_to.push_back(fli::read_u16(file.data() + r.offset + 8));
    frame_offsets.push_back(r.offset);
  }
  EXPECT_EQ(delays_to, delays_from);
  if (flc) {
    EXPECT_EQ(fli::read_u32(file.data() + 80), frame_offsets.at(0));
    EXPECT_EQ(fli::read_u32(file.data() + 84), frame_offsets.size() > 1 ? frame_offsets[1] : 0u);
  }
}

TEST(MakeLike, GeneratedOriginalsComeBackAsTheyWere) {
  expect_like_round_trip(fixture::write_temp_file(game_flc(), "game.flc"), "game-flc");
  expect_like_round_trip(fixture::write_temp_file(game_fli(), "game.fli"), "game-fli");
}

TEST(MakeLike, TheRealFilesComeBackAsTheyWere) {
  SKIP_WITHOUT_TESTDATA();
  expect_like_round_trip(fixture::testdata_path("flc/2422.flc"), "2422");
  expect_like_round_trip(fixture::testdata_path("flc/hopper.fli"), "hopper");
  expect_like_round_trip(fixture::testdata_path("real/a.fli"), "a");
}

// A speed given replaces the original's, in its own unit, and the frames'
// own delays; another frame count is allowed and said; the output may be
// the original itself.
TEST(MakeLike, SpeedFrameCountAndTheOriginalReplacedInPlace) {
  const std::string original = fixture::write_temp_file(game_flc(), "in-place.flc");
  const std::string dir = export_all(original, "in-place-frames");
  fs::remove(dir + "/" + exporter::frame_file_name(4));
  MakeOptions options;
  options.like = original;
  options.fps = 20;
  const base::Result<fli::encode::MadeFile> made = make_file(original, {dir}, options);
  ASSERT_EQ(error_of(made), "");
  EXPECT_EQ(made->frames, 4u);
  EXPECT_EQ(made->original_frames, std::optional<std::size_t>(5));
  const Bytes file = fixture::read_file(original);
  EXPECT_EQ(fli::read_u16(file.data() + 6), 4);
  EXPECT_EQ(fli::read_u32(file.data() + 16), 50u);
  EXPECT_EQ(file[22], 22);
  for (const RecordAt& r : records_of(file)) {
    if (r.type == fli::FRAME_MAGIC) {
      EXPECT_EQ(fli::read_u16(file.data() + r.offset + 8), 0);
    }
  }
  std::size_t frame_records = 0;
  for (const RecordAt& r : records_of(file)) frame_records += r.type == fli::FRAME_MAGIC;
  EXPECT_EQ(frame_records, 4u);  // no ring record, as the original had none

  // An FLI's speed stays in ticks.
  const std::string fli_original = fixture::write_temp_file(game_fli(), "speed.fli");
  options.like = fli_original;
  options.fps = 0;
  options.speed_ms = 100;
  const std::string out = fixture::write_temp_file({}, "speed-out.fli");
  ASSERT_EQ(error_of(make_file(out, {export_all(fli_original, "speed-frames")}, options)), "");
  EXPECT_EQ(fli::read_u16(fixture::read_file(out).data() + 16), 7);
}

// Pictures in red, green and blue each look within 1 dB (PSNR) of their
// look in a palette of their own, whichever palettes the file took: in FLI's
// 6-bit values the gradients share one; in FLC's 8-bit values each is exact
// alone and together they are more than 256 colours, so each has its own.
// A file made again of its indexed frames is the same file.
TEST(MakeFlc, PicturesInRedGreenAndBlueLookWithin1dBOfTheirOwnPalette) {
  const std::string dir = fixture::fresh_dir("flc-rgb");
  const std::vector<fixture::Rgb> pictures = {fixture::gradient(false), fixture::gradient(true)};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    fixture::write_rgb_png(dir + "/" + std::to_string(i) + ".png", pictures[i]);
  }
  const auto rgba = [](const fixture::Rgb& rgb) {
    Bytes out;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
      out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
  };
  for (const bool fli_file : {true, false}) {
    SCOPED_TRACE(fli_file ? "FLI" : "FLC");
    const std::string out = fixture::write_temp_file({}, fli_file ? "rgb.fli" : "rgb.flc");
    ASSERT_EQ(error_of(make_file(out, {dir})), "");
    const std::string frames = export_all(out, "flc-rgb-frames");
    std::vector<Bytes> palettes;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const base::Result<formats::PngPicture> back = formats::read_png(
          frames + "/" + exporter::frame_file_name(static_cast<std::uint32_t>(i)), 320, 200);
      ASSERT_TRUE(back);
      base::Palette shown{};
      for (std::size_t e = 0; e < back->palette.size() / 3; ++e) {
        shown[e] = 0xFF000000u | std::uint32_t{back->palette[e * 3]} << 16 |
                   std::uint32_t{back->palette[e * 3 + 1]} << 8 | back->palette[e * 3 + 2];
      }
      palettes.push_back(back->palette);
      fli::encode::SharedPalette own(false, 320, 200, fli_file);
      ASSERT_EQ(error_of(own.add(rgba(pictures[i]))), "");
      ASSERT_EQ(error_of(own.choose()), "");
      std::vector<std::uint8_t> alone;
      ASSERT_EQ(error_of(own.remap(rgba(pictures[i]), alone)), "");
      EXPECT_GE(fli::encode::picture_psnr(rgba(pictures[i]), back->pixels, shown, false),
                fli::encode::picture_psnr(rgba(pictures[i]), alone, own.palette(), fli_file) - 1.0)
          << "picture " << i;
    }
    EXPECT_EQ(palettes[0] == palettes[1], fli_file);
    const std::string again = fixture::write_temp_file({}, fli_file ? "rgb-again.fli" : "rgb-again.flc");
    ASSERT_EQ(error_of(make_file(again, {frames})), "");
    EXPECT_TRUE(fixture::read_file(again) == fixture::read_file(out));
    fs::remove_all(frames);
  }
}

// Pictures whose colours have nothing in common each get their own palette,
// unless one is asked for.
TEST(MakeFlc, PicturesThatLookWorseInOnePaletteGetTheirOwn) {
  const std::string dir = fixture::fresh_dir("flc-rgb-apart");
  fixture::Rgb red(320 * 200 * 3), blue(320 * 200 * 3);
  for (std::size_t p = 0; p < 320 * 200; ++p) {
    red[p * 3] = static_cast<std::uint8_t>(p % 320 * 255 / 319);
    blue[p * 3 + 2] = static_cast<std::uint8_t>(p / 320 * 255 / 199);
    blue[p * 3 + 1] = static_cast<std::uint8_t>(p % 320 * 255 / 319);
  }
  fixture::write_rgb_png(dir + "/0.png", red);
  fixture::write_rgb_png(dir + "/1.png", blue);
  for (const auto choice : {fli::encode::PaletteChoice::ByLook, fli::encode::PaletteChoice::Shared}) {
    MakeOptions options;
    options.palette = choice;
    const std::string out = fixture::write_temp_file({}, "apart.flc");
    ASSERT_EQ(error_of(make_file(out, {dir}, options)), "");
    const std::string frames = export_all(out, "flc-apart-frames");
    const base::Result<formats::PngPicture> a =
        formats::read_png(frames + "/" + exporter::frame_file_name(0), 320, 200);
    const base::Result<formats::PngPicture> b =
        formats::read_png(frames + "/" + exporter::frame_file_name(1), 320, 200);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->palette != b->palette, choice == fli::encode::PaletteChoice::ByLook);
    fs::remove_all(frames);
  }
}

}  // namespace
