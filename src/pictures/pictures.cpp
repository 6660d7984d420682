#include "pictures/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/input_file.h"
#include "flc/decoder.h"
#include "fli/format.h"
#include "fli/records.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/loader.h"
#include "player/unattended.h"

namespace pictures {
namespace {

// Ends `result` with what stopped the reading of `path`: a file that cannot
// be read (STATUS_UNREADABLE) or a fault in its content (STATUS_FAULT).
void stop(ReadResult& result, int status, const std::string& path, std::string what) {
  result.status = status;
  result.error = status == STATUS_UNREADABLE ? base::unreadable(path, std::move(what))
                                             : base::fault(path, std::move(what));
}

// At a console poll: the records decoded so far, while the first pass goes
// on. The ring record, the first pass's last, is decoded after its last poll.
void count_first_pass(std::uint64_t& records) {
  if (fli::playback_counts.passes_completed == 0) records = fli::playback_counts.records_decoded;
}

// An FLI file through the player's loop: the loop's observer and the console
// poll turned into the sink's calls.

class FliReading {
 public:
  explicit FliReading(PictureSink& sink) : sink_(sink) {}

  std::uint64_t first_pass_records() const { return first_pass_records_; }

  fli::PlaybackObserver observer() {
    return {
        .context = this,
        .record_started =
            [](void* self, std::uint32_t record, std::uint32_t file_offset, const fli::FrameHeader& header) {
              static_cast<FliReading*>(self)->record_started(record, file_offset, header);
            },
        .chunk_started =
            [](void* self, const fli::ChunkHeader& header, std::uint16_t start_pos) {
              static_cast<FliReading*>(self)->chunk_started(header, start_pos);
            },
        .chunk_decoded =
            [](void* self, const fli::ChunkHeader&, std::uint16_t start_pos, std::uint16_t end_pos) {
              static_cast<FliReading*>(self)->chunk_decoded(start_pos, end_pos);
            },
        .console_polled = [](void* self) { static_cast<FliReading*>(self)->polled(); }};
  }

  // Whether the sink stopped the reading.
  bool stopped() const { return stopped_; }

 private:
  void record_started(std::uint32_t record, std::uint32_t file_offset, const fli::FrameHeader& header) {
    record_ = RecordFacts{};
    record_.number = record;
    record_.file_offset = file_offset;
    record_.size = header.size;
    record_.magic = header.magic;
    record_.chunk_count = header.chunks;
    record_.delay_ms = header_.delay_ms;
    sink_.record_started(record_);
  }

  void chunk_started(const fli::ChunkHeader& header, std::uint16_t start_pos) {
    ChunkFacts& chunk = record_.chunks.emplace_back();
    chunk.type = header.type;
    chunk.size = header.size;
    chunk.file_offset = record_.file_offset + fli::FRAME_HEADER_BYTES + start_pos;
    sink_.chunk_started(record_, chunk);
  }

  void chunk_decoded(std::uint16_t start_pos, std::uint16_t end_pos) {
    ChunkFacts& chunk = record_.chunks.back();
    chunk.length_bytes = static_cast<std::uint32_t>(end_pos - start_pos);
    chunk.decoded = true;
    sink_.chunk_read(record_, chunk);
  }

