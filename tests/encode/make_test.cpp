// make: PNG pictures of every kind read, one palette shared by pictures in
// red, green and blue, files that come back as the pictures they were made
// of, and errors that leave nothing behind.
#include "encode/make.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "chunk_walks.h"
#include "encode/encoder.h"
#include "encode/make_fixtures.h"
#include "encode/plain_reader.h"
#include "encode/shared_palette.h"
#include "export/frames.h"
#include "export/run_export.h"
#include "formats/png/png_reader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fli::encode::MadeFile;
using fli::encode::make_file;
// The reader's picture, and why it could not be read ("" when it could).
struct PngPicture : formats::PngPicture {
  std::string error;
};

// Folds the Result into one value the tests can compare field by field: a failure gives an empty
// picture and the error's `what`, a success moves the picture in and leaves `error` empty.
PngPicture read_png(const std::string& path, std::uint32_t width, std::uint32_t height) {
  base::Result<formats::PngPicture> png = formats::read_png(path, width, height);
  if (!png) return {{}, png.error().what};
  return {std::move(png).value(), ""};
}
using writer::Bytes;
constexpr std::uint32_t W = fixture::MAKE_WIDTH, H = fixture::MAKE_HEIGHT;
using fixture::expect_every_reader_sees;
using fixture::fresh_dir;
using fixture::gradient;
using fixture::names_in;
using fixture::photo_like;
using fixture::PngLayout;
using fixture::Rgb;
using fixture::text_on_background;
using fixture::write_indexed_png;
using fixture::write_png;
using fixture::write_rgb_png;

// Appends an alpha of 255 after every three bytes, because the shared palette is fed four bytes a
// pixel. The length of `rgb` has to be a multiple of 3, or the last step reads past its end.
Bytes rgba_of(const Rgb& rgb) {
  Bytes rgba;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return rgba;
}

