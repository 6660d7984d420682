/*
 * Turns raw picture bytes into PNG files through libpng, draws the generated pictures, and
 * compares a finished file's frames with the expected ones. The specialised PNG writers cut a flat
 * buffer into one byte vector per row, describe it in a layout, and hand both to the general
 * writer, which owns the file handle. The checks run two independent readers over the same bytes
 * and compare picture and palette frame by frame. Failures are reported through gtest macros
 * inside void functions, so a fatal one ends the helper but not the test that called it.
 */
#include "encode/make_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>

#include "encode/plain_reader.h"
#include "flc/decoder.h"

namespace fixture {

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t W = MAKE_WIDTH, H = MAKE_HEIGHT;

// libpng's part, in a frame with nothing to clean up when it jumps back.
bool write_png_to(std::FILE* file, const PngLayout& layout, const std::vector<Bytes>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the first pass. An error in any libpng call below jumps back here with a
  // nonzero value, and the function returns false with `file` still open for the caller to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.color_type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparent colour must be set before png_write_info, which writes the chunks that
  // precede the image data.
  if (!layout.palette.empty()) {
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  }
  if (layout.transparent) {
    png_color_16 colour = *layout.transparent;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // The pointers refer to the caller's rows without copying them. png_write_image reads one for
  // each row of the layout's height, so `rows` needs at least that many. It also runs the Adam7
  // passes itself, so interlaced pictures are passed as whole rows too.
  for (const Bytes& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<Bytes> rgb_rows(const Rgb& rgb) {
  std::vector<Bytes> rows;
  // Row y covers bytes y * 960 up to (y + 1) * 960, so `rgb` must hold all 192000 bytes.
  for (std::size_t y = 0; y < H; ++y) rows.emplace_back(rgb.data() + y * W * 3, rgb.data() + (y + 1) * W * 3);
  return rows;
}

}  // namespace

std::string fresh_dir(const std::string& name) {
  // The placeholder is written for the path it returns: cutting that at the last slash gives the
  // temporary directory. Its suffix keeps it from clashing with the directory called `name`.
  const std::string placeholder = write_temp_file({}, name + ".placeholder");
  const std::string dir = placeholder.substr(0, placeholder.rfind('/')) + "/" + name;
  // Leftovers from an earlier use of the same name would otherwise be counted as input pictures.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no particular order, so lists could not be compared without sorting.
  std::sort(names.begin(), names.end());
  return names;
}

void write_png(const std::string& path, const PngLayout& layout, const std::vector<Bytes>& rows) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const bool written = write_png_to(file, layout, rows);
  // Closed before the assertion, which returns from the function when it fails.
  std::fclose(file);
  ASSERT_TRUE(written) << path;
}

void write_rgb_png(const std::string& path, const Rgb& rgb) { write_png(path, {}, rgb_rows(rgb)); }

void write_indexed_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const Bytes& indices, const Bytes& palette) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.color_type = PNG_COLOR_TYPE_PALETTE;
  // Three bytes make one entry, so 768 bytes give 256 colours. The length must be a multiple of 3,
  // as i + 1 and i + 2 are read unchecked.
  for (std::size_t i = 0; i < palette.size(); i += 3)
    layout.palette.push_back({palette[i], palette[i + 1], palette[i + 2]});
  std::vector<Bytes> rows;
  // The layout keeps its default depth of 8 bits, so each index is a whole byte and `indices` must
  // hold width * height of them.
  for (std::size_t y = 0; y < height; ++y)
    rows.emplace_back(indices.data() + y * width, indices.data() + (y + 1) * width);
  write_png(path, layout, rows);
}

void write_rgb_png(const std::string& path, std::uint32_t width, std::uint32_t height, const Rgb& rgb) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  std::vector<Bytes> rows;
  for (std::size_t y = 0; y < height; ++y)
    rows.emplace_back(rgb.data() + y * width * 3, rgb.data() + (y + 1) * width * 3);
  write_png(path, layout, rows);
}

