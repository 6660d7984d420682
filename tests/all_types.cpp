#include "all_types.h"

#include <algorithm>

#include "encode/simple_coders.h"
#include "fli/records.h"
#include "platform/machine/video.h"

namespace fixture {
namespace {

using Picture = std::vector<std::uint8_t>;
using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::writer::Bytes;
using fli::writer::chunk;
using fli::writer::fli_file;
using fli::writer::frame;
namespace writer = fli::writer;
constexpr std::size_t W = 320, H = 200;

}  // namespace

AllTypes all_types_file() {
  // Copy and black chunks paint `height` rows: 100 rows keep a copy within one record.
  constexpr std::uint16_t ROWS = 100;
  auto pattern = [](int seed) {
    Picture p(W * ROWS);
    for (std::size_t i = 0; i < p.size(); ++i) {
      p[i] = static_cast<std::uint8_t>((i / 7 + i / W * static_cast<std::size_t>(seed)) % 11);
    }
    return p;
  };
  // `rows` painted over the top of `screen`; the rows below keep what was there.
  auto over = [](Picture screen, const Picture& rows) {
    std::copy(rows.begin(), rows.end(), screen.begin());
    return screen;
  };
  AllTypes t;
  std::vector<std::uint8_t> dac(platform::DEFAULT_PALETTE.begin(), platform::DEFAULT_PALETTE.end());
  // Entries 0 and 1, then entry 5 after a skip of 3.
  const Bytes palette = writer::color_payload({{0, {63, 0, 0, 0, 63, 0}}, {3, {1, 2, 3}}});
  for (std::size_t i = 0; i < 6; ++i) dac[i] = std::vector<std::uint8_t>{63, 0, 0, 0, 63, 0}[i];
  dac[15] = 1, dac[16] = 2, dac[17] = 3;

  const Picture first = over(Picture(W * H, 0), pattern(3));
  // The delta reaches below the rows that the other chunks paint.
  Picture changed = first;
  for (std::size_t y = 20; y < 150; ++y) {
    for (std::size_t x = 40; x < 90; ++x) changed[y * W + x] = 9;
  }
  const Picture black = over(changed, Picture(W * ROWS, 0));
  const Picture copied = over(changed, pattern(5));
  t.records = {
      // Palette padded to an even length, as stored files do, then the first picture.
      frame({chunk(FLI_COLOR, palette, /*pad=*/true),
             chunk(FLI_BRUN, fli::encode::brun_picture(pattern(3), W))}),
      // Only the low byte of the type word selects the decoder.
      frame({chunk(0x010C, fli::encode::lc_delta(first, changed))}),
      // The size field claims more than the chunk holds; the next record follows anyway.
      frame({writer::chunk_with_size(100, FLI_BLACK, {})}),
      frame({chunk(FLI_COPY, pattern(5))}),
      frame({chunk(FLI_BRUN, fli::encode::brun_picture(pattern(3), W))}),
  };
  t.pictures = {first, changed, black, copied, over(changed, pattern(3))};
  t.dacs.assign(5, dac);
  t.file = fli_file({.frames = 4, .height = ROWS}, t.records);
  return t;
}

}  // namespace fixture
