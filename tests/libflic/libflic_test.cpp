// The C interface through libflic.so.0 as callers see it: opening and its
// failures, passes, rewinding and seeking, streams without seek, failing
// callbacks, the changed area, and the writer, whose files are read back by
// the plain reading written from the format's meaning.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "encode/plain_reader.h"
#include "fli/format.h"
#include "fli/writer.h"
#include "flic.h"
#include "test_support.h"

namespace {

using fli::writer::Bytes;
using fli::writer::operator+;
using fli::writer::operator+=;
namespace w = fli::writer;

// Lets a unique_ptr end a handle through flic_close, so a test that stops early at a failed ASSERT
// still releases it.
struct Closer {
  void operator()(flic_file* f) const { flic_close(f); }
};
using File = std::unique_ptr<flic_file, Closer>;

// Opens a file held in memory and expects the given status. A failed open is expected to give a
// handle too, since that is where the reason is asked for. Callers keep the bytes in a local
// declared before the File, so they outlive the handle.
File open_bytes(const Bytes& bytes, int expected = FLIC_OK) {
  flic_file* file = nullptr;
  EXPECT_EQ(flic_open_memory(bytes.data(), bytes.size(), &file), expected) << flic_error_message(file);
  EXPECT_NE(file, nullptr);
  return File(file);
}

// A frame's picture and palette, copied.
struct Seen {
  std::uint32_t number = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> palette;
  std::uint32_t delay_ms = 0;
  // In the order x, y, width, height, which the tests rely on when they compare the four at once.
  std::uint32_t changed[4] = {};
  bool palette_changed = false;
};

// Takes the next frame and copies it out of the handle, so that it can be compared after later
// calls. If no frame comes, the test is marked failed and the Seen returned has no pixels and no
// palette; code that indexes into those needs the frame to have come.
Seen see(flic_file* file) {
  flic_info info{};
  EXPECT_EQ(flic_get_info(file, &info), FLIC_OK);
  flic_frame frame{};
  Seen seen;
  const int status = flic_next_frame(file, &frame);
  EXPECT_EQ(status, FLIC_OK) << flic_error_message(file);
  if (status != FLIC_OK) return seen;
  seen.number = frame.number;
  for (std::uint32_t y = 0; y < info.height; ++y) {
    // Rows in the handle lie `stride` bytes apart. Copying `width` bytes of each packs them, so
    // pixel (x, y) ends up at y * width + x.
    const std::uint8_t* row = frame.pixels + y * frame.stride;
    seen.pixels.insert(seen.pixels.end(), row, row + info.width);
  }
  seen.palette.assign(frame.palette, frame.palette + 768);
  seen.delay_ms = frame.delay_ms;
  seen.changed[0] = frame.changed_x;
  seen.changed[1] = frame.changed_y;
  seen.changed[2] = frame.changed_width;
  seen.changed[3] = frame.changed_height;
  seen.palette_changed = frame.palette_changed != 0;
  return seen;
}

// A fresh folder, removed at the test's end by whoever looks: small.
std::string temporary_folder() {
  // mkdtemp replaces the six X's in place, so `name` is the real path afterwards.
  std::string name = (std::filesystem::temp_directory_path() / "libflic_test.XXXXXX").string();
  if (!mkdtemp(name.data())) return {};
  return name;
}

// Steps without looking at the frame, for calls where an end or an error is the expected answer
// and see() would fail the test.
int next_status(flic_file* file) {
  flic_frame frame{};
  return flic_next_frame(file, &frame);
}

// An FLC file of 64 x 32: frame k fills row k with value k + 1 over a black
// picture, by a word delta, the first frame sets colours; the ring record
// clears row `frames - 1`... in short, frames that each differ in one row.
Bytes rows_flc(std::uint16_t frames, bool ring, std::uint16_t delay_ms = 0) {
  // The records in file order: a prefix record without chunks, the frames, and then the ring
  // record if one is wanted.
  std::vector<Bytes> records;
  records.push_back(w::frame({}, {.magic = fli::PREFIX_TYPE}));
  // The ring is made as one more step, k == frames. With 3 frames it draws row 3 with value 4, a
  // row no other frame touches, which is how the tests recognise its picture.
  for (std::uint16_t k = 0; k < frames + (ring ? 1 : 0); ++k) {
    std::vector<Bytes> chunks;
    if (k == 0)
      chunks.push_back(w::chunk(fli::FLC_COLOR_256, w::color_payload({{0, {10, 20, 30, 40, 50, 60}}})));
    // Rows wrap after 32, the picture's height. Row 0 needs no skip in front of it, so it gets a
    // line without one.
    const std::uint16_t row = k % 32;
    std::vector<w::WordLine> lines;
    if (row > 0)
      lines.push_back({{w::skip_lines(row)}, {{0, -32, {static_cast<std::uint8_t>(k + 1), 1}}}});
    else
      lines.push_back({{}, {{0, -32, {static_cast<std::uint8_t>(k + 1), 1}}}});
    chunks.push_back(w::chunk(fli::FLC_WORD_DELTA, w::word_delta_payload(lines)));
    // A record's delay rises by one per record, so it tells which record a frame came from: from
    // 20, frame 1 has 21 and the ring after 3 frames has 23. With 0 the records carry no delay of
    // their own.
    records.push_back(
        w::frame(chunks, {.delay_ms = static_cast<std::uint16_t>(delay_ms ? delay_ms + k : 0)}));
  }
  return w::flc_file({.frames = frames, .width = 64, .height = 32, .speed_ms = 33}, records);
}

// A handle from a failed open keeps its error: later calls on it return the same status, and it
// still has to be closed.
TEST(Libflic, OpenFailuresGiveAHandleWithTheReason) {
  flic_file* file = nullptr;
  EXPECT_EQ(flic_open("/nonexistent/a.fli", &file), FLIC_ERR_IO);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(flic_error_message(file), "No such file or directory");
  flic_info info{};
  EXPECT_EQ(flic_get_info(file, &info), FLIC_ERR_IO);
  EXPECT_EQ(next_status(file), FLIC_ERR_IO);
  EXPECT_EQ(flic_rewind(file), FLIC_ERR_IO);
  flic_close(file);

  // A folder is an input error with its own words, not a fault in the format.
  EXPECT_EQ(flic_open(std::filesystem::temp_directory_path().c_str(), &file), FLIC_ERR_IO);
  EXPECT_STREQ(flic_error_message(file), "Is a directory");
  flic_close(file);

  const Bytes wrong = w::fli_file({.magic = 0x1234}, {});
  File bad = open_bytes(wrong, FLIC_ERR_FORMAT);
  EXPECT_STREQ(flic_error_message(bad.get()), "FLI Magic number of 1234 not known");
  EXPECT_EQ(next_status(bad.get()), FLIC_ERR_FORMAT);

  // A null pointer with a size above 0 is refused without a handle. `file` still held the closed
  // handle's address, so the null shows that the call sets it even when it refuses.
  EXPECT_EQ(flic_open_memory(nullptr, 4, &file), FLIC_ERR_ARGUMENT);
  EXPECT_EQ(file, nullptr);
  // Without a handle there is nowhere to keep a message, so null gives a fixed text.
  EXPECT_STREQ(flic_error_message(nullptr), "out of memory");
  flic_close(nullptr);
  EXPECT_STRNE(flic_version_string(), "");
}

TEST(Libflic, APassGivesTheFramesThenEndsAtTheRingAndRewindsThroughIt) {
  const Bytes file = rows_flc(3, true, 20);
  File f = open_bytes(file);
  flic_info info{};
  ASSERT_EQ(flic_get_info(f.get(), &info), FLIC_OK);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.frames, 3u);
  EXPECT_EQ(info.magic, 0xAF12);
  EXPECT_EQ(info.delay_ms, 33u);
  EXPECT_EQ(info.aspect_x, 1u);
  // The info carries the file's first 128 bytes unchanged.
  EXPECT_EQ(std::memcmp(info.header, file.data(), 128), 0);