void write_indexed_png(const std::string& path, const Bytes& indices, const Bytes& palette) {
  PngLayout layout;
  layout.color_type = PNG_COLOR_TYPE_PALETTE;
  for (std::size_t i = 0; i < palette.size(); i += 3)
    layout.palette.push_back({palette[i], palette[i + 1], palette[i + 2]});
  std::vector<Bytes> rows;
  for (std::size_t y = 0; y < H; ++y) rows.emplace_back(indices.data() + y * W, indices.data() + (y + 1) * W);
  write_png(path, layout, rows);
}

Rgb gradient(bool across) {
  Rgb rgb(W * H * 3);
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      std::uint8_t* p = &rgb[(y * W + x) * 3];
      if (across) {
        // Multiplying before the integer division keeps the steps: x = 0 gives 0, 160 gives 127
        // and 319 gives 255. Dividing first would leave 0 everywhere but the last column.
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 255 / (W - 1));
      } else {
        p[0] = static_cast<std::uint8_t>(20 + y * 230 / (H - 1));
        p[1] = static_cast<std::uint8_t>(60 + y * 80 / (H - 1));
        p[2] = static_cast<std::uint8_t>(220 - y * 200 / (H - 1));
      }
    }
  }
  return rgb;
}

Rgb photo_like() {
  Rgb rgb(W * H * 3);
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      const double fx = static_cast<double>(x) / W, fy = static_cast<double>(y) / H;
      // `sky` stays within 0 to 1, and the hill's edge waves between 0.5 and 0.7 of the height.
      const double sky = 0.5 + 0.5 * std::sin(fx * 5 + fy * 2),
                   hill = fy > 0.6 + 0.1 * std::sin(fx * 9) ? 1 : 0;
      const double sun = std::exp(-((fx - 0.7) * (fx - 0.7) + (fy - 0.25) * (fy - 0.25)) * 60);
      std::uint8_t* p = &rgb[(y * W + x) * 3];
      // The sun can push a channel past 255, and converting such a double to a byte is undefined.
      // At x = 224, y = 50, the sun's centre, red comes to about 262 and is held at 255.
      const auto clamp = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
      p[0] = clamp(hill ? 60 + 40 * fy : 90 + 100 * sky + 160 * sun);
      p[1] = clamp(hill ? 110 + 60 * fx : 140 + 60 * sky + 120 * sun);
      p[2] = clamp(hill ? 40 : 200 + 40 * sky);
    }
  }
  return rgb;
}

