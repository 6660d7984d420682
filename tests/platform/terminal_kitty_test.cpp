#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/kitty.h"

namespace {

using platform::graphics::append_kitty_command;
using platform::graphics::fit_pixels;
using platform::graphics::KittyEncoder;
using platform::graphics::PixelFit;

using TestPicture = base::PictureCopy;

TestPicture noise(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.indices.resize(static_cast<std::size_t>(width) * height);
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (auto& index : p.indices) index = static_cast<std::uint8_t>(next());
  for (auto& colour : p.palette) colour = 0xFF000000u | (next() & 0xFFFFFFu);
  return p;
}

// A graphics command as the terminal reads it: its control keys and its
// payload, base64 decoded.
struct Command {
  std::string keys;
  std::string payload;  // base64 as sent
};

// Splits `bytes` into graphics commands; anything else before one (a cursor
// move) is kept in `other`.
std::vector<Command> commands_of(const std::string& bytes, std::string* other = nullptr) {
  std::vector<Command> commands;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t start = bytes.find("\x1b_G", at);
    if (start == std::string::npos) {
      if (other) *other += bytes.substr(at);
      break;
    }
    if (other) *other += bytes.substr(at, start - at);
    const std::size_t end = bytes.find("\x1b\\", start);
    EXPECT_NE(end, std::string::npos);
    const std::string body = bytes.substr(start + 3, end - start - 3);
    const std::size_t separator = body.find(';');
    commands.push_back({body.substr(0, separator),
                        separator == std::string::npos ? std::string() : body.substr(separator + 1)});
    at = end + 2;
  }
  return commands;
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string::npos) << "not base64: " << c;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  EXPECT_EQ(text.size() % 4, 0u);
  return bytes;
}

// zlib's own reading of a payload.
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& compressed, std::size_t expected_length) {
  std::vector<std::uint8_t> out(expected_length + 16);
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &length, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
  out.resize(length);
  return out;
}

// The pixels of `rect` of the fitted picture as 24-bit RGB.
std::vector<std::uint8_t> expected_rgb(const TestPicture& p, const PixelFit& fit, int x, int y, int width,
                                       int height) {
  std::vector<std::uint8_t> rgb;
  for (int j = y; j < y + height; ++j) {
    for (int i = x; i < x + width; ++i) {
      const std::uint32_t colour = p.palette[p.picture().row(
          fit.source_row[static_cast<std::size_t>(j)])[fit.source_column[static_cast<std::size_t>(i)]]];
      rgb.push_back(static_cast<std::uint8_t>(colour >> 16));
      rgb.push_back(static_cast<std::uint8_t>(colour >> 8));
      rgb.push_back(static_cast<std::uint8_t>(colour));
    }
  }
  return rgb;
}