  std::vector<Seen> pass;
  for (int k = 0; k < 3; ++k) pass.push_back(see(f.get()));
  EXPECT_EQ(pass[0].number, 0u);
  EXPECT_EQ(pass[2].number, 2u);
  EXPECT_EQ(pass[1].delay_ms, 21u);  // the record's own delay
  EXPECT_TRUE(pass[0].palette_changed);
  EXPECT_FALSE(pass[1].palette_changed);
  // Byte 3 is the red of entry 1, the 40 in the colour chunk; an FLC's colours come through
  // unscaled.
  EXPECT_EQ(pass[0].palette[3], 40);
  // Frame 1 changed row 1 alone.
  EXPECT_EQ(std::vector<std::uint32_t>(pass[1].changed, pass[1].changed + 4),
            (std::vector<std::uint32_t>{0, 1, 64, 1}));
  // The first frame's delta touches row 0 alone, but with no frame before it the whole picture
  // counts as changed.
  EXPECT_EQ(std::vector<std::uint32_t>(pass[0].changed, pass[0].changed + 4),
            (std::vector<std::uint32_t>{0, 0, 64, 32}));
  // Asked twice because the end has to stay the end until a rewind or a seek.
  EXPECT_EQ(next_status(f.get()), FLIC_END);
  EXPECT_EQ(next_status(f.get()), FLIC_END);