// Widens a 6-bit value to 8 bits by repeating its top two bits at the bottom, so both ends of the
// range are reached: 0 stays 0, 32 becomes 128 | 2 = 130 and 63 becomes 252 | 3 = 255. `v` has to
// be below 64.
std::uint8_t expand(std::uint8_t v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

// The error's line, or "" when there was none.
template <typename T>
std::string error_of(const base::Result<T>& result) {
  // message() begins with the path, as the strings expected further down show, whereas read_png
  // above takes the bare `what`.
  return result ? "" : result.error().message();
}

// What `frames` wrote, read back: indices and 8-bit palette.
PngPicture exported(const std::string& dir, std::uint32_t record) {
  // Records count from 0. A picture of any size other than W x H would come back without pixels,
  // so a wrong size shows up as a failed comparison.
  return read_png(dir + "/" + exporter::frame_file_name(record), W, H);
}

// Exports `fli` with flitool's frames; returns the directory.
std::string export_frames(const std::string& fli, const std::string& name) {
  const std::string dir = fresh_dir(name);
  exporter::FramesExporter exporter(dir, false);
  const base::Result<exporter::ExportResult> frames = fixture::export_file(exporter, fli, {});
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
  // returns a string. The message is evaluated when the check fails, which is when there is an
  // error to ask for.
  EXPECT_TRUE(frames) << frames.error().message();
  // -1 stands in when the export failed, so that an empty result is not dereferenced.
  EXPECT_EQ(frames ? frames->status : -1, 0);
  return dir;
}

// Frames of `original` exported, made into a file, exported again: the same
// pictures, indices and palettes, in every walk of the made file; returns
// the made file's size.
std::size_t round_trip(const std::string& original, const std::string& name) {
  const std::string first = export_frames(original, name + "-frames");
  // The empty file is there to give a path; make_file then writes the real contents to it.
  const std::string made = fixture::write_temp_file({}, name + "-made.fli");
  const base::Result<MadeFile> result = make_file(made, {first});
  EXPECT_EQ(error_of(result), "");
  // The check above has already failed the test by now, so the 0 returned here cannot make it
  // pass, although it satisfies the callers' size bound.
  if (!result) return 0;
  const std::string again = export_frames(made, name + "-again");
  const std::vector<std::string> names = names_in(first);
  // Equal names also mean equally many records, the ring record included, which lets the loop
  // below use one record number for both directories.
  EXPECT_EQ(names_in(again), names);
  std::vector<fixture::Shown> shown;
  for (std::uint32_t r = 0; r < names.size(); ++r) {
    const PngPicture before = exported(first, r), after = exported(again, r);
    EXPECT_EQ(before.error, "");
    EXPECT_TRUE(before.pixels == after.pixels) << "frame " << r;
    EXPECT_EQ(before.palette, after.palette) << "frame " << r;
    fixture::Shown s{before.pixels, {}};
    // The export holds 8-bit colours while Shown holds the 6-bit values of the file. Dropping two
    // bits undoes the widening exactly: 255 gives 63 and 130 gives 32.
    for (std::uint8_t v : before.palette) s.dac.push_back(static_cast<std::uint8_t>(v >> 2));
    shown.push_back(std::move(s));
  }
  EXPECT_EQ(result->frames, names.size() - 1);  // the last picture is the first: the ring
  const Bytes file = fixture::read_file(made);
  EXPECT_EQ(file.size(), result->file_bytes);
  expect_every_reader_sees(made, shown);
  for (const auto way :
       {fixture::ChunkWalk::DecoderEnds, fixture::ChunkWalk::ThisPlayer, fixture::ChunkWalk::SizeFields}) {
    const fixture::Walk walk = fixture::walk_records(file, way);
    EXPECT_EQ(walk.failure, "");
    EXPECT_TRUE(walk.shown == shown) << "walk " << static_cast<int>(way);
    for (const fixture::ChunkSeen& chunk : walk.chunks) {
      // The size written in a chunk has to equal what decoding it consumes. Otherwise a reader
      // that steps by the size field and one that goes on from where decoding stopped would look
      // for the next chunk in different places.
      EXPECT_EQ(chunk.size, chunk.read_bytes);
      EXPECT_EQ(chunk.size % 2, 0u);
    }
  }
  return file.size();
}

TEST(MakeRoundTrip, TheRealFilesPicturesComeBackInASmallerFile) {
  SKIP_WITHOUT_TESTDATA();
  const std::string original = fixture::testdata_path("real/a.fli");
  const std::size_t made = round_trip(original, "real");
  EXPECT_LE(made, fs::file_size(original));
  // Pins the test file itself, so that the bound above is known to be measured against 102180
  // bytes.
  EXPECT_EQ(fs::file_size(original), 102180u);
}

// The demo's pictures are 320 x 150 on the 320 x 200 screen: the frames
// export all 200 rows, and so does the file made of them.
TEST(MakeRoundTrip, TheDemosPicturesComeBackInASmallerFile) {
  EXPECT_LE(round_trip(DEMO_PATH, "demo"), fs::file_size(DEMO_PATH));
}

// Quantizes the six pictures here with SharedPalette, then has make_file do the same from PNG
// files, and expects identical indices and palette. It runs once with dithering and once without,
// and finally bounds how far the colours drifted from the originals.
TEST(MakeRoundTrip, PicturesInRedGreenAndBlueComeBackAsTheirQuantizedPictures) {
  const std::vector<Rgb> pictures = {gradient(false),       gradient(true),         photo_like(),
                                     text_on_background(0), text_on_background(40), text_on_background(80)};
  const std::string dir = fresh_dir("rgb");
  std::vector<std::string> files;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The names go into make_file as a list and are taken in this order, so file i, pictures[i]
    // and record i belong together.
    files.push_back(dir + "/" + std::to_string(i) + ".png");
    write_rgb_png(files.back(), pictures[i]);
  }
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither ? "dithered" : "nearest colours");
    // The quantized pictures: one palette for all of them.
    fli::encode::SharedPalette shared(dither);
    // The order of calls matters: the one palette has to serve all six pictures, so each is added
    // before choose(), and remap() comes after it because it needs the chosen colours.
    for (const Rgb& rgb : pictures) ASSERT_EQ(error_of(shared.add(rgba_of(rgb))), "");
    ASSERT_EQ(error_of(shared.choose()), "");
    std::vector<Bytes> quantized(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
      ASSERT_EQ(error_of(shared.remap(rgba_of(pictures[i]), quantized[i])), "");
    Bytes palette;
    Bytes dac;  // the file's 6-bit values
    // Each colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The
    // shift binds tighter than the mask, so 0xFF8040 splits into 255, 128 and 64, which are stored
    // as 63, 32 and 16.
    for (const std::uint32_t colour : shared.palette()) {
      for (const int shift : {16, 8, 0})
        dac.push_back(static_cast<std::uint8_t>((colour >> shift & 0xFF) >> 2));
    }
    // What the export should show is the 6-bit value widened again and not the quantizer's own 8
    // bits: a 128 was stored as 32 and comes back as 130.
    for (std::uint8_t v : dac) palette.push_back(expand(v));

    const std::string made = fixture::write_temp_file({}, dither ? "rgb-dither.fli" : "rgb.fli");
    // The shared palette is asked for by name, because the expected indices above were computed
    // against a single palette for all pictures.
    const base::Result<MadeFile> result =
        make_file(made, files, {.dither = dither, .palette = fli::encode::PaletteChoice::Shared});
    ASSERT_EQ(error_of(result), "");
    EXPECT_EQ(result->frames, pictures.size());
    std::vector<fixture::Shown> expected;
    // Runs one past the last picture on purpose: with six pictures, r = 6 wraps to picture 0, the
    // ring record that closes the loop.
    for (std::size_t r = 0; r <= pictures.size(); ++r) {
      expected.push_back({quantized[r % pictures.size()], dac});
    }
    expect_every_reader_sees(made, expected);
    const std::string again = export_frames(made, dither ? "rgb-dither-again" : "rgb-again");
    ASSERT_EQ(names_in(again).size(), pictures.size() + 1);
    // Sums the absolute difference of every colour sample over all seven records. Divided by 7 *
    // 320 * 200 * 3 = 1344000 samples, it gives a mean that has to stay below 3 steps out of 255.
    double error_sum = 0;
    for (std::uint32_t r = 0; r <= pictures.size(); ++r) {
      const std::size_t i = r % pictures.size();  // the ring record shows the first again
      const PngPicture back = exported(again, r);
      EXPECT_TRUE(back.pixels == quantized[i]) << "frame " << r;
      EXPECT_EQ(back.palette, palette) << "frame " << r;
      for (std::size_t p = 0; p < W * H; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
          // The index times 3 finds the palette entry and c picks red, green or blue, which is
          // compared with the same sample of the source picture.
          error_sum += std::abs(static_cast<int>(palette[back.pixels[p] * 3 + c]) - pictures[i][p * 3 + c]);
        }
      }
    }
    // And they look like the pictures they came from.
    EXPECT_LT(error_sum / static_cast<double>((pictures.size() + 1) * W * H * 3), 3.0);
  }
}