TEST(KittyEncoder, TransmitsAndPlacesThePictureCompressedThenEditsTheChangedRectangle) {
  TestPicture p = noise(8, 6, 1);
  // 16 x 12 pixels at most (as a sixel terminal may say), in cells 5 x 7 of
  // an area of 6 x 3 cells (30 x 21), centred:
  // 7 pixels left (column 1, 2 in), 4 above (row 0, 4 in).
  const PixelFit fit = fit_pixels({6, 3, 5, 7, 16, 12}, 8, 6, {1, 1});
  ASSERT_EQ(fit.width, 16);
  ASSERT_EQ(fit.height, 12);
  KittyEncoder encoder;
  std::string out;
  encoder.encode(p.picture(), fit, out);
  std::string other;
  std::vector<Command> commands = commands_of(out, &other);
  EXPECT_EQ(other, "\x1b[1;2H");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=T,f=24,o=z,s=16,v=12,i=1,p=1,X=2,Y=4,C=1,q=2");
  EXPECT_EQ(inflated(from_base64(commands[0].payload), 16 * 12 * 3), expected_rgb(p, fit, 0, 0, 16, 12));

  encoder.encode(p.picture(), fit, out);
  EXPECT_EQ(out, "");

  // One source pixel: a 2 x 2 edit of the root frame.
  p.indices[2 * 8 + 3] ^= 1;
  encoder.encode(p.picture(), fit, out);
  other.clear();
  commands = commands_of(out, &other);
  EXPECT_EQ(other, "");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=f,r=1,i=1,x=6,y=4,s=2,v=2,X=1,f=24,o=z,q=2");
  EXPECT_EQ(inflated(from_base64(commands[0].payload), 12), expected_rgb(p, fit, 6, 4, 2, 2));

  // Two far apart: the rectangle holding both.
  p.indices[0] ^= 1;
  p.indices[2 * 8 + 4] ^= 1;
  encoder.encode(p.picture(), fit, out);
  commands = commands_of(out);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=f,r=1,i=1,x=0,y=0,s=10,v=6,X=1,f=24,o=z,q=2");
  EXPECT_EQ(inflated(from_base64(commands[0].payload), 10 * 6 * 3), expected_rgb(p, fit, 0, 0, 10, 6));

  // Half or more changed: the whole image again, in the same place.
  for (std::size_t i = 0; i < 24; ++i) p.indices[i] ^= 1;
  encoder.encode(p.picture(), fit, out);
  other.clear();
  commands = commands_of(out, &other);
  EXPECT_EQ(other, "\x1b[1;2H");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=T,f=24,o=z,s=16,v=12,i=1,p=1,X=2,Y=4,C=1,q=2");
  EXPECT_EQ(inflated(from_base64(commands[0].payload), 16 * 12 * 3), expected_rgb(p, fit, 0, 0, 16, 12));

  EXPECT_EQ(encoder.delete_image(), "\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
}

TEST(KittyEncoder, WithoutFrameEditsOrAfterAResetEveryChangedFrameIsWhole) {
  TestPicture p = noise(8, 6, 2);
  const PixelFit fit = fit_pixels({8, 6, 1, 1}, 8, 6, {1, 1});
  KittyEncoder encoder({.image_id = 7, .frame_edits = false});
  std::string out;
  encoder.encode(p.picture(), fit, out);
  p.indices[5] ^= 1;
  encoder.encode(p.picture(), fit, out);
  std::vector<Command> commands = commands_of(out);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys, "a=T,f=24,o=z,s=8,v=6,i=7,p=1,X=0,Y=0,C=1,q=2");

  KittyEncoder editing;
  editing.encode(p.picture(), fit, out);
  editing.reset();
  editing.encode(p.picture(), fit, out);
  commands = commands_of(out);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].keys.substr(0, 4), "a=T,");
}

TEST(KittyCommand, PayloadsAreCutAt4096Base64Bytes) {
  std::vector<std::uint8_t> payload(3072 * 2 + 1);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);

  std::string out;
  append_kitty_command(out, "a=f,i=3", payload.data(), payload.size());
  const std::vector<Command> commands = commands_of(out);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].keys, "a=f,i=3,m=1");
  // Later pieces carry m alone: a piece with other keys is a command of its
  // own to the terminal.
  EXPECT_EQ(commands[1].keys, "m=1");
  EXPECT_EQ(commands[2].keys, "m=0");
  EXPECT_EQ(commands[0].payload.size(), 4096u);
  EXPECT_EQ(commands[1].payload.size(), 4096u);
  EXPECT_EQ(commands[2].payload.size(), 4u);
  EXPECT_EQ(commands[2].payload.substr(2), "==");
  EXPECT_EQ(from_base64(commands[0].payload + commands[1].payload + commands[2].payload), payload);
  // The pieces are whole commands one after the other, nothing between.
  EXPECT_EQ(out.substr(0, 15), "\x1b_Ga=f,i=3,m=1;");
  EXPECT_EQ(out.size(), 3 * 5 + 12 + 4 + 4 + 4096 * 2 + 4);

  out.clear();
  append_kitty_command(out, "a=T", payload.data(), 3073);
  const std::vector<Command> two = commands_of(out);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].keys, "a=T,m=1");
  EXPECT_EQ(two[1].keys, "m=0");
  EXPECT_EQ(two[1].payload, "AA==");

  // Exactly one piece: no m key at all.
  out.clear();
  append_kitty_command(out, "a=T", payload.data(), 3072);
  EXPECT_EQ(out.size(), 3 + 3 + 1 + 4096 + 2);
  EXPECT_EQ(out.substr(0, 7), "\x1b_Ga=T;");
}