  // Frame 0 of the next pass is the ring record's picture: rows 0 to 3 set.
  ASSERT_EQ(flic_rewind(f.get()), FLIC_OK);
  // Value 4 in row 3 and a delay of 20 + 3 = 23 can come only from the ring record, so this frame
  // was not decoded from the file's start.
  const Seen again = see(f.get());
  EXPECT_EQ(again.number, 0u);
  EXPECT_EQ(again.pixels[3 * 64], 4);
  EXPECT_EQ(again.delay_ms, 23u);
  EXPECT_EQ(see(f.get()).number, 1u);

  // Mid-pass, a rewind reads on through the ring and starts there.
  ASSERT_EQ(flic_rewind(f.get()), FLIC_OK);
  EXPECT_EQ(see(f.get()).pixels, again.pixels);

  // Seeking: frame n whole, the same pixels as the pass gave.
  ASSERT_EQ(flic_seek_frame(f.get(), 2), FLIC_OK);
  const Seen two = see(f.get());
  EXPECT_EQ(two.number, 2u);
  EXPECT_EQ(two.pixels[3 * 64], 4);  // in later passes the ring's row 3 stays
  // After a seek the caller's last picture may be any other frame, so the area must cover
  // everything.
  EXPECT_EQ(two.changed[2] * two.changed[3], 64u * 32u);
  // Frames are numbered from 0, so with 3 of them 2 is the last. The refused seek must leave the
  // handle usable, which the seek back to frame 1 then shows.
  EXPECT_EQ(flic_seek_frame(f.get(), 3), FLIC_ERR_ARGUMENT);
  EXPECT_STRNE(flic_error_message(f.get()), "");
  ASSERT_EQ(flic_seek_frame(f.get(), 1), FLIC_OK);
  EXPECT_EQ(see(f.get()).number, 1u);
}

// No record leads from the last picture back to the first, so frame 0 after a rewind must equal
// the one decoded first, in pixels and delay.
TEST(Libflic, WithoutARingARewindStartsTheFileOver) {
  const Bytes file = rows_flc(3, false);
  File f = open_bytes(file);
  const Seen first = see(f.get());
  see(f.get());
  see(f.get());
  EXPECT_EQ(next_status(f.get()), FLIC_END);
  ASSERT_EQ(flic_rewind(f.get()), FLIC_OK);
  const Seen again = see(f.get());
  EXPECT_EQ(again.pixels, first.pixels);
  EXPECT_EQ(again.delay_ms, first.delay_ms);
}

// The state behind the callbacks. It borrows the bytes, and reads fail once `at` has reached
// `fail_at`; the default is never reached.
struct Stream {
  const Bytes* bytes;
  std::size_t at = 0;
  std::size_t fail_at = SIZE_MAX;
};

