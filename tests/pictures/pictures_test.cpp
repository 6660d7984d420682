// The picture interface: FLI files seen as the player shows them, FLC files
// through the FLC decoder, both told to a sink in the same steps; a sink that
// stops the reading, faults told after the record they stopped in, passes.
#include "pictures/pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "encode/simple_coders.h"
#include "flc/decoder.h"
#include "platform/machine/video.h"
#include "player/player.h"
#include "test_support.h"

namespace {

using writer::Bytes;
using writer::chunk;
using writer::frame;

using Picture = std::vector<std::uint8_t>;

// Lower-case hex with no prefix or padding, so magic 0xF100 logs as "f100". Eight digits and the
// terminator fit a 32-bit value easily in the 16 bytes.
std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Writes down every call, and keeps each picture with its palette.
class Recording : public pictures::PictureSink {
 public:
  // Each call adds one line to the log, so a test can compare the order of calls as well as their
  // contents against one list of strings.
  void header(const pictures::HeaderFacts& h) override {
    header_facts = h;
    log.push_back("header");
  }
  void record_started(const pictures::RecordFacts& r) override {
    // The number is optional: a record that has none, such as an FLC prefix, logs as "record - at
    // 128".
    log.push_back("record " + (r.number ? std::to_string(*r.number) : "-") + " at " +
                  std::to_string(r.file_offset));
  }
  void chunk_started(const pictures::RecordFacts&, const pictures::ChunkFacts& c) override {
    log.push_back("chunk " + hex(c.type) + " at " + std::to_string(c.file_offset));
  }
  void chunk_read(const pictures::RecordFacts&, const pictures::ChunkFacts& c) override {
    // The length counts the chunk's own 6-byte header, so an empty FLI_BLACK logs "read 6".
    log.push_back("read " + std::to_string(c.length_bytes));
  }
  bool record_read(const pictures::RecordFacts& r, const pictures::Picture* picture) override {
    // Kept before the test for a picture, so skipped records are in here too. After a prefix
    // record, records[1] therefore belongs with pictures[0].
    records.push_back(r);
    // A null picture means the record was passed over. It adds no picture or palette, and does not
    // count towards stop_after.
    if (!picture) {
      log.push_back("skipped " + hex(r.magic));
      return true;
    }
    log.push_back("picture " + std::to_string(picture->width) + "x" + std::to_string(picture->height) + " " +
                  std::to_string(r.delay_ms) + " ms");
    // Rows are copied one by one because the stride may exceed the width. The copy is packed to
    // width x height bytes, which lets it be compared directly with a literal or with the player's
    // visible picture.
    Picture p;
    for (std::uint32_t y = 0; y < picture->height; ++y) {
      p.insert(p.end(), picture->indices + y * picture->stride,
               picture->indices + y * picture->stride + picture->width);
    }
    pictures.push_back(p);
    palettes.emplace_back(picture->palette, picture->palette + 256);
    // Returning false asks the reader to stop. The new picture is already stored, so the size is
    // at least 1 here and a stop_after of 0 never matches.
    return pictures.size() != stop_after;
  }

