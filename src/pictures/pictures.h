// The picture interface: how tools see a file of either variant, record by
// record. FLI files (0xAF11) go through the player's own loop, unattended on
// the memory-only host, so that a tool shows exactly what the player shows;
// FLC files (0xAF12) go through the FLC decoder. Either way a sink is told of
// the header, of each record and its chunks as reading meets them, and of the
// picture after each frame record, with its palette and delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/picture.h"
#include "base/result.h"
#include "fli/format.h"

namespace pictures {

enum class Variant { Fli, Flc };

struct HeaderFacts {
  Variant variant = Variant::Fli;
  std::uint32_t size = 0;
  std::uint16_t magic = 0;
  std::uint16_t frames = 0;
  // Frame records a first pass reads when the file holds them: frames + 1,
  // the last being the ring record. FLI cuts it to 16 bits, as the player does.
  std::uint32_t record_count = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // As stored: FLI's in ticks of 1/70 s (which the player does not use),
  // FLC's in milliseconds.
  std::uint32_t speed = 0;
  std::uint32_t delay_ms = 0;  // the speed in milliseconds, rounded
  // FLC: aspect_dx pixels across are as long as aspect_dy down; 0 when not known.
  std::uint16_t aspect_dx = 0;
  std::uint16_t aspect_dy = 0;
};

struct ChunkFacts {
  std::uint16_t type = 0;  // the whole type word (FLI's decoders look at its low byte)
  std::uint32_t size = 0;  // the chunk header's size field
  std::uint64_t file_offset = 0;
  // Bytes reading moved over: header, payload and any pad byte. Set once the
  // chunk is read; an FLC reader moves over the size field's bytes.
  std::uint32_t length_bytes = 0;
  bool decoded = false;
};

struct RecordFacts {
  // Frame records are numbered from 0. Records FLC readers skip (a prefix
  // record, records of other types) have no number, chunk count or chunks.
  std::optional<std::uint32_t> number;
  std::uint64_t file_offset = 0;
  std::uint32_t size = 0;   // the record header's size field
  std::uint16_t magic = 0;  // the record's type
  std::uint16_t chunk_count = 0;
  std::vector<ChunkFacts> chunks;  // those reading reached
  bool decoded = false;
  std::uint32_t delay_ms = 0;  // how long its picture shows
};

// An indexed picture and its palette, valid during the call it is given to.
using Picture = base::Picture;

// Told of each step as reading takes it, in file order, so that output can
// follow the file and end where a fault stops it. After a fault, the record
// it stopped in has had record_started and the chunks it met, the last of
// them without chunk_read, before the message is written.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  virtual void header(const HeaderFacts&) {}
  // Asked once the header is told: false stops the reading before any
  // record is read.
  virtual bool wants_records() const { return true; }
  virtual void record_started(const RecordFacts&) {}
  virtual void chunk_started(const RecordFacts&, const ChunkFacts&) {}
  virtual void chunk_read(const RecordFacts&, const ChunkFacts&) {}
  // A record has been read. `picture` is the picture after a frame record,
  // null after a record that was skipped. Returns false to stop reading.
  virtual bool record_read(const RecordFacts&, const Picture*) { return true; }
};

// Exit statuses of a reading: base's, one set for every command.
constexpr int STATUS_READ = base::STATUS_DONE;  // every pass read, or the sink stopped it
// The file could not be opened or read, is a folder, or is a pipe asked for a
// second pass.
constexpr int STATUS_UNREADABLE = base::STATUS_FAILED;
constexpr int STATUS_FAULT = base::STATUS_FAULT;  // a fault in the file's content

struct ReadResult {
  int status = STATUS_READ;
  // What stopped the reading, when status is not STATUS_READ: the file's
  // reason (ErrorKind::Unreadable) or the fault in its content
  // (ErrorKind::Fault, in the player's words without their leading newline
  // and space). Nothing is written: the caller says it.
  std::optional<base::Error> error;
  std::uint64_t records_decoded = 0;  // frame records
  std::uint64_t chunks_decoded = 0;   // in frame records
  // The frame records of the first pass, the ring record aside, and the sum
  // of their delays in milliseconds, rounded: how long a pass shows.
  std::uint32_t pass_frames = 0;
  std::uint64_t pass_ms = 0;
};

// Reads `passes` passes (at least 1) of the file at `path`: the first reads
// every frame record up to the ring record; each later one restarts after
// frame record 0 (at it, in an FLC file that has no ring record). A file that
// cannot be opened, a folder, or a fault in it (a file of neither variant
// included), ends it with its error. "-" is standard input. A stream that cannot go
// back (a pipe) is read as it arrives, its header checked before anything
// more is read, and only once: when more passes are asked, the first is read
// and then refused. With no sink, nothing is watched: the
// player's loop runs as fast as it can.
ReadResult read_pictures(const std::string& path, std::uint64_t passes, PictureSink* sink);

// The same for a file already open for reading as `fd`, named `path` in
// messages; the reading owns `fd` from now on.
ReadResult read_pictures_from(int fd, const std::string& path, std::uint64_t passes, PictureSink* sink);

// How long a frame shows: `units` of 1 / `units_per_second` s. An FLI
// file's speed counts in ticks (fli::TICKS_PER_SECOND), an FLC file's speed
// and its records' own delays in milliseconds; at an asked rate of `fps`
// frames a second (0: the file's own), every frame is 1/fps s. Every export
// and the viewer take their delays from here.
using FrameDelay = base::FrameDelay;

inline FrameDelay frame_delay(const HeaderFacts& header, const RecordFacts& record, std::uint32_t fps = 0) {
  if (fps != 0) return {1, fps};
  if (header.variant == Variant::Fli) return {header.speed, static_cast<std::int64_t>(fli::TICKS_PER_SECOND)};
  return {record.delay_ms, 1000};
}

// The size a file's pictures are shown at: an FLI file's are 320 x 200
// whatever its header says, as the player draws them; an FLC file's are its
// header's.
struct ShownSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
ShownSize shown_size(const HeaderFacts& header);

// The shape of the pixels a file's pictures are shown at, by the viewer, the
// thumbnail and the video alike: the FLC header's aspect (aspect_dx pixels
// across as long as aspect_dy down) when both fields are set and neither is
// more than 8 times the other, else 5:6 for 320 x 200 pictures (shown at 4:3,
// as a VGA monitor showed them), else square. An FLI file's pictures are
// 320 x 200 whatever its header says.
base::PixelAspect pixel_aspect(const HeaderFacts& header);

}  // namespace pictures
