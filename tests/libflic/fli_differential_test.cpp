// The reentrant FLI reading held equal to the player's: the picture (the
// whole 64 KiB window) and the DAC after every record, the records and
// chunks decoded, the fault and its words, over two passes, for the real
// files, the fuzz corpus, the regression files and a table of the player's
// edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flc/fli_decoder.h"
#include "flc/input.h"
#include "fli/writer.h"
#include "platform/machine/video.h"
#include "player/player.h"
#include "player/unattended.h"
#include "test_support.h"

#ifndef FLI_SOURCE_DIR
#error FLI_SOURCE_DIR names the project folder
#endif

namespace {

using fli::writer::Bytes;
using fli::writer::operator+;
using fli::writer::operator+=;
namespace w = fli::writer;

// What one reader did with a file, in a form both readers can fill. `windows` and `dacs` get one
// entry each at the same moment, so index i means the same record in both.
struct Trace {
  // After each record decoded: the window and the DAC.
  std::vector<std::vector<std::uint8_t>> windows;
  std::vector<std::vector<std::uint8_t>> dacs;
  std::uint64_t records = 0;
  std::uint64_t chunks = 0;
  std::string fault;  // the words, without the player's leading newline and space
};

// Used by both readers, as the key press that stops the player and as the loop bound of the
// decoder; the traces match only if they run equally long.
constexpr int PASSES = 2;

// Plays the file from memory without a user and collects the trace through the observer. The bytes
// are taken by value because fmemopen wants a buffer that is not const.
Trace player_trace(Bytes file) {
  Trace trace;
  if (file.empty()) file.push_back(0);
  const std::size_t size = file.size();
  std::FILE* stream = fmemopen(file.data(), size, "rb");
  // fmemopen refuses an empty buffer; the byte given is not read.
  struct Seen {
    Trace* trace;
    std::uint64_t records = 0;
  } seen{&trace};
  // The callback is a plain function pointer and cannot capture, so the trace and the last count
  // seen travel through `context`.
  const fli::PlaybackObserver observer{
      .context = &seen, .console_polled = [](void* context) {
        auto& s = *static_cast<Seen*>(context);
        // The console may be polled many times for one record. Only a poll that finds a higher
        // count takes a snapshot; two records between polls would give one snapshot, and the
        // comparison of sizes would then fail.
        if (fli::playback_counts.records_decoded <= s.records) return;
        s.records = fli::playback_counts.records_decoded;
        s.trace->windows.emplace_back(platform::display_memory(),
                                      platform::display_memory() + platform::DISPLAY_MEMORY_BYTES);
        s.trace->dacs.emplace_back(platform::dac(), platform::dac() + platform::DAC_BYTES);
      }};
  std::string message;
  const int status = fli::play_unattended(stream, {.key_after_passes = PASSES}, observer, &message);
  // The text starts at the first character that is neither newline nor space, index 2 in "\n CHUNK
  // data overruns frame 0". With no such character the search gives npos, which min turns into the
  // size, so substr returns an empty string instead of throwing.
  if (status != 0) trace.fault = message.substr(std::min(message.find_first_not_of("\n "), message.size()));
  trace.records = fli::playback_counts.records_decoded;
  trace.chunks = fli::playback_counts.chunks_decoded;
  // The player works on global state, so this comes after everything needed has been copied out
  // and before the next file is played.
  fli::reset_system();
  return trace;
}

// Drives the decoder by hand where the player runs itself: one snapshot for each record that next
// reports, over PASSES passes. A file refused on opening returns with only the fault set, zero
// counts and no snapshots.
Trace reentrant_trace(const Bytes& file, std::size_t size) {
  Trace trace;
  base::Result<flc::FliDecoder> opened = flc::FliDecoder::from_input(flc::memory_input({file.data(), size}));
  if (!opened) {
    trace.fault = opened.error().what;
    return trace;
  }
  flc::FliDecoder& decoder = *opened;
  for (int pass = 0; pass < PASSES && trace.fault.empty(); ++pass) {
    // Only passes after the first need a restart; a freshly opened decoder is already at its
    // start.
    if (pass > 0) decoder.restart();
    while (true) {
      // There are three outcomes: an error is a fault and ends both loops, false is the end of the
      // pass, and true means a record was decoded and its picture can be copied.
      const base::Result<bool> read = decoder.next();
      if (!read) {
        trace.fault = read.error().what;
        break;
      }
      if (!*read) break;
      trace.windows.emplace_back(decoder.window(), decoder.window() + flc::FliDecoder::WINDOW_BYTES);
      trace.dacs.emplace_back(decoder.dac(), decoder.dac() + platform::DAC_BYTES);
    }
  }
  trace.records = decoder.records_decoded();
  trace.chunks = decoder.chunks_decoded();
  return trace;
}

// Reads the file both ways and compares fault, counts and pictures. An ASSERT here leaves only
// this function, so the caller goes on to its next file.
void expect_same_reading(const Bytes& file, const std::string& name) {
  SCOPED_TRACE(name);
  const Trace player = player_trace(file);
  const Trace reentrant = reentrant_trace(file, file.size());
  EXPECT_EQ(reentrant.fault, player.fault);
  EXPECT_EQ(reentrant.records, player.records);
  EXPECT_EQ(reentrant.chunks, player.chunks);
  // Must hold before the loop, which indexes the decoder's lists by the player's length.
  ASSERT_EQ(reentrant.windows.size(), player.windows.size());
  for (std::size_t i = 0; i < player.windows.size(); ++i) {
    // Compared with == inside ASSERT_TRUE so that a difference names the record instead of
    // printing two 64 KiB windows.
    ASSERT_TRUE(reentrant.windows[i] == player.windows[i]) << "picture after record " << i;
    ASSERT_TRUE(reentrant.dacs[i] == player.dacs[i]) << "DAC after record " << i;
  }
}

// The error code lets a missing folder give an empty list instead of an exception. Sorting makes
// the order independent of the file system.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FliDifferential, RealFilesAndTheFuzzCorpusReadAsThePlayerReadsThem) {
  SKIP_WITHOUT_TESTDATA();
  std::vector<std::string> files = files_in(fixture::testdata_dir());
  for (const char* folder : {"tests/fuzz/corpus", "tests/regressions"}) {
    const std::vector<std::string> more = files_in(std::filesystem::path(FLI_SOURCE_DIR) / folder);
    files.insert(files.end(), more.begin(), more.end());
  }
  files.push_back(std::string(FLI_SOURCE_DIR) + "/assets/demo.fli");
  std::size_t read = 0;
  for (const std::string& path : files) {
    // Notes kept beside the samples are passed over and not counted as read.
    if (path.ends_with(".md")) continue;
    expect_same_reading(fixture::read_file(path), path);
    ++read;
  }
  // Since files_in is silent about a missing folder, this keeps the test from passing with little
  // or nothing compared.
  EXPECT_GT(read, 100u);
}