  std::size_t stop_after = 0;  // pictures; 0 never stops
  pictures::HeaderFacts header_facts;
  std::vector<std::string> log;
  std::vector<pictures::RecordFacts> records;
  // The member shares its name with the namespace. `pictures::` still finds the namespace, because
  // a name before `::` is looked up among namespaces and types, not data members.
  std::vector<Picture> pictures;
  // One entry for each picture at the same index, with all 256 colours as 0xAARRGGBB, even when
  // the record changed none of them.
  std::vector<std::vector<std::uint32_t>> palettes;
};

// What one reading gave back, with whatever it wrote to standard error meanwhile. Faults are
// expected in the result, so the tests want the text empty.
struct Read {
  pictures::ReadResult result;
  std::string error_output;
};

// Goes through a real file, since read_pictures takes a path. The capture begins just before the
// reading and must be ended by GetCapturedStderr before another can begin, so nothing may return
// between the two.
Read read(const Bytes& file, const std::string& name, pictures::PictureSink* sink, std::uint64_t passes = 1) {
  const std::string path = fixture::write_temp_file(file, name);
  testing::internal::CaptureStderr();
  const pictures::ReadResult result = pictures::read_pictures(path, passes, sink);
  return {result, testing::internal::GetCapturedStderr()};
}

TEST(Pictures, FliFilesAreSeenAsThePlayerShowsThem) {
  // The packet skips one colour and sets two: index 1 to red and index 2 to green, in the 0 to 63
  // range of FLI_COLOR.
  const Bytes palette = chunk(fli::FLI_COLOR, writer::color_payload({{1, {63, 0, 0, 0, 63, 0}}}), true);
  const Bytes file =
      writer::fli_file({.frames = 1, .width = 16, .height = 4, .speed = 7},
                       {frame({palette, chunk(fli::FLI_BRUN, fli::encode::brun_picture(Picture(64, 1), 16))}),
                        frame({chunk(fli::FLI_LC, writer::lc_payload(2, {{{3, 2, {2, 1}}}}))})});
  Recording sink;
  const Read r = read(file, "seen.fli", &sink);
  EXPECT_EQ(r.result.status, pictures::STATUS_READ);
  EXPECT_EQ(r.error_output, "");
  EXPECT_EQ(r.result.records_decoded, 2u);
  EXPECT_EQ(r.result.chunks_decoded, 3u);
  EXPECT_EQ(sink.header_facts.variant, pictures::Variant::Fli);
  // The file is made with .frames = 1 but has two frame records. The count told to the sink
  // includes the closing ring record.
  EXPECT_EQ(sink.header_facts.record_count, 2u);
  EXPECT_EQ(sink.header_facts.speed, 7u);
  // FLI speed is in seventieths of a second: 7 / 70 s is 100 ms.
  EXPECT_EQ(sink.header_facts.delay_ms, 100u);
  // Where the second record starts: 128 bytes of file header, 16 of record header, the whole
  // palette chunk, then the BRUN chunk's 6-byte header and its payload.
  const std::uint64_t second =
      128 + 16 + palette.size() + 6 + fli::encode::brun_picture(Picture(64, 1), 16).size();
  const std::size_t brun_at = 144 + palette.size();
  // The last chunk's 15 bytes are a 6-byte header, two words for first line and line count, a
  // packet count, then one packet of skip, size and two pixels: 6 + 4 + 1 + 4. Pictures are
  // 320x200 although the header says 16x4.
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{
                "header", "record 0 at 128", "chunk b at 144", "read " + std::to_string(palette.size()),
                "chunk f at " + std::to_string(brun_at), "read " + std::to_string(second - brun_at),
                "picture 320x200 100 ms", "record 1 at " + std::to_string(second),
                "chunk c at " + std::to_string(second + 16), "read 15", "picture 320x200 100 ms"}));

  // The same pictures and palettes as the player leaves in display memory and the DAC.
  std::vector<Picture> shown;
  std::vector<std::vector<std::uint32_t>> colours;
  // The observer may be polled more than once for a record. Comparing the player's decoded count
  // with the pictures taken so far stores a picture only when a new record has been decoded.
  auto take = [&] {
    if (fli::playback_counts.records_decoded > shown.size()) {
      shown.push_back(fixture::visible_picture());
      colours.emplace_back(platform::palette(), platform::palette() + 256);
    }
  };
  ASSERT_EQ(fixture::run_player_on(file, {}, fixture::poll_observer(take)).status, 0);
  EXPECT_TRUE(sink.pictures == shown);
  EXPECT_TRUE(sink.palettes == colours);
  // A full 63 is widened to 255, giving opaque red at index 1.
  EXPECT_EQ(sink.palettes[0][1], 0xFFFF0000u);
}