TEST(KittyEncoder, LargePicturesArriveWholeAcrossChunks) {
  // Noise does not compress: several pieces.
  TestPicture p = noise(120, 90, 3);
  const PixelFit fit = fit_pixels({40, 15, 8, 16}, 120, 90, {5, 6});
  KittyEncoder encoder;
  std::string out;
  encoder.encode(p.picture(), fit, out);
  const std::vector<Command> commands = commands_of(out);
  ASSERT_GT(commands.size(), 2u);
  std::string base64;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    base64 += commands[i].payload;
    EXPECT_EQ(commands[i].keys.substr(commands[i].keys.size() - 3), i + 1 < commands.size() ? "m=1" : "m=0");
    if (i > 0) {
      EXPECT_EQ(commands[i].keys.size(), 3u);
    }
  }
  const std::size_t length = static_cast<std::size_t>(fit.width) * static_cast<std::size_t>(fit.height) * 3;
  EXPECT_EQ(inflated(from_base64(base64), length), expected_rgb(p, fit, 0, 0, fit.width, fit.height));
}

// A kitty terminal's reading of the bytes sent: graphics commands, cut into
// pieces, rebuild the one image (a=T) or edit its root frame (a=f), as the
// protocol says. A later piece with keys other than m is a command of its
// own to the terminal: one naming no image is rejected, and the command it
// was meant to continue is left without its data, as kitty does.
class KittyStandIn {
 public:
  void take(const std::string& bytes) {
    for (const Command& piece : commands_of(bytes)) {
      const bool more = piece.keys.find("m=1") != std::string::npos;
      if (!open_) {
        keys_ = piece.keys;
        payload_.clear();
      } else if (piece.keys.rfind("m=", 0) != 0) {
        ADD_FAILURE() << "a later piece carries keys: " << piece.keys;
        open_ = false;
        continue;
      }
      payload_ += piece.payload;
      open_ = more;
      if (!open_) apply();
    }
  }

  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;

 private:
  int key(const std::string& name) const {
    const std::string text = "," + keys_ + ",";
    const std::size_t at = text.find("," + name + "=");
    if (at == std::string::npos) return 0;
    return std::stoi(text.substr(at + name.size() + 2));
  }

  void apply() {
    const bool whole = keys_.rfind("a=T", 0) == 0;
    const int w = key("s");
    const int h = key("v");
    const std::vector<std::uint8_t> pixels =
        inflated(from_base64(payload_), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    if (whole) {
      width = w;
      height = h;
      rgb = pixels;
      return;
    }
    ASSERT_EQ(keys_.rfind("a=f", 0), 0u) << keys_;
    ASSERT_EQ(key("i"), 1);
    const int x = key("x");
    const int y = key("y");
    ASSERT_LE(x + w, width);
    ASSERT_LE(y + h, height);
    for (int j = 0; j < h; ++j) {
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(j) * w * 3, static_cast<std::size_t>(w) * 3,
                  rgb.begin() + (static_cast<std::ptrdiff_t>(y + j) * width + x) * 3);
    }
  }

  bool open_ = false;
  std::string keys_;
  std::string payload_;
};

TEST(KittyEncoder, TheTerminalShowsEachFrameExactlyThroughEditsPausesAndSeeks) {
  // Frames of noise whose changes are rectangles large enough that their
  // edits take several pieces, and small enough to be edits.
  std::vector<TestPicture> frames{noise(160, 100, 7)};
  for (std::uint32_t f = 1; f < 6; ++f) {
    TestPicture next = frames.back();
    const TestPicture patch = noise(60, 40, 100 + f);
    const std::uint32_t left = 10 * f;
    const std::uint32_t top = 8 * f;
    for (std::uint32_t y = 0; y < 40; ++y) {
      for (std::uint32_t x = 0; x < 60; ++x)
        next.indices[(top + y) * 160 + left + x] = patch.indices[y * 60 + x];
    }
    frames.push_back(next);
  }
  const PixelFit fit = fit_pixels({80, 30, 8, 16}, 160, 100, {1, 1});
  KittyEncoder encoder;
  KittyStandIn terminal;
  std::string out;
  // Played on, paused (the same frame again), stepped back, sought home,
  // and on again.
  const std::size_t order[] = {0, 1, 2, 2, 2, 3, 2, 1, 0, 4, 5, 0, 5, 5, 3};
  for (const std::size_t f : order) {
    encoder.encode(frames[f].picture(), fit, out);
    terminal.take(out);
    ASSERT_EQ(terminal.width, fit.width);
    ASSERT_EQ(terminal.height, fit.height);
    ASSERT_EQ(terminal.rgb, expected_rgb(frames[f], fit, 0, 0, fit.width, fit.height)) << "frame " << f;
  }
}

}  // namespace