// Gives at most 3 bytes a call, so the library has to put its headers and chunks together from
// short reads. It returns 0 at the end of the bytes and -1 for a failure.
std::ptrdiff_t read_few(void* user, void* buffer, std::size_t size) {
  auto& s = *static_cast<Stream*>(user);
  if (s.at >= s.fail_at) return -1;
  // The last term cannot wrap below zero, since reads stop at the size and seek_to refuses offsets
  // beyond it.
  const std::size_t n = std::min({size, std::size_t{3}, s.bytes->size() - s.at});
  std::memcpy(buffer, s.bytes->data() + s.at, n);
  s.at += n;
  return static_cast<std::ptrdiff_t>(n);
}

// An offset equal to the size is accepted: it is the end, where the next read gives 0 bytes.
int seek_to(void* user, std::uint64_t offset) {
  auto& s = *static_cast<Stream*>(user);
  if (offset > s.bytes->size()) return -1;
  s.at = static_cast<std::size_t>(offset);
  return 0;
}

TEST(Libflic, StreamsWithoutSeekGoOnlyForward) {
  const Bytes file = rows_flc(4, true);
  Stream stream{&file};
  const flic_io io{read_few, nullptr};
  flic_file* raw = nullptr;
  ASSERT_EQ(flic_open_io(&io, &stream, &raw), FLIC_OK);
  File f(raw);
  // A forward seek works by reading on through the frames between, so it needs no seek callback.
  EXPECT_EQ(flic_seek_frame(f.get(), 2), FLIC_OK);
  EXPECT_EQ(see(f.get()).number, 2u);
  // Both ways back are refused, and neither may disturb the pass: frame 3 still follows frame 2.
  EXPECT_EQ(flic_seek_frame(f.get(), 1), FLIC_ERR_UNSUPPORTED);
  EXPECT_EQ(flic_rewind(f.get()), FLIC_ERR_UNSUPPORTED);
  EXPECT_EQ(see(f.get()).number, 3u);
  EXPECT_EQ(next_status(f.get()), FLIC_END);

  // With seek, the same stream rewinds.
  Stream seekable{&file};
  const flic_io both{read_few, seek_to};
  ASSERT_EQ(flic_open_io(&both, &seekable, &raw), FLIC_OK);
  File g(raw);
  see(g.get());
  EXPECT_EQ(flic_rewind(g.get()), FLIC_OK);
  EXPECT_EQ(see(g.get()).number, 0u);
}

TEST(Libflic, AFailingReadIsAnInputError) {
  const Bytes file = rows_flc(4, true);
  // 200 lies past the 128-byte header, so the open succeeds and the failure comes while frames are
  // being read.
  Stream stream{&file, 0, 200};
  const flic_io io{read_few, nullptr};
  flic_file* raw = nullptr;
  ASSERT_EQ(flic_open_io(&io, &stream, &raw), FLIC_OK);
  File f(raw);
  int status = FLIC_OK;
  // Five steps are enough for the four frames and the end, so the loop stops even if the failure
  // never shows.
  for (int k = 0; k < 5 && status == FLIC_OK; ++k) status = next_status(f.get());
  EXPECT_EQ(status, FLIC_ERR_IO);
  EXPECT_STREQ(flic_error_message(f.get()), "Input/output error");

  // Failing from the first byte makes the open itself fail, and the handle it gives must still be
  // closed.
  Stream at_once{&file, 0, 0};
  EXPECT_EQ(flic_open_io(&io, &at_once, &raw), FLIC_ERR_IO);
  flic_close(raw);
}