TEST(Pictures, FlcFilesAreSeenThroughTheFlcDecoder) {
  // This record claims 7 chunks but carries none. It is skipped by its type, so the claim is never
  // acted on and the log shows no chunk for it.
  const Bytes prefix = frame({}, {.magic = fli::PREFIX_TYPE, .chunks = 7});
  const Bytes first = frame({chunk(fli::FLC_COLOR_256, writer::color_payload({{0, {1, 2, 3}}})),
                             chunk(fli::FLI_COPY, {1, 2, 3, 4, 5, 6})});
  // The delta's one packet skips 1 pixel and writes one word, 9 9, on the first line. The record's
  // own delay of 20 ms replaces the header's 50 for this picture alone.
  const Bytes second = frame(
      {chunk(fli::FLC_WORD_DELTA, writer::word_delta_payload({{{}, {{1, 1, {9, 9}}}}}))}, {.delay_ms = 20});
  const Bytes file =
      writer::flc_file({.frames = 1, .width = 3, .height = 2, .speed_ms = 50, .aspect_dx = 6, .aspect_dy = 5},
                       {prefix, first, second});
  Recording sink;
  const Read r = read(file, "seen.flc", &sink);
  EXPECT_EQ(r.result.status, pictures::STATUS_READ);
  EXPECT_EQ(r.error_output, "");
  EXPECT_EQ(r.result.records_decoded, 2u);
  EXPECT_EQ(r.result.chunks_decoded, 3u);
  const pictures::HeaderFacts& h = sink.header_facts;
  EXPECT_EQ(h.variant, pictures::Variant::Flc);
  EXPECT_EQ(h.magic, 0xAF12);
  EXPECT_EQ(h.record_count, 2u);
  EXPECT_EQ(h.width, 3);
  // FLC speed is already in milliseconds, so speed and delay agree, unlike the FLI case above.
  EXPECT_EQ(h.speed, 50u);
  EXPECT_EQ(h.delay_ms, 50u);
  EXPECT_EQ(h.aspect_dx, 6);
  EXPECT_EQ(h.aspect_dy, 5);
  const std::size_t at_first = 128 + prefix.size(), at_second = at_first + first.size();
  // The colour chunk is 6 + 7 = 13 bytes, which puts the next chunk at 16 + 13 = 29 into the
  // record. The delta is 6 + 8 = 14. The prefix record does not use up a number, so the first
  // frame is record 0.
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{
                "header", "record - at 128", "skipped f100", "record 0 at " + std::to_string(at_first),
                "chunk 4 at " + std::to_string(at_first + 16), "read 13",
                "chunk 10 at " + std::to_string(at_first + 29), "read 12", "picture 3x2 50 ms",
                "record 1 at " + std::to_string(at_second), "chunk 7 at " + std::to_string(at_second + 16),
                "read 14", "picture 3x2 20 ms"}));
  // Row one goes from 1 2 3 to 1 9 9, and row two is carried over from the first picture.
  EXPECT_EQ(sink.pictures, (std::vector<Picture>{{1, 2, 3, 4, 5, 6}, {1, 9, 9, 4, 5, 6}}));
  // FLC_COLOR_256 values are full bytes and are not widened: 1, 2, 3 stays 010203. The second
  // record has no colour chunk, so this also shows that the palette lasts from record to record.
  // Index 1 was never set and is opaque black.
  EXPECT_EQ(sink.palettes[1][0], 0xFF010203u);
  EXPECT_EQ(sink.palettes[1][1], 0xFF000000u);
  // Skipped records have no number and no chunks.
  EXPECT_FALSE(sink.records[0].number);
  EXPECT_FALSE(sink.records[0].decoded);
  EXPECT_TRUE(sink.records[1].decoded);
}

TEST(Pictures, ASinkStopsTheReadingAfterAnyPicture) {
  // A frame record without chunks still counts as a picture, so empty frames are enough here.
  const Bytes fli = writer::fli_file({.frames = 3}, {frame({}), frame({}), frame({}), frame({})});
  const Bytes flc =
      writer::flc_file({.frames = 3, .width = 2, .height = 2}, {frame({}), frame({}), frame({}), frame({})});
  for (const auto& [file, name] : {std::pair{fli, "stop.fli"}, std::pair{flc, "stop.flc"}}) {
    SCOPED_TRACE(name);
    Recording sink;
    sink.stop_after = 2;
    // Five passes would give 4 + 4 x 3 = 16 pictures if the sink did not stop the reading at the
    // second. Stopping is a normal end, with STATUS_READ and no error.
    const Read r = read(file, name, &sink, 5);
    EXPECT_EQ(r.result.status, pictures::STATUS_READ);
    EXPECT_EQ(r.error_output, "");
    EXPECT_EQ(sink.pictures.size(), 2u);
    EXPECT_EQ(r.result.records_decoded, 2u);
  }
}