  // The poll before record k + 1, or the one that ends a pass, sees the
  // picture after record k: at most one record is decoded between polls.
  void polled() {
    count_first_pass(first_pass_records_);
    if (stopped_) return;
    // The first poll comes after the header has been read and checked.
    if (!header_read_) {
      header_read_ = true;
      const fli::FliHeader& h = fli::file_header;
      header_ = HeaderFacts{.variant = Variant::Fli,
                            .size = h.size,
                            .magic = h.magic,
                            .frames = h.frames,
                            .record_count = static_cast<std::uint16_t>(h.frames + 1),
                            .width = h.width,
                            .height = h.height,
                            .speed = h.speed,
                            .delay_ms = static_cast<std::uint32_t>(fli::ticks_to_ms(h.speed))};
      sink_.header(header_);
      if (!sink_.wants_records()) {
        stopped_ = true;
        platform::queue_key(' ');
        return;
      }
    }
    if (fli::playback_counts.records_decoded > records_reported_) {
      ++records_reported_;
      record_.decoded = true;
      // An FLI picture, whatever its header says, in display memory, whose
      // rows are the screen's width apart.
      const Picture picture{platform::display_memory(), fli::PICTURE_WIDTH, fli::PICTURE_HEIGHT,
                            platform::SCREEN_WIDTH, platform::palette()};
      if (!sink_.record_read(record_, &picture)) {
        stopped_ = true;
        platform::queue_key(' ');
      }
    }
  }

