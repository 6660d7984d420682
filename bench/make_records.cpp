// Writes an FLI file of RECORDS frame records (2 to 65536), for measuring how
// the player's memory grows with the file: a colour chunk and a full-screen
// byte-run picture first, then line-compressed deltas that alternate between
// two pictures, and a ring record leading back to the first picture. The file
// is written record by record, so a file of hundreds of megabytes costs this
// program no more memory than a small one.
//
// Usage: make_records RECORDS OUTPUT.fli
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "encode/simple_coders.h"
#include "fli/writer.h"

namespace {

namespace writer = fli::writer;

using writer::Bytes;
using writer::operator+=;
using Picture = std::vector<std::uint8_t>;

using fli::FLI_BRUN;
using fli::FLI_COLOR;
using fli::FLI_LC;

// Diagonal bands, with short dashes on every fourth row that `shift` moves:
// each delta holds about 5 KB.
Picture picture(int shift) {
  Picture pixels(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool plaid = y % 4 == 0 && (x + shift) % 24 < 3;
      pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(plaid ? 255 : (x + y) / 8);
    }
  }
  return pixels;
}

void write(std::ofstream& out, const Bytes& bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc == 3 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (records < 2 || records > 65536) {
    std::fprintf(stderr, "usage: %s RECORDS OUTPUT.fli  (RECORDS from 2 to 65536)\n", argv[0]);
    return 2;
  }
  const Picture first = picture(0);
  const Picture second = picture(5);
  Bytes rgb;
  for (int entry = 0; entry < 256; ++entry) {
    rgb += Bytes{static_cast<std::uint8_t>(entry / 4), static_cast<std::uint8_t>(63 - entry / 4),
                 static_cast<std::uint8_t>(entry % 64)};
  }
  const Bytes opening = writer::frame({writer::chunk(FLI_COLOR, writer::color_payload({{0, rgb}}), true),
                                       writer::chunk(FLI_BRUN, fli::encode::brun_picture(first, 320), true)});
  const Bytes forward = writer::frame({writer::chunk(FLI_LC, fli::encode::lc_delta(first, second), true)});
  const Bytes back = writer::frame({writer::chunk(FLI_LC, fli::encode::lc_delta(second, first), true)});

  // The header as fli_file writes it, with the size of the whole file.
  std::uint64_t size = 128 + opening.size();
  for (long record = 1; record < records; ++record) size += (record % 2 == 1 ? forward : back).size();
  Bytes header = writer::fli_file({.frames = static_cast<std::uint16_t>(records - 1)}, {});
  const Bytes size_field = writer::u32(static_cast<std::uint32_t>(size));
  std::copy(size_field.begin(), size_field.end(), header.begin());

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  write(out, header);
  write(out, opening);
  // The records alternate, so an odd count ends on the first picture.
  for (long record = 1; record < records; ++record) write(out, record % 2 == 1 ? forward : back);
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  std::printf("%s: %ld records, %llu bytes\n", argv[2], records, static_cast<unsigned long long>(size));
  return 0;
}