// Records' chunks and files around them.
Bytes colour(const std::vector<w::ColorPacket>& packets) {
  return w::chunk(fli::FLI_COLOR, w::color_payload(packets));
}
Bytes file_of(std::vector<Bytes> records, std::uint16_t frames, std::uint16_t width = 320,
              std::uint16_t height = 200) {
  return w::fli_file({.frames = frames, .width = width, .height = height}, records);
}
// The header says one frame; the empty second record is the ring record that closes the pass.
Bytes one_record(const std::vector<Bytes>& chunks, std::uint16_t width = 320, std::uint16_t height = 200) {
  return file_of({w::frame(chunks), w::frame({})}, 1, width, height);
}
// Each row is 127 + 127 + 66 = 320 pixels, exactly one screen line, with the middle run one value
// higher so that a shifted row shows.
Bytes brun_rows(std::size_t rows, std::uint8_t value) {
  Bytes payload;
  for (std::size_t y = 0; y < rows; ++y) {
    payload += w::brun_row({{127, {value}}, {127, {static_cast<std::uint8_t>(value + 1)}}, {66, {value}}});
  }
  return payload;
}

TEST(FliDifferential, TheEdgeCasesOfThePlayerReadAlike) {
  const Bytes literal = w::repeat(100, 7);
  std::vector<std::uint8_t> bright(3 * 256);
  // The values run over the whole byte range, so many exceed 63, the largest a six-bit colour can
  // hold.
  for (std::size_t i = 0; i < bright.size(); ++i) bright[i] = static_cast<std::uint8_t>(i * 37);
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      // Rows past the window wrap: 320 * y at 16 bits.
      {"byte-run rows past the window", one_record({w::chunk(fli::FLI_BRUN, brun_rows(300, 9))}, 320, 300)},
      {"byte-run row longer than the screen spills",
       one_record({w::chunk(fli::FLI_BRUN, w::brun_row({{127, {1}}, {127, {2}}, {127, {3}}}) + brun_rows(199, 4))})},
      {"line band wrapping at 16 bits paints nothing",
       one_record({w::chunk(fli::FLI_LC, w::lc_payload(65530, {{{0, 5, {1, 2, 3, 4, 5}}}, {}, {}, {}, {}, {}, {}, {}, {}, {}}))})},
      {"line past the window's end is cut",
       one_record({w::chunk(fli::FLI_LC, w::lc_payload(204, {{{250, 100, literal}, {200, -128, {3}}}}))})},
      {"line repeat of 0 takes its byte",
       one_record({w::chunk(fli::FLI_LC, w::lc_payload(3, {{{1, 0, {9}}, {2, 3, {1, 2, 3}}}}))})},
      {"pad byte stepped over",
       one_record({w::chunk(fli::FLI_LC, w::lc_payload(0, {{{0, 2, {5, 6}}}}), true), colour({{0, {63, 0, 0}}})})},
      {"pad claimed at the end of the data",
       file_of({w::frame({w::chunk_with_size(16, fli::FLI_LC, w::lc_payload(0, {{{0, 2, {5, 6}}}}))}), w::frame({})}, 1)},
      {"six-bit colours keep their low bits", one_record({colour({{0, bright}})})},
      // 256 entries a packet: the index passes 65535 and comes back into the DAC.
      {"colour index wraps at 16 bits",
       [] {
         std::vector<w::ColorPacket> packets;
         for (int k = 0; k < 258; ++k) {
           // Packet k sets entry 256 * k + 255. For k = 256 that is 65791, or 255 at 16 bits, the
           // entry packet 0 set. The first byte is 0 in both, so k >> 2, 64 against 0, tells them
           // apart.
           packets.push_back({255, {static_cast<std::uint8_t>(k), 2, static_cast<std::uint8_t>(k >> 2)}});
         }
         return one_record({colour(packets)});
       }()},
      {"black of the header's huge size",
       one_record({w::chunk(fli::FLI_BRUN, brun_rows(200, 3)), w::chunk(fli::FLI_BLACK, {})}, 65535, 65535)},
      {"black chunks repeated", one_record(std::vector<Bytes>(500, w::chunk(fli::FLI_BLACK, {})))},
      {"copy of width 0", one_record({w::chunk(fli::FLI_COPY, {})}, 0, 200)},
      {"copy of 320 x 156", one_record({w::chunk(fli::FLI_COPY, w::repeat(320 * 156, 5))}, 320, 156)},
      {"record size past 16 bits",
       file_of({w::frame({colour({{0, {1, 2, 3}}})}, {.size = 0x10000 + 16 + 11}), w::frame({})}, 1)},
      {"no records at 65535 frames", file_of({w::frame({})}, 0xFFFF)},
      {"no frames, only the ring", file_of({w::frame({colour({{0, {1, 2, 3}}})})}, 0)},
      {"fewer records than frames",
       file_of({w::frame({colour({{0, {1, 2, 3}}})}), w::frame({colour({{1, {4, 5, 6}}})})}, 5)},
      {"records past the ring unread",
       file_of({w::frame({colour({{0, {1, 2, 3}}})}), w::frame({colour({{0, {9, 9, 9}}})}),
                w::frame({w::chunk(0x77, {})})},
               1)},
      {"later passes from record 1",
       file_of({w::frame({colour({{0, {1, 2, 3}}})}), w::frame({colour({{1, {4, 5, 6}}})}),
                w::frame({colour({{2, {7, 8, 9}}})})},
               2)},
      // Every fault.
      {"file magic", w::fli_file({.magic = 0x1234}, {})},
      {"file header cut short",
       [] {
         Bytes file = w::fli_file({}, {});
         file.resize(100);
         return file;
       }()},
      {"empty file", {}},
      {"frame magic", file_of({w::frame({}, {.magic = 0xF100})}, 1)},
      {"record too big", file_of({w::frame({}, {.size = 50017})}, 1)},
      {"record of 50000 bytes of data", file_of({w::frame({}, {.size = 50016})}, 1)},
      {"record size under its header wraps", file_of({w::frame({}, {.size = 10})}, 1)},
      {"chunk type unknown", one_record({w::chunk(0x80, {})})},
      {"chunk type unknown, low", one_record({w::chunk(0x17, {})})},
      {"chunk data overruns", file_of({w::frame({w::chunk(fli::FLI_COPY, w::repeat(1000, 1))}), w::frame({})}, 1)},
      {"chunk header overruns", file_of({w::frame({}, {.chunks = 1}), w::frame({})}, 1)},
      {"end of file in a frame header",
       [] {
         Bytes file = file_of({w::frame({}), w::frame({})}, 1);
         // An empty record is a 16-byte header, so 11 bytes of the second one remain.
         file.resize(file.size() - 5);
         return file;
       }()},
      {"end of file in a record's data",
       [] {
         Bytes file = one_record({colour({{0, {1, 2, 3}}})});
         // Keeps the 128-byte file header, the 16-byte record header and 4 bytes of data, so the
         // file ends inside the chunk's own 6-byte header.
         file.resize(128 + 16 + 4);
         return file;
       }()},
  };
  for (const Case& c : cases) expect_same_reading(c.file, c.name);
}

}  // namespace