// Writes one small PNG per kind and reads it back. Indexed files have to keep their indices and
// palette; the other kinds come out as four bytes a pixel with an empty palette.
TEST(PngReader, ReadsEveryKindAsIndicesOrRedGreenAndBlue) {
  const std::string dir = fresh_dir("kinds");
  // A picture of 8 x 2 in every kind, and what it reads as.
  const struct {
    const char* name;
    PngLayout layout;
    // Rows are packed as the PNG stores them, the leftmost pixel in the highest bits: at 2 bits,
    // 0b00011011 is the pixels 0, 1, 2, 3; at 1 bit, 0b10000001 is white, six black, white.
    std::vector<Bytes> rows;
    bool indexed;
    // Left empty for the 16-bit and alpha kinds, which makes the loop skip the comparison; their
    // first and last pixels are checked after it.
    Bytes pixels;  // indices, or red, green, blue and alpha
    Bytes palette;
  } cases[] = {
      {"indexed, 8 bits",
       {8, 2, PNG_COLOR_TYPE_PALETTE, 8, false, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
       {{0, 1, 2, 0, 1, 2, 0, 1}, {2, 2, 2, 2, 0, 0, 0, 0}},
       true,
       {0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 2, 2, 0, 0, 0, 0},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"indexed, 2 bits, interlaced",
       {8, 2, PNG_COLOR_TYPE_PALETTE, 2, true, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
       {{0b00011011, 0b11100100}, {0b01010101, 0b10101010}},
       true,
       {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1, 2, 2, 2, 2},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"grey, 1 bit",
       {8, 2, PNG_COLOR_TYPE_GRAY, 1},
       {{0b10000001}, {0b01111110}},
       false,
       {255, 255, 255, 255, 0,   0,   0,   255, 0,   0,   0,   255, 0,   0,   0,   255,
        0,   0,   0,   255, 0,   0,   0,   255, 0,   0,   0,   255, 255, 255, 255, 255,
        0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0,   0,   0,   255},
       {}},
      {"red, green and blue, 16 bits",
       {8, 2, PNG_COLOR_TYPE_RGB, 16},
       {Bytes(48, 0x80), Bytes(48, 0xFF)},
       false,
       {},
       {}},
      {"red, green, blue and alpha over black",
       {8, 2, PNG_COLOR_TYPE_RGBA, 8},
       {Bytes(32, 200), Bytes(32, 0)},
       false,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is also its file name, and two of these files are opened again by name after
    // the loop, so a renamed case has to be renamed there too.
    const std::string path = dir + "/" + c.name + ".png";
    write_png(path, c.layout, c.rows);
    const PngPicture png = read_png(path, 8, 2);
    EXPECT_EQ(png.error, "");
    EXPECT_EQ(png.width, 8u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.indexed, c.indexed);
    if (!c.pixels.empty()) {
      EXPECT_EQ(png.pixels, c.pixels);
    }
    EXPECT_EQ(png.palette, c.palette);
  }
  // 16-bit samples scaled to 8 bits; alpha resolved over black.
  PngPicture png = read_png(dir + "/red, green and blue, 16 bits.png", 8, 2);
  // The first four bytes come from row 0, where each 16-bit sample is 0x8080, and the last four
  // from row 1, where it is 0xFFFF.
  EXPECT_EQ(Bytes(png.pixels.begin(), png.pixels.begin() + 4), (Bytes{0x80, 0x80, 0x80, 255}));
  EXPECT_EQ(Bytes(png.pixels.end() - 4, png.pixels.end()), (Bytes{255, 255, 255, 255}));
  png = read_png(dir + "/red, green, blue and alpha over black.png", 8, 2);
  // Grey 200 with alpha 200 over black is 156.86, rounded up to 157, and the result is opaque.
  EXPECT_EQ(Bytes(png.pixels.begin(), png.pixels.begin() + 4),
            (Bytes{157, 157, 157, 255}));  // 200 * 200 / 255
  // Row 1 has alpha 0, so nothing of it remains but black, and that too is reported as opaque.
  EXPECT_EQ(Bytes(png.pixels.end() - 4, png.pixels.end()), (Bytes{0, 0, 0, 255}));
  // A colour marked transparent shows black.
  PngLayout keyed{8, 2, PNG_COLOR_TYPE_RGB, 8};
  // libpng's fields run index, red, green, blue, grey, so the key colour is 10, 20, 30. Row 0 is
  // made entirely of it and turns black; row 1, all 99, does not match and is kept.
  keyed.transparent = png_color_16{0, 10, 20, 30, 0};
  Bytes row;
  for (int i = 0; i < 8; ++i) row.insert(row.end(), {10, 20, 30});
  write_png(dir + "/keyed.png", keyed, {row, Bytes(24, 99)});
  png = read_png(dir + "/keyed.png", 8, 2);
  EXPECT_EQ(Bytes(png.pixels.begin(), png.pixels.begin() + 4), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(Bytes(png.pixels.end() - 4, png.pixels.end()), (Bytes{99, 99, 99, 255}));
}

TEST(PngReader, SaysWhyAFileCannotBeReadAndLeavesOtherSizesUnread) {
  const std::string dir = fresh_dir("unreadable");
  write_rgb_png(dir + "/good.png", gradient(true));
  const Bytes good = fixture::read_file(dir + "/good.png");
  const std::string truncated =
      fixture::write_temp_file(Bytes(good.begin(), good.begin() + 200), "short.png");
  Bytes damaged = good;
  damaged[40] ^= 0xFF;  // inside the header chunk: its check fails
  const std::string crc = fixture::write_temp_file(damaged, "damaged.png");
  const std::string text = fixture::write_temp_file(Bytes(100, 'x'), "text.png");
  EXPECT_EQ(read_png(dir + "/missing.png", W, H).error, "No such file or directory");
  EXPECT_EQ(read_png(text, W, H).error, "not a PNG file");
  EXPECT_EQ(read_png(truncated, W, H).error, "the file ends early");
  // Just the presence of an error is checked here, not its wording.
  EXPECT_NE(read_png(crc, W, H).error, "");
  EXPECT_EQ(read_png(dir, W, H).error, "Is a directory");

  // A picture of another size: its size is read, its pixels are not.
  const PngPicture other = read_png(dir + "/good.png", 640, 480);
  EXPECT_EQ(other.error, "");
  EXPECT_EQ(other.width, W);
  EXPECT_EQ(other.height, H);
  // A picture of the wrong size is not an error to the reader: it reports the real width and
  // height with no pixels. Whoever calls it has to compare the size before touching the pixels.
  EXPECT_TRUE(other.pixels.empty());
}

TEST(MakeInputs, DigitsInNamesCompareByTheirValue) {
  std::vector<std::string> names = {"frame_10000.png", "frame_0002.png", "frame_9999.png", "b.png",
                                    "a10.png",         "a9.png",         "frame_0010.png", "frame_010.png"};
  // A plain string comparison would put frame_10000 before frame_9999. frame_0010 and frame_010
  // have the same value, so name_order needs a further rule to separate them; otherwise their
  // order would be left to std::sort, which is not stable.
  std::sort(names.begin(), names.end(), fli::encode::name_order);
  EXPECT_EQ(names, (std::vector<std::string>{"a9.png", "a10.png", "b.png", "frame_0002.png", "frame_0010.png",
                                             "frame_010.png", "frame_9999.png", "frame_10000.png"}));
}

TEST(MakeInputs, ADirectoryGivesItsPngFilesInNameOrder) {
  const std::string dir = fresh_dir("listing");
  // b9.PNG shows that the extension counts in either case and, against b10.png, that numbers sort
  // by value. notes.txt and the bare name png have to be left out.
  for (const char* name : {"b10.png", "b9.PNG", "a.png", "notes.txt", "png"}) {
    fixture::write_temp_file({}, std::string("listing/") + name);
  }
  // A directory whose name ends in .png must not be listed as a picture.
  fs::create_directory(dir + "/dir.png");
  EXPECT_EQ(fli::encode::list_pictures({dir}).value(),
            (std::vector<std::string>{dir + "/a.png", dir + "/b9.PNG", dir + "/b10.png"}));
  // Files are taken in the order given.
  EXPECT_EQ(fli::encode::list_pictures({"z.png", "a.png"}).value(),
            (std::vector<std::string>{"z.png", "a.png"}));
  EXPECT_EQ(error_of(fli::encode::list_pictures({dir, "a.png"})),
            dir + ": is a directory: give one directory alone, or PNG files");
  const std::string empty = fresh_dir("empty");
  EXPECT_EQ(error_of(fli::encode::list_pictures({empty})), empty + ": holds no PNG files");
}

TEST(MakeErrors, EachIsOneLineAndNothingIsWritten) {
  const std::string dir = fresh_dir("errors");
  // The flat picture compresses to very little, while the 64000 random bytes hardly compress at
  // all and overflow a record. The fixed seed gives the same noise on each run.
  Bytes flat(W * H, 1), noise(W * H);
  std::mt19937 random(3);
  for (std::uint8_t& v : noise) v = static_cast<std::uint8_t>(random());
  const Bytes grey(768, 128);
  write_indexed_png(dir + "/flat.png", flat, grey);
  write_indexed_png(dir + "/noise.png", noise, grey);
  PngLayout small;
  // The height keeps its default, which is why H rows are written and the expected message says
  // 32x200.
  small.width = 32;
  write_png(dir + "/small.png", small, std::vector<Bytes>(H, Bytes(32 * 3, 0)));
  fixture::write_temp_file(Bytes(10, 'x'), "errors/text.png");
  // The output gets a directory of its own, so "nothing is written" can be tested as "this
  // directory is empty".
  const std::string out = fresh_dir("errors-out") + "/out.fli";
  // The second record would be the noise as a byte-run picture, the palette
  // being the same.
  const std::size_t noise_bytes = fli::encode::PictureCoder().plan_byte_run(noise);
  // Guards the last case below: if the noise fitted into a record, make_file would succeed and the
  // expected message would be meaningless.
  ASSERT_GT(noise_bytes, fli::MAX_FRAME_DATA_BYTES);
  // Three of the cases start with a good picture, so the failure comes from the second input and
  // the message has to name that one. Frames count from 0, hence "frame 1" for the noise.
  const struct {
    std::vector<std::string> inputs;
    std::string error;
  } cases[] = {
      {{dir + "/flat.png", dir + "/missing.png"}, dir + "/missing.png: No such file or directory"},
      {{dir + "/flat.png", dir + "/text.png"}, dir + "/text.png: not a PNG file"},
      {{dir + "/small.png"}, dir + "/small.png: 32x200; make takes 320x200 pictures for an FLI file"},
      {{dir + "/flat.png", dir + "/noise.png"},
       dir + "/noise.png: frame 1 needs " + std::to_string(noise_bytes) +
           " bytes; a frame record holds at most 50000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const base::Result<MadeFile> result = make_file(out, c.inputs);
    EXPECT_EQ(error_of(result), c.error);
    EXPECT_EQ(error_of(result).find('\n'), std::string::npos);
    // Cutting `out` at its last slash gives its directory. Looking at the directory rather than at
    // out.fli also catches a temporary file left beside it.
    EXPECT_TRUE(names_in(out.substr(0, out.rfind('/'))).empty()) << "something was written";
  }
  // Under --dither, a picture in red, green and blue that dithers into more
  // than a record holds: the error says the dithering is why.
  Rgb grain(W * H * 3);
  for (std::uint8_t& v : grain) v = static_cast<std::uint8_t>(random());
  write_rgb_png(dir + "/grain.png", grain);
  const std::string error = error_of(make_file(out, {dir + "/grain.png"}, {.dither = true}));
  // rfind with position 0 can match at the start alone, so this is a test for a prefix. The byte
  // count that follows is left open, as it depends on how the dithering falls.
  EXPECT_EQ(error.rfind(dir + "/grain.png: frame 0: the dithered picture needs ", 0), 0u) << error;
  EXPECT_NE(error.find(" bytes, more than a frame record holds (50000); try without --dither"),
            std::string::npos)
      << error;
  EXPECT_TRUE(names_in(out.substr(0, out.rfind('/'))).empty()) << "something was written";
}

TEST(MakeInputs, IndexedPicturesKeepTheirIndicesAndPalettesCutToSixBits) {
  const std::string dir = fresh_dir("indexed");
  Bytes pixels(W * H);
  // Each row is filled with one index, and the 16 indices repeat down the screen: rows 0, 16 and
  // 32 hold 0, row 17 holds 1.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / W % 16);
  // 16 entries of 8 bits whose two low bits are not those of an expanded
  // 6-bit value: the file keeps v >> 2, and entries past 16 are black.
  Bytes palette;
  // Entry 1 has red 19, which is stored as 19 >> 2 = 4; widening 4 again gives 16 and not 19, so
  // the cut is visible in the values.
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 16 + 3), 0, 255});
  write_indexed_png(dir + "/a.png", pixels, palette);
  const std::string out = fixture::write_temp_file({}, "indexed.fli");
  ASSERT_EQ(error_of(make_file(out, {dir})), "");
  Bytes dac(768, 0);
  for (std::size_t i = 0; i < palette.size(); ++i) dac[i] = static_cast<std::uint8_t>(palette[i] >> 2);
  // One input picture makes two shown pictures, the frame itself and the ring record that repeats
  // it.
  expect_every_reader_sees(out, {{pixels, dac}, {pixels, dac}});
}

TEST(MakeOutput, AnOutputThatCouldLoseAPictureIsRefusedBeforeAnythingIsRead) {
  const std::string dir = fresh_dir("refusals");
  const std::string pictures = dir + "/pictures";
  fs::create_directory(pictures);
  write_indexed_png(pictures + "/a.png", Bytes(W * H, 1), Bytes(768, 40));
  write_indexed_png(pictures + "/b.png", Bytes(W * H, 2), Bytes(768, 40));
  const std::string a = pictures + "/a.png";
  // A hard link is the same file under an unrelated name, so comparing paths would not notice that
  // writing here overwrites a.png.
  fs::create_hard_link(a, dir + "/same as a.fli");
  // This link lies in the input directory but is no PNG name, so it is not listed as an input
  // itself; it must be refused because it is the same file as a.png, which is.
  fs::create_hard_link(a, pictures + "/also a.fli");
  fs::create_directory(dir + "/folder.fli");
  const Bytes a_before = fixture::read_file(a);
  // Taken after the links and the folder exist, so any later difference comes from make_file.
  const std::vector<std::string> names_before = names_in(dir), pictures_before = names_in(pictures);
  const struct {
    std::string output;
    std::vector<std::string> inputs;
    std::string why;
  } cases[] = {
      {dir + "/b.png", {a}, "names a PNG file; name the FLI file to make first"},
      {pictures + "/b.png", {pictures}, "names a PNG file; name the FLI file to make first"},
      {dir + "/OUT.PNG", {a}, "names a PNG file; name the FLI file to make first"},
      {dir + "/same as a.fli", {a}, "is also an input; name another output"},
      {pictures + "/also a.fli", {pictures}, "is also an input; name another output"},
      {dir + "/folder.fli", {a}, "Is a directory"},
      {dir + "/missing/out.fli", {a}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(error_of(make_file(c.output, c.inputs)), c.output + ": " + c.why);
    EXPECT_EQ(names_in(dir), names_before);
    EXPECT_EQ(names_in(pictures), pictures_before);
    // Unchanged names are not enough: opening a hard link for writing would empty a.png while
    // leaving every name in place.
    EXPECT_TRUE(fixture::read_file(a) == a_before);
  }
  // A folder that cannot be written into (root may write anywhere).
  if (geteuid() != 0) {
    const std::string locked = dir + "/locked";
    fs::create_directory(locked);
    // Read and execute let the folder be looked into, but without write permission no file can be
    // created there.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(error_of(make_file(locked + "/out.fli", {a})), locked + "/out.fli: Permission denied");
    // Restored so that no folder without write permission is left behind for later runs or
    // cleaning up.
    fs::permissions(locked, fs::perms::owner_all);
  }
}

// A sequence of pictures and palettes, made by a rule from a seed.
struct Sequence {
  const char* name;
  // A plain function pointer, so the lambdas below cannot capture and draw their randomness from
  // the generator passed in. They return whole pictures, without the ring record.
  std::vector<fixture::Shown> (*pictures)(std::mt19937& random);
};

fixture::Shown black_screen() { return {Bytes(W * H, 0), Bytes(768, 0)}; }

// Gives entry e the grey e % 64 in all three components, which keeps the values within 6 bits.
// Entries 64 apart look alike, for example 200 and 8, so a swapped index would be missed by eye
// but not by comparing indices.
fixture::Shown grey_palette(Bytes picture) {
  Bytes dac(768);
  for (std::size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<std::uint8_t>(i / 3 % 64);
  return {std::move(picture), dac};
}

// TwoPixelsPastColumn255AreWrittenWithoutAnEmptyPacket takes the first entry by its position, so
// it has to stay first.
const Sequence SEQUENCES[] = {
    {"two white pixels far apart on one line",
     [](std::mt19937&) {
       fixture::Shown second = black_screen();
       second.dac[3 * 1] = second.dac[3 * 1 + 1] = second.dac[3 * 1 + 2] = 63;
       // Column 300 is further from the line's start than the 255 columns one skip byte can hold,
       // and the unchanged pixel at 301 separates the two changes.
       second.picture[100 * W + 300] = second.picture[100 * W + 302] = 1;
       fixture::Shown first = black_screen();
       // Both pictures share the palette, so the second record differs from the first in two
       // pixels and nothing else.
       first.dac = second.dac;
       return std::vector<fixture::Shown>{first, second};
     }},
    {"single pixels far apart on lines, moving",
     [](std::mt19937& random) {
       std::vector<fixture::Shown> pictures;
       for (int i = 0; i < 6; ++i) {
         // Each picture starts from a blank screen, so the next record has to erase the old pixels
         // as well as draw the new ones.
         fixture::Shown s = grey_palette(Bytes(W * H, 0));
         for (int k = 0; k < 20; ++k) {
           const std::size_t y = random() % H;
           // The columns are 0, one in 0 to 63, one in 200 to 259, and 319, the last. Braced lists
           // are evaluated left to right, so a seed gives the same columns each time.
           for (const std::size_t x : {std::size_t{0}, random() % 64, 200 + random() % 60, std::size_t{319}})
             s.picture[y * W + x] = static_cast<std::uint8_t>(1 + random() % 255);
         }
         pictures.push_back(s);
       }
       return pictures;
     }},
    {"changes past column 255 only",
     [](std::mt19937& random) {
       std::vector<fixture::Shown> pictures{grey_palette(Bytes(W * H, 7))};
       for (int i = 0; i < 5; ++i) {
         fixture::Shown s = pictures.back();
         for (std::size_t y = random() % 20; y < H; y += 1 + random() % 30) {
           // Starts in 256 to 315 and covers 1 to 8 columns, cut at the right edge: 315 + 8 would
           // be 323 and becomes 320. Every changed line therefore begins with a gap wider than one
           // skip byte.
           const std::size_t from = 256 + random() % 60,
                             to = std::min<std::size_t>(W, from + random() % 8 + 1);
           for (std::size_t x = from; x < to; ++x) s.picture[y * W + x] = static_cast<std::uint8_t>(random());
         }
         pictures.push_back(s);
       }
       return pictures;
     }},
    {"noise over half the screen, then sparse noise",
     [](std::mt19937& random) {
       Bytes picture(W * H, 0);
       // Half a screen is 32000 random bytes, which still fits a record of 50000 where the full
       // screen of noise in MakeErrors does not.
       for (std::size_t i = 0; i < W * H / 2; ++i) picture[i] = static_cast<std::uint8_t>(random());
       std::vector<fixture::Shown> pictures{grey_palette(picture)};
       for (int i = 0; i < 4; ++i) {
         // The changes pile up in `picture`, so each picture differs from the one before in at
         // most 3000 places; a position may be drawn twice.
         for (int k = 0; k < 3000; ++k) picture[random() % (W * H)] = static_cast<std::uint8_t>(random());
         pictures.push_back(grey_palette(picture));
       }
       return pictures;
     }},
    {"the whole screen changing",
     [](std::mt19937& random) {
       std::vector<fixture::Shown> pictures;
       for (int i = 0; i < 5; ++i) {
         Bytes picture(W * H);
         const std::size_t band = 1 + random() % 40;
         for (std::size_t p = 0; p < picture.size(); ++p)
           picture[p] =
               static_cast<std::uint8_t>((p % W / band + p / W / band + static_cast<std::size_t>(i)) % 9);
         pictures.push_back(grey_palette(picture));
       }
       pictures.push_back(grey_palette(Bytes(W * H, 0)));  // black
       pictures.push_back(grey_palette(Bytes(W * H, 200)));
       return pictures;
     }},
    {"palettes that change under still pictures",
     [](std::mt19937& random) {
       Bytes picture(W * H);
       // Row plus a column block of 64 pixels: the largest value is 199 + 319 / 64 = 203, so the
       // cast loses nothing.
       for (std::size_t p = 0; p < picture.size(); ++p)
         picture[p] = static_cast<std::uint8_t>(p / W + p % W / 64);
       std::vector<fixture::Shown> pictures{grey_palette(picture)};
       for (const std::size_t entries : {std::size_t{1}, std::size_t{3}, std::size_t{256}, std::size_t{2}}) {
         fixture::Shown s = pictures.back();
         for (std::size_t e = 0; e < entries; ++e) {
           // With 256 entries every one is replaced in turn. The smaller counts pick at random and
           // may hit the same entry twice, so they are upper bounds.
           const std::size_t entry = entries == 256 ? e : random() % 256;
           for (std::size_t c = 0; c < 3; ++c)
             s.dac[entry * 3 + c] = static_cast<std::uint8_t>(random() % 64);
         }
         pictures.push_back(s);
       }
       return pictures;
     }},
};

TEST(MakeReadsAlike, GeneratedSequencesShowTheirPicturesToEveryReader) {
  for (const Sequence& sequence : SEQUENCES) {
    for (const unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(sequence.name) + ", seed " + std::to_string(seed));
      // A new generator for each run keeps a failing sequence reproducible from its traced name
      // and seed alone.
      std::mt19937 random(seed);
      const std::vector<fixture::Shown> pictures = sequence.pictures(random);
      // The directory name is reused, so it has to start empty: a five-picture sequence after one
      // of six would otherwise pick up a leftover 005.png as another frame.
      const std::string dir = fresh_dir("sequence");
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        Bytes palette;
        // The shift left is undone when make cuts the palette to 6 bits: 63 is written as 252 and
        // stored as 63 again.
        for (std::uint8_t v : pictures[i].dac) palette.push_back(static_cast<std::uint8_t>(v << 2));
        char name[32];
        std::snprintf(name, sizeof name, "/%03zu.png", i);
        write_indexed_png(dir + name, pictures[i].picture, palette);
      }
      const std::string out = fixture::write_temp_file({}, "sequence.fli");
      const base::Result<MadeFile> made = make_file(out, {dir});
      ASSERT_EQ(error_of(made), "");
      std::vector<fixture::Shown> expected = pictures;
      expected.push_back(pictures.front());  // the ring record
      expect_every_reader_sees(out, expected);
    }
  }
}

// The smallest case of a skip past 255 columns: its line holds no packet
// of size 0, and every other kind of reader sees the two pixels.
TEST(MakeReadsAlike, TwoPixelsPastColumn255AreWrittenWithoutAnEmptyPacket) {
  // The first sequence ignores its generator; one is made because the function type asks for it.
  std::mt19937 random(0);
  const std::vector<fixture::Shown> pictures = SEQUENCES[0].pictures(random);
  const std::string dir = fresh_dir("two-pixels");
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Bytes palette;
    for (std::uint8_t v : pictures[i].dac) palette.push_back(static_cast<std::uint8_t>(v << 2));
    write_indexed_png(dir + "/" + std::to_string(i) + ".png", pictures[i].picture, palette);
  }
  const std::string out = fixture::write_temp_file({}, "two-pixels.fli");
  ASSERT_EQ(error_of(make_file(out, {dir})), "");
  // Record 1 is one line-compressed chunk: line 100, one line, whose packets
  // pass 255 columns with a skip of 255 and a copy of the unchanged pixels.
  const Bytes file = fixture::read_file(out);
  // The file header takes 128 bytes and record 0 follows, starting with its own size in four
  // bytes. Adding that size leads to record 1.
  const std::size_t record1 = 128 + fli::read_u32(file.data() + 128);
  // Skips the 16-byte record header and the 6-byte chunk header, four bytes of size and two of
  // type.
  const std::size_t payload = record1 + 16 + 6;
  // Asserted because the bytes that follow are decoded as line-compressed data and would mean
  // something else in another chunk type.
  ASSERT_EQ(file[record1 + 16 + 4], fli::FLI_LC);
  EXPECT_EQ(fli::read_u16(file.data() + payload), 100);
  EXPECT_EQ(fli::read_u16(file.data() + payload + 2), 1);
  const std::uint8_t packets = file[payload + 4];
  std::size_t at = payload + 5, x = 0;
  for (std::uint8_t p = 0; p < packets; ++p) {
    x += file[at];
    // The size is signed: a positive one copies that many bytes, a negative one repeats a single
    // byte that many times. For example, 0xFD is -3 and paints three pixels.
    const auto size = static_cast<std::int8_t>(file[at + 1]);
    EXPECT_NE(size, 0) << "packet " << static_cast<int>(p);
    x += static_cast<std::size_t>(size < 0 ? -size : size);
    // Steps over the skip and size bytes and then the data, which is one byte for a run and `size`
    // bytes for a copy.
    at += 2 + static_cast<std::size_t>(size < 0 ? 1 : size);
  }
  // The packets have to end just after the last changed pixel, at column 302. One way to get there
  // is skip 255, copy 1, skip 44, copy 3: 255 + 1 + 44 + 3 = 303.
  EXPECT_EQ(x, 303u);
  expect_every_reader_sees(out, {pictures[0], pictures[1], pictures[0]});
}

// The second reading parts ways with the player exactly where the issue
// lies: a hand-made line that passes 255 columns with a packet of size 0.
TEST(MakeReadsAlike, ThePlainReadingCatchesAPacketOfSizeZero) {
  using namespace fli::writer;
  // The line's packets are skip 255 with size 0, then skip 45 to column 300 and paint one pixel,
  // then skip 1 from 301 to 302 and paint another.
  const Bytes file = fli_file(
      {.frames = 2},
      {frame({chunk(fli::FLI_BLACK, {})}),
       frame({chunk(fli::FLI_LC, lc_payload(100, {{{255, 0, {0}}, {45, -1, {1}}, {1, -1, {1}}}}), true)}),
       frame({chunk(fli::FLI_BLACK, {})})});
  const fixture::Walk walk = fixture::walk_records(file, fixture::ChunkWalk::ThisPlayer);
  ASSERT_EQ(walk.failure, "");
  // Asserted before shown[1] is read, since a shorter walk would have no such picture.
  ASSERT_GE(walk.shown.size(), 2u);
  Bytes two_pixels(W * H, 0);
  two_pixels[100 * W + 300] = two_pixels[100 * W + 302] = 1;
  EXPECT_TRUE(walk.shown[1].picture == two_pixels);
  const fixture::PlainReading plain = fixture::read_plainly(file);
  // Whichever way the plain reading parts from the player is accepted: it fails, stops early or
  // shows something else. The size test stands before shown[1] so that a missing picture is not
  // accessed.
  EXPECT_TRUE(!plain.failure.empty() || plain.shown.size() < 2 || plain.shown[1].picture != two_pixels);
  // front() on an empty list is undefined, so the test stops here when no doubt was recorded.
  ASSERT_FALSE(plain.doubtful.empty());
  EXPECT_EQ(plain.doubtful.front(), "record 1, chunk 0: line 100 has a packet of size 0");
}

}  // namespace