  PictureSink& sink_;
  HeaderFacts header_;
  RecordFacts record_;
  std::uint64_t first_pass_records_ = 0;
  bool header_read_ = false;
  bool stopped_ = false;
  std::uint64_t records_reported_ = 0;
};

// An FLI file, open at its start, through the player's loop; the system
// closes the stream at its next reset. Sets `stopped` when the sink stopped
// the reading.
ReadResult read_fli(const std::string& path, std::FILE* stream, std::uint64_t passes, PictureSink* sink,
                    bool& stopped) {
  ReadResult result;
  std::string message;
  std::uint64_t first_pass_records = 0;
  if (sink) {
    FliReading reading(*sink);
    result.status = fli::play_unattended(stream, {.key_after_passes = passes}, reading.observer(), &message);
    first_pass_records = reading.first_pass_records();
    stopped = reading.stopped();
  } else {
    // Only the polls are watched, so that the loop runs as fast as it can.
    const fli::PlaybackObserver counting{.context = &first_pass_records, .console_polled = [](void* records) {
                                           count_first_pass(*static_cast<std::uint64_t*>(records));
                                         }};
    result.status = fli::play_unattended(stream, {.key_after_passes = passes}, counting, &message);
  }
  const fli::FliHeader& header = fli::file_header;
  result.pass_frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(first_pass_records, header.frames));
  result.pass_ms = fli::ticks_to_ms(std::uint64_t{result.pass_frames} * header.speed);
  if (result.status != STATUS_READ) {
    // The player's words begin with a newline and a space.
    const std::size_t words = message.find_first_not_of("\n ");
    stop(result, result.status, path, words == std::string::npos ? message : message.substr(words));
  }
  result.records_decoded = fli::playback_counts.records_decoded;
  result.chunks_decoded = fli::playback_counts.chunks_decoded;
  return result;
}

RecordFacts record_facts(const flc::Record& record) {
  RecordFacts facts;
  facts.number = record.frame;
  facts.file_offset = record.file_offset;
  facts.size = record.size;
  facts.magic = record.type;
  facts.chunk_count = record.chunk_count;
  facts.delay_ms = record.delay_ms;
  for (const flc::Chunk& c : record.chunks) {
    facts.chunks.push_back({.type = c.type,
                            .size = c.size,
                            .file_offset = c.file_offset,
                            .length_bytes = c.read ? c.size : 0,
                            .decoded = c.read});
  }
  facts.decoded = record.frame && record.chunks.size() == record.chunk_count &&
                  (record.chunks.empty() || record.chunks.back().read);
  return facts;
}

// Tells the sink of a record's start and chunks; the FLC decoder reads a
// record whole, so these come once it is read, or once a fault stopped it.
void tell_record_read_so_far(PictureSink& sink, const RecordFacts& record) {
  RecordFacts so_far = record;
  so_far.chunks.clear();
  so_far.decoded = false;
  sink.record_started(so_far);
  for (const ChunkFacts& chunk : record.chunks) {
    so_far.chunks.push_back(chunk);
    so_far.chunks.back().length_bytes = 0;
    so_far.chunks.back().decoded = false;
    sink.chunk_started(so_far, so_far.chunks.back());
    if (!chunk.decoded) break;
    so_far.chunks.back() = chunk;
    sink.chunk_read(so_far, chunk);
  }
}

// An FLC file through the FLC decoder, from `stream` at its start.
ReadResult read_flc(const std::string& path, std::FILE* stream, std::uint64_t passes, PictureSink* sink,
                    bool& stopped) {
  ReadResult result;
  bool input_failed = false;
  base::Result<flc::Decoder> opened = flc::Decoder::from_stream(stream, &input_failed);
  if (!opened) {
    stop(result, input_failed ? STATUS_UNREADABLE : STATUS_FAULT, path, opened.error().what);
    return result;
  }
  flc::Decoder& decoder = *opened;
  const flc::Header& h = decoder.header();
  if (sink) {
    sink->header(HeaderFacts{.variant = Variant::Flc,
                             .size = h.size,
                             .magic = h.magic,
                             .frames = h.frames,
                             .record_count = h.frames + 1u,
                             .width = h.width,
                             .height = h.height,
                             .speed = h.speed_ms,
                             .delay_ms = h.speed_ms,
                             .aspect_dx = h.aspect_dx,
                             .aspect_dy = h.aspect_dy});
    if (!sink->wants_records()) {
      stopped = true;
      return result;
    }
  }
  flc::Record record;
  for (std::uint64_t pass = 0; pass < passes; ++pass) {
    if (pass > 0) decoder.restart();
    while (true) {
      const base::Result<bool> read = decoder.next(record);
      if (!read) {
        if (sink && decoder.fault_record())
          tell_record_read_so_far(*sink, record_facts(*decoder.fault_record()));
        stop(result, decoder.input_failed() ? STATUS_UNREADABLE : STATUS_FAULT, path, read.error().what);
        return result;
      }
      if (!*read) break;
      if (record.frame) {
        ++result.records_decoded;
        result.chunks_decoded += record.chunks.size();
        if (pass == 0 && *record.frame < h.frames) {
          ++result.pass_frames;
          result.pass_ms += record.delay_ms;
        }
      }
      if (!sink) continue;
      const RecordFacts facts = record_facts(record);
      tell_record_read_so_far(*sink, facts);
      const Picture picture{decoder.indices(), decoder.width(), decoder.height(), decoder.stride(),
                            decoder.palette().data()};
      if (!sink->record_read(facts, record.frame ? &picture : nullptr)) {
        stopped = true;
        return result;
      }
    }
  }
  return result;
}

// A stream that cannot go back (a pipe), read as it arrives: the bytes
// already read to tell the variant are given again first. Only the position
// it is at can be sought (ftell), so nothing of it is kept but what the
// reader itself keeps.
struct PipeReading {
  int fd = -1;
  std::vector<std::uint8_t> start;
  std::size_t start_given = 0;
  std::uint64_t position = 0;
};

// The readings of the pipes open now. The player's loop keeps an FLI file's
// stream open until the system's next reset, so a reading is held here, not
// only by its stream, until the stream is closed. Never destroyed: the C
// library still flushes the streams open at exit, after static objects are
// gone.
std::mutex open_pipes_lock;
std::vector<std::unique_ptr<PipeReading>>& open_pipes() {
  static auto* pipes = new std::vector<std::unique_ptr<PipeReading>>;
  return *pipes;
}

ssize_t read_pipe(void* cookie, char* buffer, std::size_t size) {
  PipeReading& pipe = *static_cast<PipeReading*>(cookie);
  if (pipe.start_given < pipe.start.size()) {
    const std::size_t count = std::min(size, pipe.start.size() - pipe.start_given);
    std::memcpy(buffer, pipe.start.data() + pipe.start_given, count);
    pipe.start_given += count;
    pipe.position += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t got;
  do {
    got = ::read(pipe.fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got > 0) pipe.position += static_cast<std::uint64_t>(got);
  return got;
}

int seek_pipe(void* cookie, off64_t* offset, int whence) {
  const PipeReading& pipe = *static_cast<PipeReading*>(cookie);
  const auto at = static_cast<off64_t>(pipe.position);
  if ((whence == SEEK_SET && *offset == at) || (whence == SEEK_CUR && *offset == 0)) {
    *offset = at;
    return 0;
  }
  errno = ESPIPE;
  return -1;
}

int close_pipe(void* cookie) {
  const int closed = ::close(static_cast<PipeReading*>(cookie)->fd);
  const std::lock_guard<std::mutex> hold(open_pipes_lock);
  std::erase_if(open_pipes(),
                [cookie](const std::unique_ptr<PipeReading>& pipe) { return pipe.get() == cookie; });
  return closed;
}

// Reads up to `count` bytes from `fd`, fewer only at its end.
std::size_t read_start(int fd, std::uint8_t* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t piece = ::read(fd, bytes + got, count - got);
    if (piece < 0 && errno == EINTR) continue;
    if (piece <= 0) break;
    got += static_cast<std::size_t>(piece);
  }
  return got;
}

// `fd` as a stream from its start: the file itself, rewound, or a pipe
// read on from where `start` leaves off. Sets `rereadable` when it can be
// read again from its start.
std::FILE* stream_from_start(int fd, const std::uint8_t* start, std::size_t start_bytes, bool& rereadable) {
  rereadable = ::lseek(fd, 0, SEEK_SET) == 0;
  if (rereadable) return ::fdopen(fd, "rb");
  auto pipe = std::make_unique<PipeReading>(
      PipeReading{fd, std::vector<std::uint8_t>(start, start + start_bytes), 0, 0});
  std::FILE* stream = ::fopencookie(pipe.get(), "rb", {read_pipe, nullptr, seek_pipe, close_pipe});
  if (stream) {
    const std::lock_guard<std::mutex> hold(open_pipes_lock);
    open_pipes().push_back(std::move(pipe));
  }
  return stream;
}

}  // namespace

ReadResult read_pictures(const std::string& path, std::uint64_t passes, PictureSink* sink) {
  // Read-only, as the player opens it.
  const int fd = base::open_input(path);
  if (fd < 0) {
    ReadResult result;
    stop(result, STATUS_UNREADABLE, path, base::system_reason(errno));
    return result;
  }
  return read_pictures_from(fd, path, passes, sink);
}

ReadResult read_pictures_from(int fd, const std::string& path, std::uint64_t passes, PictureSink* sink) {
  ReadResult result;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    stop(result, STATUS_UNREADABLE, path, base::system_reason(EISDIR));
    return result;
  }
  // Only the bytes that tell the variant are read before the reader checks
  // the header: a stream that never ends is never read ahead.
  std::uint8_t start[6];
  const std::size_t got = read_start(fd, start, sizeof start);
  const bool flc = got == sizeof start && fli::read_u16(start + fli::header_at::MAGIC) == fli::FLC_MAGIC;
  bool rereadable = false;
  std::FILE* stream = stream_from_start(fd, start, got, rereadable);
  if (!stream) {
    const int reason = errno != 0 ? errno : EIO;
    ::close(fd);
    stop(result, STATUS_UNREADABLE, path, base::system_reason(reason));
    return result;
  }
  // A pipe is read once: a later pass would need its start again.
  const std::uint64_t passes_read = rereadable ? passes : 1;
  bool stopped = false;
  result = flc ? read_flc(path, stream, passes_read, sink, stopped)
               : read_fli(path, stream, passes_read, sink, stopped);
  if (passes_read < passes && result.status == STATUS_READ && !stopped) {
    stop(result, STATUS_UNREADABLE, path, "a pipe is read once; give a file to read it again");
  }
  return result;
}

}  // namespace pictures
