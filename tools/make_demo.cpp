// Generates the bundled demo animation: colour-cycled rings with a bouncing
// ball filling the 320 x 200 screen (a full palette and a byte-run first
// picture, line-compressed deltas with palette changes, a black frame) and
// ending with the ring record that leads back to the first frame.
//
// Usage: make_demo OUTPUT.fli
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "encode/simple_coders.h"
#include "fli/writer.h"

namespace {

namespace writer = fli::writer;

using writer::Bytes;

constexpr int SCREEN_W = static_cast<int>(fli::PICTURE_WIDTH);
constexpr int SCREEN_H = static_cast<int>(fli::PICTURE_HEIGHT);
constexpr int PICTURE_H = SCREEN_H;
constexpr int FRAMES = 120;
constexpr int BLACK_FRAME = 60;

constexpr int RING_FIRST = 1;
constexpr int RING_COLOURS = 48;
constexpr int BALL_FIRST = 64;
constexpr int BALL_COLOURS = 16;
constexpr int BALL_RADIUS = 16;

using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_LC;

using Picture = std::vector<std::uint8_t>;  // 320 x 200 screen
using Palette = std::array<std::uint8_t, 768>;

int isqrt(int v) {
  int r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Vertical distances count 1.2 times horizontal ones: the picture is shown at 4:3.
int distance(int dx, int dy) { return isqrt(dx * dx + (dy * 6 / 5) * (dy * 6 / 5)); }

// A triangle wave bouncing between lo and hi.
int bounce(int t, int lo, int hi) {
  const int span = hi - lo;
  const int m = t % (2 * span);
  return lo + (m < span ? m : 2 * span - m);
}

Picture picture_for(int frame) {
  Picture picture(SCREEN_W * SCREEN_H, 0);
  if (frame == BLACK_FRAME) return picture;
  const int ball_x = bounce(frame * 7 + 40, BALL_RADIUS + 2, SCREEN_W - BALL_RADIUS - 2);
  const int ball_y = bounce(frame * 4 + 10, BALL_RADIUS + 2, PICTURE_H - BALL_RADIUS - 2);
  for (int y = 0; y < PICTURE_H; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) {
      const int ring = distance(x - SCREEN_W / 2, y - PICTURE_H / 2) / 5;
      std::uint8_t colour = static_cast<std::uint8_t>(RING_FIRST + ring % RING_COLOURS);
      const int d = distance(x - ball_x, y - ball_y);
      if (d <= BALL_RADIUS) {
        // Lit from the upper left.
        const int light = distance(x - (ball_x - 5), y - (ball_y - 5));
        colour =
            static_cast<std::uint8_t>(BALL_FIRST + std::min(BALL_COLOURS - 1, light * BALL_COLOURS / 24));
      }
      picture[static_cast<std::size_t>(y * SCREEN_W + x)] = colour;
    }
  }
  return picture;
}

// A hue wheel of 6-bit colours, rotated by one entry each frame.
Palette palette_for(int frame) {
  Palette palette{};
  for (int k = 0; k < RING_COLOURS; ++k) {
    const int hue = ((k + frame) % RING_COLOURS) * 6 * 64 / RING_COLOURS;  // 0 .. 6*64
    const int sector = hue / 64, f = hue % 64;
    const int rise = f, fall = 63 - f;
    const int rgb[6][3] = {{63, rise, 0}, {fall, 63, 0}, {0, 63, rise},
                           {0, fall, 63}, {rise, 0, 63}, {63, 0, fall}};
    for (int c = 0; c < 3; ++c) {
      palette[static_cast<std::size_t>((RING_FIRST + k) * 3 + c)] =
          static_cast<std::uint8_t>(16 + rgb[sector][c] * 3 / 4);
    }
  }
  for (int k = 0; k < BALL_COLOURS; ++k) {
    const auto entry = static_cast<std::size_t>((BALL_FIRST + k) * 3);
    palette[entry] = static_cast<std::uint8_t>(63 - k * 2);
    palette[entry + 1] = static_cast<std::uint8_t>(std::max(0, 60 - k * 5));
    palette[entry + 2] = static_cast<std::uint8_t>(std::max(0, 40 - k * 6));
  }
  return palette;
}

// Colour packets for the entries that differ between two palettes.
Bytes palette_delta(const Palette& before, const Palette& after) {
  std::vector<writer::ColorPacket> packets;
  int next = 0;  // the entry after the last packet
  for (int entry = 0; entry < 256;) {
    auto same = [&](int e) {
      return std::equal(before.begin() + e * 3, before.begin() + e * 3 + 3, after.begin() + e * 3);
    };
    if (same(entry)) {
      ++entry;
      continue;
    }
    int end = entry;
    while (end < 256 && !same(end)) ++end;
    packets.push_back({static_cast<std::uint8_t>(entry - next),
                       std::vector<std::uint8_t>(after.begin() + entry * 3, after.begin() + end * 3)});
    next = entry = end;
  }
  return packets.empty() ? Bytes{} : writer::color_payload(packets);
}

Bytes record_between(const Picture& picture_before, const Palette& palette_before, const Picture& picture,
                     const Palette& palette) {
  std::vector<Bytes> chunks;
  const Bytes colours = palette_delta(palette_before, palette);
  if (!colours.empty()) chunks.push_back(writer::chunk(FLI_COLOR, colours, /*pad=*/true));
  if (picture != picture_before) {
    // A delta from the black frame changes every pixel: a whole picture is smaller.
    const Bytes delta = fli::encode::lc_delta(picture_before, picture);
    const Bytes whole = fli::encode::brun_picture(picture, SCREEN_W);
    chunks.push_back(delta.size() <= whole.size() ? writer::chunk(FLI_LC, delta, true)
                                                  : writer::chunk(FLI_BRUN, whole, true));
  }
  return writer::frame(chunks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.fli\n", argv[0]);
    return 2;
  }
  std::vector<Bytes> records;

  // Record 0: the whole palette and the first picture.
  Picture picture = picture_for(0);
  Palette palette = palette_for(0);
  records.push_back(writer::frame(
      {writer::chunk(FLI_COLOR,
                     writer::color_payload({{0, std::vector<std::uint8_t>(palette.begin(), palette.end())}}),
                     true),
       writer::chunk(FLI_BRUN, fli::encode::brun_picture(picture, SCREEN_W), true)}));

  for (int frame = 1; frame < FRAMES; ++frame) {
    const Picture next_picture = picture_for(frame);
    const Palette next_palette = palette_for(frame);
    if (frame == BLACK_FRAME) {
      const Bytes colours = palette_delta(palette, next_palette);
      records.push_back(
          writer::frame({writer::chunk(FLI_COLOR, colours, true), writer::chunk(FLI_BLACK, {})}));
    } else {
      records.push_back(record_between(picture, palette, next_picture, next_palette));
    }
    picture = next_picture;
    palette = next_palette;
  }

  // The ring record: from the last frame back to the first.
  records.push_back(record_between(picture, palette, picture_for(0), palette_for(0)));

  const Bytes file = writer::fli_file({.frames = FRAMES, .width = SCREEN_W, .height = PICTURE_H}, records);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