TEST(Libflic, AFaultEndsThePassWithThePlayersWordsUntilARewind) {
  // The second frame holds a chunk of unknown type 0x80. The message names it ff80, which is that
  // byte taken as signed and widened to 16 bits.
  const Bytes file = w::fli_file({.frames = 3}, {w::frame({w::chunk(fli::FLI_BLACK, {})}),
                                                 w::frame({w::chunk(0x80, {})}), w::frame({}), w::frame({})});
  File f = open_bytes(file);
  const Seen first = see(f.get());
  EXPECT_EQ(first.palette[3], 0);  // the adapter's default palette: entry 1 is blue
  EXPECT_EQ(first.palette[5], 170);
  EXPECT_EQ(first.delay_ms, 71u);  // 5 ticks of 1/70 s
  EXPECT_EQ(next_status(f.get()), FLIC_ERR_FORMAT);
  EXPECT_STREQ(flic_error_message(f.get()), "CHUNK type of ff80 unknown");
  // The fault is given again rather than skipped, so the frames behind it are not reached by
  // asking on.
  EXPECT_EQ(next_status(f.get()), FLIC_ERR_FORMAT);
  EXPECT_EQ(flic_rewind(f.get()), FLIC_OK);
  EXPECT_EQ(see(f.get()).number, 0u);
  // Frame 2 builds on frame 1, so the seek has to pass through the faulty record and meets the
  // same fault.
  EXPECT_EQ(flic_seek_frame(f.get(), 2), FLIC_ERR_FORMAT);
}

TEST(Libflic, FliFramesShowTheWindowAndTheDacExpanded) {
  const Bytes file = w::fli_file(
      {.frames = 2}, {w::frame({w::chunk(fli::FLI_COLOR, w::color_payload({{0, {63, 32, 1}}})),
                                w::chunk(fli::FLI_LC, w::lc_payload(10, {{{5, 3, {1, 2, 3}}}}))}),
                      w::frame({w::chunk(fli::FLI_LC, w::lc_payload(20, {{{7, -4, {9}}}}))}), w::frame({})});
  File f = open_bytes(file);
  flic_info info{};
  ASSERT_EQ(flic_get_info(f.get(), &info), FLIC_OK);
  EXPECT_EQ(info.width, 320u);
  EXPECT_EQ(info.aspect_x, 5u);
  EXPECT_EQ(info.aspect_y, 6u);
  const Seen zero = see(f.get());
  // The line skips 5 pixels and then sets 1, 2, 3 at x = 5, 6, 7, so x = 6 on row 10 holds 2.
  EXPECT_EQ(zero.pixels[10 * 320 + 6], 2);
  // A 6-bit level v becomes 4v + v / 16: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130, and 1
  // gives 4.
  EXPECT_EQ((std::vector<std::uint8_t>(zero.palette.begin(), zero.palette.begin() + 3)),
            (std::vector<std::uint8_t>{255, 130, 4}));
  const Seen one = see(f.get());
  // Skip 7, then 9 four times: x from 7 to 10 on row 20, which is 4 wide and 1 high.
  EXPECT_EQ(std::vector<std::uint32_t>(one.changed, one.changed + 4),
            (std::vector<std::uint32_t>{7, 20, 4, 1}));
  EXPECT_FALSE(one.palette_changed);
  EXPECT_EQ(next_status(f.get()), FLIC_END);
}

// Runs of four equal pixels, shifted row by row. Raising k by one changes every pixel, so a frame
// repeated or out of order cannot pass for its neighbour. At x = 9, y = 2, k = 1 the value is 2 +
// 2 + 1 = 5.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, std::uint32_t k) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x)
      pixels[y * width + x] = static_cast<std::uint8_t>((x / 4 + y + k) % 7);
  }
  return pixels;
}