Rgb text_on_background(int shift) {
  static const char* const GLYPHS[][7] = {
      {"11111", "10000", "10000", "11110", "10000", "10000", "10000"},  // F
      {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
      {"11111", "00100", "00100", "00100", "00100", "00100", "11111"},  // I
  };
  Rgb rgb(W * H * 3);
  for (std::size_t y = 0; y < H; ++y) {
    for (std::size_t x = 0; x < W; ++x) {
      std::uint8_t* p = &rgb[(y * W + x) * 3];
      p[0] = 20;
      // Green rises by 1 every 4 rows, from 30 to 79, so each background row is a single colour.
      p[1] = static_cast<std::uint8_t>(30 + y / 4);
      p[2] = 90;
    }
  }
  for (std::size_t g = 0; g < 3; ++g) {
    for (std::size_t row = 0; row < 7; ++row) {
      for (std::size_t col = 0; col < 5; ++col) {
        if (GLYPHS[g][row][col] != '1') continue;
        for (std::size_t dy = 0; dy < 4; ++dy) {
          for (std::size_t dx = 0; dx < 4; ++dx) {
            // A letter is 20 pixels wide and starts 28 after the previous one. The last column is
            // 135 + shift, so `shift` must lie between -60 and 184 for the letters to stay in
            // their rows; nothing checks this.
            const std::size_t x = 60 + static_cast<std::size_t>(shift) + g * 28 + col * 4 + dx,
                              y = 80 + row * 4 + dy;
            std::uint8_t* p = &rgb[(y * W + x) * 3];
            p[0] = 250, p[1] = 230, p[2] = 40;
          }
        }
      }
    }
  }
  return rgb;
}

void expect_every_reader_sees(const std::string& path, const std::vector<Shown>& expected) {
  const Bytes file = read_file(path);
  const Walk walk = walk_records(file, ChunkWalk::ThisPlayer);
  EXPECT_EQ(walk.failure, "");
  EXPECT_EQ(walk.shown.size(), expected.size());
  EXPECT_TRUE(walk.shown == expected) << "the player shows other pictures";
  const PlainReading plain = read_plainly(file);
  EXPECT_EQ(plain.failure, "");
  EXPECT_EQ(plain.shown.size(), expected.size());
  // A wrong count is already reported above; the shorter length lets the frames both lists have
  // still be compared without reading past either.
  for (std::size_t i = 0; i < std::min(plain.shown.size(), expected.size()); ++i) {
    EXPECT_TRUE(plain.shown[i].picture == expected[i].picture) << "plain reading, record " << i;
    EXPECT_TRUE(plain.shown[i].dac == expected[i].dac) << "plain reading, record " << i;
  }
  EXPECT_EQ(plain.doubtful, std::vector<std::string>{});
}

void expect_flc_readers_see(const Bytes& file, const std::vector<Shown>& expected, bool six_bit) {
  const PlainReading plain = read_plainly(file);
  EXPECT_EQ(plain.failure, "");
  EXPECT_EQ(plain.doubtful, std::vector<std::string>{});
  EXPECT_EQ(plain.shown.size(), expected.size());
  for (std::size_t i = 0; i < std::min(plain.shown.size(), expected.size()); ++i) {
    EXPECT_TRUE(plain.shown[i].picture == expected[i].picture) << "plain reading, record " << i;
    EXPECT_TRUE(plain.shown[i].dac == expected[i].dac) << "plain reading, record " << i;
  }
  base::Result<flc::Decoder> decoder = flc::Decoder::from_bytes(file);
  ASSERT_TRUE(decoder) << decoder.error().message();
  std::vector<Shown> decoded;
  flc::Record record;
  for (;;) {
    const base::Result<bool> next = decoder->next(record);
    ASSERT_TRUE(next) << next.error().message();
    if (!*next) break;
    // Records without a frame add no entry, so `expected` must not count them.
    if (!record.frame) continue;
    Shown s;
    for (std::uint32_t y = 0; y < decoder->height(); ++y) {
      // Rows lie stride() bytes apart, but just width() of them are pixels, so any padding stays
      // out of the comparison.
      const std::uint8_t* row = decoder->indices() + y * decoder->stride();
      s.picture.insert(s.picture.end(), row, row + decoder->width());
    }
    for (const std::uint32_t colour : decoder->palette()) {
      // Takes red, green and blue in the order the file stores them and drops the top byte:
      // 0xFF804020 gives 128, 64, 32. With `six_bit` these become 32, 16, 8, the scale of the
      // expected values.
      for (const int shift : {16, 8, 0}) {
        const auto v = static_cast<std::uint8_t>(colour >> shift);
        s.dac.push_back(six_bit ? static_cast<std::uint8_t>(v >> 2) : v);
      }
    }
    decoded.push_back(std::move(s));
  }
  EXPECT_EQ(decoded.size(), expected.size());
  for (std::size_t i = 0; i < std::min(decoded.size(), expected.size()); ++i) {
    EXPECT_TRUE(decoded[i].picture == expected[i].picture) << "FLC decoder, record " << i;
    EXPECT_TRUE(decoded[i].dac == expected[i].dac) << "FLC decoder, record " << i;
  }
}

}  // namespace fixture