// The record and chunks a fault stopped in are told before the reading ends
// with it, in either variant, so that a listing can end where reading ended.
// The fault comes back in the result, in the player's words without their
// leading newline and space, and nothing is written.
TEST(Pictures, AFaultIsToldAfterTheRecordAndChunkItStoppedIn) {
  const Bytes good = frame({chunk(fli::FLI_BLACK, {})});
  // The FLI_LC payload is 3 bytes, one short of the two words it must begin with, so decoding runs
  // past the chunk's end. The FLI_BLACK before it is sound and must still be told as read.
  const Bytes bad = frame({chunk(fli::FLI_BLACK, {}), chunk(fli::FLI_LC, {0, 0, 1})});
  struct Case {
    Bytes file;
    const char* name;
    std::string message;
  };
  // The FLC's speed is set to 71 ms to equal the delay of the FLI file's default speed, so that
  // one expected log serves both variants.
  const Case cases[] = {
      {writer::fli_file({.frames = 1}, {good, bad}), "fault.fli", "CHUNK data overruns frame 1"},
      {writer::flc_file({.frames = 1, .speed_ms = 71}, {good, bad}), "fault.flc",
       "CHUNK data overruns frame 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recording sink;
    const Read r = read(c.file, c.name, &sink);
    EXPECT_EQ(r.result.status, pictures::STATUS_FAULT);
    EXPECT_EQ(r.error_output, "");
    ASSERT_TRUE(r.result.error);
    EXPECT_EQ(r.result.error->kind, base::ErrorKind::Fault);
    EXPECT_EQ(r.result.error->what, c.message);
    const std::size_t second = 128 + good.size();
    // The log ends with the start of the faulty chunk: no "read" line follows it, and the second
    // record gives no picture. That chunk lies 16 + 6 = 22 bytes into its record.
    EXPECT_EQ(sink.log,
              (std::vector<std::string>{"header", "record 0 at 128", "chunk d at 144", "read 6",
                                        "picture 320x200 71 ms", "record 1 at " + std::to_string(second),
                                        "chunk d at " + std::to_string(second + 16), "read 6",
                                        "chunk c at " + std::to_string(second + 22)}));
  }
  // Faults before the first record reach the sink not at all.
  for (const auto& [file, message] :
       {std::pair{writer::flc_file({.width = 0}, {good}), std::string("Picture size of 0 x 200 too small")},
        std::pair{writer::fli_file({.magic = 0xAF13}, {good}),
                  std::string("FLI Magic number of af13 not known")}}) {
    Recording sink;
    const Read r = read(file, "early", &sink);
    EXPECT_EQ(r.result.status, pictures::STATUS_FAULT);
    EXPECT_EQ(r.error_output, "");
    ASSERT_TRUE(r.result.error);
    EXPECT_EQ(r.result.error->what, message);
    // Not even header() is called, because the size and the magic are checked before the sink is
    // told anything.
    EXPECT_TRUE(sink.log.empty());
  }
}

TEST(Pictures, PassesRestartAfterTheFirstFrameRecordOrAtItWithoutARing) {
  const Bytes one = frame({chunk(fli::FLI_BLACK, {})});
  const Bytes prefix = frame({}, {.magic = fli::PREFIX_TYPE});
  struct Case {
    Bytes file;
    const char* name;
    // Chunks show which records were read again. With a ring, the first pass reads 1 + 0 + 1 and
    // each later pass 0 + 1, so 2 + 1 + 1 = 4. Without one, each pass reads 1 + 0, so 3. The
    // prefix record is not counted as decoded.
    std::uint64_t records, chunks;  // in 3 passes
  };
  const Case cases[] = {
      // 3 frame records, the last the ring: 3 + 2 + 2.
      {writer::fli_file({.frames = 2}, {one, frame({}), one}), "passes.fli", 7, 4},
      {writer::flc_file({.frames = 2}, {prefix, one, frame({}), one}), "ring.flc", 7, 4},
      // No ring record: each pass reads both frame records.
      {writer::flc_file({.frames = 2}, {prefix, one, frame({})}), "no-ring.flc", 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null sink is allowed: the file is decoded and counted with nobody told.
    const Read r = read(c.file, c.name, nullptr, 3);
    EXPECT_EQ(r.result.status, pictures::STATUS_READ);
    EXPECT_EQ(r.result.records_decoded, c.records);
    EXPECT_EQ(r.result.chunks_decoded, c.chunks);
  }
}

// A file that cannot go back to its start once its magic is read, such as a
// pipe, is read as a file that can.
TEST(Pictures, APipeIsReadAsAFileIs) {
  const Bytes fli = writer::fli_file({.frames = 1}, {frame({chunk(fli::FLI_BLACK, {})}), frame({})});
  const Bytes flc = writer::flc_file(
      {.frames = 1, .width = 4, .height = 3},
      {frame({}, {.magic = fli::PREFIX_TYPE}), frame({chunk(fli::FLI_BLACK, {})}), frame({})});
  for (const auto& [file, name] : {std::pair{fli, "piped.fli"}, std::pair{flc, "piped.flc"}}) {
    SCOPED_TRACE(name);
    Recording from_file;
    ASSERT_EQ(read(file, name, &from_file).result.status, pictures::STATUS_READ);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The whole file is written before anything reads the pipe, so a file larger than the pipe's
    // buffer would block here for good.
    ASSERT_EQ(write(ends[1], file.data(), file.size()),
              static_cast<ssize_t>(file.size()));  // within its buffer
    // With the write end closed the reader meets an end of file after the last byte, instead of
    // waiting for more.
    close(ends[1]);
    Recording from_pipe;
    // The path names the descriptor, so the read end must stay open until read_pictures has
    // returned.
    const pictures::ReadResult piped =
        pictures::read_pictures("/dev/fd/" + std::to_string(ends[0]), 1, &from_pipe);
    close(ends[0]);
    EXPECT_EQ(piped.status, pictures::STATUS_READ);
    // The log holds file offsets, so this also checks that they are counted from the file's start
    // when the input cannot seek.
    EXPECT_EQ(from_pipe.log, from_file.log);
    EXPECT_TRUE(from_pipe.pictures == from_file.pictures);
  }
}

// A pipe is read as it arrives and only once: a second pass, which needs its
// start again, is refused after the first, with the reading's error. A
// folder is no file.
TEST(Pictures, APipeIsReadOnceAndAFolderNotAtAll) {
  const Bytes fli = writer::fli_file({.frames = 1}, {frame({chunk(fli::FLI_BLACK, {})}), frame({})});
  const Bytes flc = writer::flc_file({.frames = 1, .width = 4, .height = 3},
                                     {frame({chunk(fli::FLI_BLACK, {})}), frame({})});
  for (const auto& [file, name] : {std::pair{fli, "twice.fli"}, std::pair{flc, "twice.flc"}}) {
    SCOPED_TRACE(name);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(ends[1]);
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    Recording sink;
    // Asks for two passes, so the refusal comes only once the first has been told to the sink in
    // full.
    const pictures::ReadResult piped = pictures::read_pictures(path, 2, &sink);
    close(ends[0]);
    EXPECT_EQ(piped.status, pictures::STATUS_UNREADABLE);
    ASSERT_TRUE(piped.error);
    EXPECT_EQ(piped.error->kind, base::ErrorKind::Unreadable);
    // message() puts the path before the reason, while the fault test above compares the bare
    // `what`.
    EXPECT_EQ(piped.error->message(), path + ": a pipe is read once; give a file to read it again");
    EXPECT_EQ(sink.pictures.size(), 2u);  // the first pass, ring record included
  }
  const std::string folder = std::filesystem::temp_directory_path().string();
  // From here on this local hides the helper `read`, which could not be used anyway, as it writes
  // a file of its own to read.
  const pictures::ReadResult read = pictures::read_pictures(folder, 1, nullptr);
  EXPECT_EQ(read.status, pictures::STATUS_UNREADABLE);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->kind, base::ErrorKind::Unreadable);
  EXPECT_EQ(read.error->message(), folder + ": Is a directory");
}

TEST(Pictures, FliPicturesAreShownAt320By200WhateverTheHeaderSays) {
  // No file is needed: the shown size and aspect follow from the header facts alone. Both headers
  // say 64x48, so a difference can come only from the variant.
  pictures::HeaderFacts fli{.variant = pictures::Variant::Fli, .width = 64, .height = 48};
  pictures::HeaderFacts flc{.variant = pictures::Variant::Flc, .width = 64, .height = 48};
  EXPECT_EQ(pictures::shown_size(fli).width, 320u);
  EXPECT_EQ(pictures::shown_size(fli).height, 200u);
  EXPECT_EQ(pictures::shown_size(flc).width, 64u);
  EXPECT_EQ(pictures::shown_size(flc).height, 48u);
  // 320x200 filling a 4:3 screen makes each pixel narrower than it is tall: (4 / 3) / (320 / 200)
  // = 5 / 6.
  EXPECT_EQ(pictures::pixel_aspect(fli), (base::PixelAspect{5, 6}));
}

}  // namespace