TEST(Libflic, TheWriterWritesFilesOthersReadAsWritten) {
  const std::string folder = temporary_folder();
  std::vector<std::uint8_t> palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 5 + 3);
  for (const int variant : {FLIC_FLI, FLIC_FLC}) {
    SCOPED_TRACE(variant);
    const std::uint32_t width = variant == FLIC_FLI ? 320 : 50, height = variant == FLIC_FLI ? 200 : 30;
    const std::string path = folder + (variant == FLIC_FLI ? "/out.fli" : "/out.flc");
    flic_writer* writer = nullptr;
    ASSERT_EQ(flic_writer_open(path.c_str(), variant, width, height, 100, &writer), FLIC_OK);
    for (std::uint32_t k = 0; k < 3; ++k) {
      // Rows `width + 3` apart.
      std::vector<std::uint8_t> spaced((width + 3) * height, 99);
      // The pattern stays within 0 to 6, so the 99 between the rows would show at once if the
      // writer ignored the stride.
      const std::vector<std::uint8_t> pixels = pattern(width, height, k);
      for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(&spaced[y * (width + 3)], &pixels[y * width], width);
      ASSERT_EQ(flic_writer_add(writer, spaced.data(), width + 3, palette.data()), FLIC_OK);
    }
    ASSERT_EQ(flic_writer_finish(writer), FLIC_OK) << flic_writer_error_message(writer);
    flic_writer_close(writer);

    const fixture::PlainReading plain = fixture::read_plainly(fixture::read_file(path));
    EXPECT_EQ(plain.failure, "");
    EXPECT_TRUE(plain.doubtful.empty());
    ASSERT_EQ(plain.shown.size(), 4u);  // and the ring record
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(plain.shown[k].picture, pattern(width, height, static_cast<std::uint32_t>(k))) << k;
      for (std::size_t i = 0; i < 768; ++i) {
        // FLI keeps 6 bits a level, so the low two are lost: 8 is held as 2. FLC keeps the whole
        // byte.
        const std::uint8_t held =
            variant == FLIC_FLI ? static_cast<std::uint8_t>(palette[i] >> 2) : palette[i];
        ASSERT_EQ(plain.shown[k].dac[i], held) << i;
      }
    }
    // The ring record must lead back to the first picture, so that a player can loop without
    // starting the file over.
    EXPECT_EQ(plain.shown[3].picture, plain.shown[0].picture);
    const Bytes bytes = fixture::read_file(path);
    // FLI's speed in ticks of 1/70 s: 100 ms is 7; FLC's in milliseconds.
    EXPECT_EQ(fli::read_u16(bytes.data() + 16), variant == FLIC_FLI ? 7 : 100);
  }
}

// Each refused open still gives a writer that carries the message and has to be closed.
TEST(Libflic, TheWriterRefusesWhatItCannotWrite) {
  const std::string folder = temporary_folder();
  flic_writer* writer = nullptr;
  EXPECT_EQ(flic_writer_open((folder + "/a.fli").c_str(), FLIC_FLI, 640, 480, 50, &writer),
            FLIC_ERR_ARGUMENT);
  EXPECT_NE(std::string(flic_writer_error_message(writer)).find("320x200"), std::string::npos);
  // A writer whose open failed refuses pictures too, here before its null pixels and palette could
  // matter.
  EXPECT_EQ(flic_writer_add(writer, nullptr, 0, nullptr), FLIC_ERR_ARGUMENT);
  flic_writer_close(writer);
  EXPECT_EQ(flic_writer_open((folder + "/missing/a.flc").c_str(), FLIC_FLC, 8, 8, 50, &writer), FLIC_ERR_IO);
  flic_writer_close(writer);
  EXPECT_EQ(flic_writer_open((folder + "/a.flc").c_str(), 3, 8, 8, 50, &writer), FLIC_ERR_ARGUMENT);
  flic_writer_close(writer);

  // Noise needs more than a record's 50000 bytes.
  ASSERT_EQ(flic_writer_open((folder + "/noise.fli").c_str(), FLIC_FLI, 320, 200, 50, &writer), FLIC_OK);
  std::vector<std::uint8_t> noise(320 * 200), palette(768, 0);
  std::uint32_t state = 1;
  for (std::uint8_t& p : noise) {
    // A fixed start makes the same noise on each run. Bits 16 to 23 are used because the low bits
    // of such a generator repeat after short periods.
    state = state * 1103515245u + 12345u;
    p = static_cast<std::uint8_t>(state >> 16);
  }
  // 64000 pixels with hardly any runs do not fit, and the writer says so instead of writing a
  // record beyond the limit.
  EXPECT_EQ(flic_writer_add(writer, noise.data(), 320, palette.data()), FLIC_ERR_UNSUPPORTED);
  EXPECT_NE(std::string(flic_writer_error_message(writer)).find("50000"), std::string::npos);
  // Closed unfinished: nothing is left.
  flic_writer_close(writer);
  EXPECT_FALSE(std::filesystem::exists(folder + "/noise.fli"));
  // An empty folder also shows that the refused opens of a.fli and a.flc left no files behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
