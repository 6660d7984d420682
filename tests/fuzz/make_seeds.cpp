// Writes the fuzzer's seed corpus with the library's writer: small files that
// reach every decoder and the loop's edges, FLI and FLC, so fuzzing starts
// from valid shapes.
//
// Usage: make_seeds DIRECTORY
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encode/simple_coders.h"
#include "fli/writer.h"

namespace {

using namespace fli::writer;
using fli::FLI_BLACK;
using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_COPY;
using fli::FLI_LC;

// A small picture with runs and noise, so brun_picture and lc_delta emit
// both kinds of packet.
std::vector<std::uint8_t> picture(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::size_t x = i % width;
    pixels[i] = static_cast<std::uint8_t>(x < width / 2 ? seed : (i * 7 + seed) % 13);
  }
  return pixels;
}

void write(const std::string& directory, const std::string& name, const Bytes& bytes) {
  std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  const Bytes palette = chunk(FLI_COLOR, color_payload({{0, {0, 0, 0, 63, 0, 0}}, {3, {0, 63, 0}}}), true);
  const Bytes full_palette = chunk(FLI_COLOR, color_payload({{0, repeat(768, 21)}}));

  // A tiny animation: palette and byte-run picture, an LC delta, the ring frame.
  {
    const auto first = picture(16, 8, 1);
    auto second = first;
    second[3] = 9;
    second[16 * 5 + 2] = 4;
    std::vector<std::uint8_t> first_screen(320 * 200, 0), second_screen(320 * 200, 0);
    for (std::size_t y = 0; y < 8; ++y) {
      for (std::size_t x = 0; x < 16; ++x) {
        first_screen[y * 320 + x] = first[y * 16 + x];
        second_screen[y * 320 + x] = second[y * 16 + x];
      }
    }
    write(dir, "brun_lc_loop.fli",
          fli_file({.frames = 2, .width = 16, .height = 8},
                   {frame({palette, chunk(FLI_BRUN, fli::encode::brun_picture(first, 16), true)}),
                    frame({chunk(FLI_LC, fli::encode::lc_delta(first_screen, second_screen), true)}),
                    frame({chunk(FLI_LC, fli::encode::lc_delta(second_screen, first_screen), true)})}));
  }
  write(dir, "copy_black.fli",
        fli_file({.frames = 1, .width = 12, .height = 4},
                 {frame({chunk(FLI_COPY, picture(12, 4, 3)), chunk(FLI_BLACK, {})}), frame({full_palette})}));
  write(dir, "lc_edges.fli",
        fli_file({.frames = 0},
                 {frame({chunk(FLI_LC, lc_payload(199, {{LcPacket{250, 100, repeat(100, 7)}},
                                                        {LcPacket{0, -128, {5}}, LcPacket{255, 0, {1}}}})),
                         chunk(FLI_LC, lc_payload(65535, 2, {})), chunk(FLI_LC, lc_payload(10, 0, {}))})}));
  write(dir, "brun_spill.fli",
        fli_file({.frames = 0, .width = 320, .height = 2},
                 {frame({chunk(FLI_BRUN, brun_row({{127, {5}}, {-3, {1, 2, 3}}, {0, {9}}}) +
                                             brun_row({{-128, repeat(128, 4)}, {127, {6}}, {127, {7}}}))})}));
  write(dir, "black_wide.fli",
        fli_file({.frames = 0, .width = 400, .height = 300},
                 {frame({chunk(FLI_BLACK, {}), chunk(FLI_BLACK, {})})}));
  write(dir, "colour_wrap.fli",
        fli_file({.frames = 1},
                 {frame({chunk(FLI_COLOR, color_payload({{250, repeat(30, 1)}, {255, {1, 2, 3}}}))}),
                  frame({}, {.chunks = 0})}));
  write(dir, "empty_records.fli", fli_file({.frames = 3}, {frame({}), frame({}), frame({}), frame({})}));
  write(dir, "type_high_byte.fli", fli_file({.frames = 0}, {frame({chunk(0x010D, {})})}));

  // FLC: every chunk type and word opcode, a prefix record, an unknown
  // record and chunk, odd widths, and files with and without a ring record.
  {
    const auto first = picture(9, 5, 2);
    auto second = first;
    second[8] = 3;          // the last pixel of an odd width
    second[9 * 4 + 3] = 7;  // after skipped lines
    const Bytes prefix = frame({chunk(0x0003, {1, 2, 3, 4})}, {.magic = fli::PREFIX_TYPE});
    write(dir, "flc_all_types.flc",
          flc_file(
              {.frames = 3, .width = 9, .height = 5, .speed_ms = 40, .aspect_dx = 6, .aspect_dy = 5},
              {prefix,
               frame({chunk(fli::FLC_THUMBNAIL, repeat(12, 1)),
                      chunk(fli::FLC_COLOR_256, color_payload({{0, repeat(768, 200)}, {250, repeat(30, 9)}})),
                      chunk(FLI_BRUN, fli::encode::brun_picture(first, 9), true)}),
               frame({chunk(fli::FLC_WORD_DELTA, fli::encode::word_delta(first, second, 9, 5)),
                      chunk(fli::FLC_WORD_DELTA,
                            word_delta_payload({{{skip_lines(2), last_pixel(4)},
                                                 {{1, 2, {1, 2, 3, 4}}, {0, -3, {5, 6}}, {3, 0, {}}}},
                                                {{}, {{9, 1, {7, 8}}}}})),
                      chunk(0x0107, {1, 0, 0, 0})},
                     {.delay_ms = 20}),
               frame({}, {.magic = 0x1234}),
               frame({chunk(FLI_COLOR, color_payload({{1, {63, 64, 127}}})),
                      chunk(FLI_LC, lc_payload(3, {{{8, 3, {1, 2, 3}}}, {{0, -20, {4}}}, {}})),
                      chunk(FLI_COPY, picture(9, 5, 4)), chunk(FLI_BLACK, {})}),
               frame({chunk(fli::FLC_WORD_DELTA, fli::encode::word_delta(second, first, 9, 5))})}));
  }
  {
    // No ring record, and the last chunk's pad byte lost at the end of the file.
    Bytes file = flc_file({.frames = 2, .width = 5, .height = 3},
                          {frame({chunk(FLI_BRUN, fli::encode::brun_picture(picture(5, 3, 1), 5), true)})});
    file.pop_back();
    write(dir, "flc_no_ring.flc", file);
  }
  return 0;
}
