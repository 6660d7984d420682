/*
 * Opens an FLC input, checks its file header, then walks its records one at a time, painting
 * frames onto a canvas and palette that last from frame to frame. The factories build a Decoder
 * whose State holds the input, the picture and the place in the pass; next() reads one record and
 * hands a frame's chunks to decode_chunk with that canvas and palette. Errors travel inside as
 * exceptions and become failed results in the factories and in next(). A frame may be a delta on
 * the picture before it, so order matters: restart() begins another pass over the picture as it
 * stands, start_over() resets the picture too.
 */
#include "flc/decoder.h"

#include <cstdarg>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "flc/canvas.h"
#include "flc/chunks.h"
#include "flc/input.h"
#include "flc/reader.h"
#include "fli/records.h"

namespace flc {
namespace {

// A fault found deep in reading, carried out to the public calls, which
// return it as their error.
class Fault : public std::runtime_error {
 public:
  // Takes a copy of the record as far as it had been read, so that it outlives the unwinding;
  // faults raised before a record exists, such as those of the file header, leave it empty.
  explicit Fault(const std::string& message, std::optional<Record> record = std::nullopt)
      : std::runtime_error(message), record_(std::move(record)) {}
  const std::optional<Record>& record() const { return record_; }

 private:
  std::optional<Record> record_;
};

std::string message(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string message(const char* format, ...) {
  // vsnprintf cuts longer text to 255 characters and its terminator.
  char text[256];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The header's fields; a header the file cuts short keeps zeros where
// nothing was read, so that its magic decides first, as the player's does.
Header parse_header(std::span<const std::uint8_t> bytes) {
  std::uint8_t raw[fli::FLI_HEADER_BYTES] = {};
  // `bytes` must hold no more than FLI_HEADER_BYTES, or the copy would run past `raw`; the
  // constructor asks the input for just that many.
  std::memcpy(raw, bytes.data(), bytes.size());
  return fli::parse_flc_header(raw);
}

}  // namespace

struct Decoder::State {
  State(std::unique_ptr<Input> source, const Header& h)
      : input(std::move(source)), header(h), canvas(h.width, h.height) {
    // Opaque black in all entries, until a colour chunk sets them.
    palette.fill(0xFF000000u);
  }

  void decode_frame(Record& record, std::span<const std::uint8_t> body);

  std::unique_ptr<Input> input;
  // The record the last next() failed in, if the fault had one.
  std::optional<Record> fault_record;
  // Tells a failure of the input itself from a fault in the file's data.
  bool input_failed = false;
  Header header;
  Canvas canvas;
  Palette palette;
  std::uint64_t position = fli::FLI_HEADER_BYTES;  // of the pass's next record
  std::uint32_t next_frame = 0;                    // the number the next frame record gets
  bool pass_over = false;
  bool ring_read = false;  // in any pass: the file has a ring record
  // Empty until a frame 0 has been decoded; set together with after_first_frame.
  std::optional<std::uint64_t> first_frame_offset;
  std::uint64_t after_first_frame = 0;
};

// Runs a frame's chunks in order. The caller must have set record.frame and checked that
// record.size covers the frame header. The reader is given both the size the record declares and
// the bytes really present, so that running out can be told apart: the file ended, or the chunks
// overran their frame.
void Decoder::State::decode_frame(Record& record, std::span<const std::uint8_t> body) {
  const unsigned frame = *record.frame;
  const std::uint64_t body_offset = record.file_offset + fli::FRAME_HEADER_BYTES;
  Reader in(body.data(), record.size - fli::FRAME_HEADER_BYTES, body.size());
  try {
    for (std::uint16_t c = 0; c < record.chunk_count; ++c) {
      const std::size_t start = in.position();
      const std::uint8_t* head = in.take(fli::CHUNK_HEADER_BYTES);
      // Added before its checks, so that a fault's copy of the record ends with the chunk that
      // caused it, its `read` not yet set here.
      Chunk& chunk = record.chunks.emplace_back();
      const fli::ChunkHeader chunk_header = fli::parse_chunk_header(head);
      chunk.size = chunk_header.size;
      chunk.type = chunk_header.type;
      chunk.file_offset = body_offset + start;
      // Must come before the subtraction below: a size of 10 leaves a payload of 4, but a size of
      // 5 would go below zero.
      if (chunk.size < fli::CHUNK_HEADER_BYTES) {
        throw Fault(message("CHUNK size of %u too small (min 6) in frame %u",
                            static_cast<unsigned>(chunk.size), frame),
                    record);
      }
      const std::size_t payload = chunk.size - fli::CHUNK_HEADER_BYTES;
      if (payload > in.remaining()) {
        throw Fault(message("CHUNK size of %u overruns frame %u", static_cast<unsigned>(chunk.size), frame),
                    record);
      }
      // The decoder gets a reader of the payload alone, and the next chunk header is taken from
      // `in`, so bytes a decoder leaves unread do not shift the chunks after it.
      Reader chunk_in = in.sub(payload);
      decode_chunk(chunk.type, chunk_in, canvas, palette);
      // Also set for a type that decode_chunk skips, as its result is not looked at: it means the
      // chunk was passed without a fault.
      chunk.read = true;
    }
  } catch (const ReadPast& past) {
    throw Fault(past.end_of_file ? message("Unexpected end of file in frame %u", frame)
                                 : message("CHUNK data overruns frame %u", frame),
                record);
  } catch (const DataFault& fault) {
    throw Fault(fault.message + message(" in frame %u", frame), record);
  }
}

// Throws Fault on a bad header, so it is called through the factories, which turn that into a
// result. The magic is checked before the length: a short file of another kind is reported by its
// magic, not as cut short.
Decoder::Decoder(std::unique_ptr<Input> input) {
  const std::span<const std::uint8_t> bytes = input->read(0, fli::FLI_HEADER_BYTES);
  const Header h = parse_header(bytes);
  if (h.magic != fli::FLC_MAGIC) {
    throw Fault(message("FLI Magic number of %x not known", static_cast<unsigned>(h.magic)));
  }
  if (bytes.size() < fli::FLI_HEADER_BYTES) throw Fault("Unexpected end of file in file header");
  if (h.width == 0 || h.height == 0) {
    throw Fault(message("Picture size of %u x %u too small", static_cast<unsigned>(h.width),
                        static_cast<unsigned>(h.height)));
  }
  // Widened to 64 bits before multiplying, so that the product cannot overflow and slip under the
  // limit.
  if (static_cast<std::uint64_t>(h.width) * h.height > MAX_PICTURE_PIXELS) {
    throw Fault(message("Picture size of %u x %u too big (max %llu pixels).", static_cast<unsigned>(h.width),
                        static_cast<unsigned>(h.height),
                        static_cast<unsigned long long>(MAX_PICTURE_PIXELS)));
  }
  state_ = std::make_unique<State>(std::move(input), h);
}

base::Result<Decoder> Decoder::from_bytes(std::span<const std::uint8_t> bytes) {
  try {
    return Decoder(memory_input(bytes));
  } catch (const Fault& fault) {
    return base::fail(fault.what());
  }
}

base::Result<Decoder> Decoder::from_file(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return base::fail("Unable to open input file " + path);
  return from_stream(stream);
}

base::Result<Decoder> Decoder::from_stream(std::FILE* stream, bool* input_failed) {
  return from_input(stream_input(stream), input_failed);
}

// `input_failed` may be null; when given, it is true only if the input failed, and false for a
// fault in the header.
base::Result<Decoder> Decoder::from_input(std::unique_ptr<Input> input, bool* input_failed) {
  if (input_failed) *input_failed = false;
  try {
    return Decoder(std::move(input));
  } catch (const Fault& fault) {
    return base::fail(fault.what());
  } catch (const InputFailure& failure) {
    if (input_failed) *input_failed = true;
    return base::fail(base::system_reason(failure.error_number));
  }
}

Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
// Defaulted here, where State is complete, as unique_ptr needs in order to delete it.
Decoder::~Decoder() = default;

const Header& Decoder::header() const { return state_->header; }

// The position and frame number move on only once a record is done, so a call after a failure
// tries the same record again, over whatever the failed one had already painted.
base::Result<bool> Decoder::next(Record& record) {
  state_->fault_record.reset();
  state_->input_failed = false;
  try {
    return read_next(record);
  } catch (const Fault& fault) {
    state_->fault_record = fault.record();
    return base::fail(fault.what());
  } catch (const InputFailure& failure) {
    state_->input_failed = true;
    return base::fail(base::system_reason(failure.error_number));
  }
}

const std::optional<Record>& Decoder::fault_record() const { return state_->fault_record; }
bool Decoder::input_failed() const { return state_->input_failed; }

bool Decoder::read_next(Record& record) {
  State& s = *state_;
  // Frames are numbered from 0 and one past the header's count is allowed, the ring frame: with a
  // count of 3, numbers 0 to 2 are the frames and 3 is the ring.
  if (s.pass_over || s.next_frame > s.header.frames) {
    s.pass_over = true;
    return false;
  }
  const std::span<const std::uint8_t> head = s.input->read(s.position, fli::FRAME_HEADER_BYTES);
  // A file that ends where a record would begin, or inside the last one
  // read, ends the pass.
  if (head.empty()) {
    s.pass_over = true;
    return false;
  }
  if (head.size() < fli::FRAME_HEADER_BYTES) {
    throw Fault(message("Unexpected end of file in frame %u", static_cast<unsigned>(s.next_frame)));
  }
  // Clears what a reused record held, its chunks above all; at the end of a pass the caller's
  // record is left untouched.
  record = Record{};
  record.file_offset = s.position;
  const fli::FrameHeader record_header = fli::parse_frame_header(head.data());
  record.size = record_header.size;
  record.type = record_header.magic;
  const std::uint16_t word_at_6 = record_header.chunks;
  const std::uint16_t delay_ms = record_header.delay_ms;
  if (record.type == fli::FRAME_MAGIC) {
    record.frame = s.next_frame;
    record.chunk_count = word_at_6;
  }
  if (record.size < fli::FRAME_HEADER_BYTES) {
    throw Fault(
        message("Record size of %u too small (min 16) at offset %llu", static_cast<unsigned>(record.size),
                static_cast<unsigned long long>(record.file_offset)),
        record);
  }
  // Other records are stepped over by their size, take no frame number and still return true, so
  // callers must look at record.frame. Their bodies are not read, so the size limit below does not
  // apply to them.
  if (!record.frame) {
    s.position += record.size;
    return true;
  }
  // A frame's own delay wins; 0 falls back to the header's speed.
  record.delay_ms = delay_ms != 0 ? delay_ms : s.header.speed_ms;
  if (record.size > MAX_RECORD_BYTES) {
    throw Fault(message("Frame size of %u too big (max %u).", static_cast<unsigned>(record.size),
                        static_cast<unsigned>(MAX_RECORD_BYTES)),
                record);
  }
  // The input may return fewer bytes than asked at the end of the file; decode_frame then fails
  // only when a chunk needs the bytes that are not there.
  s.decode_frame(record,
                 s.input->read(s.position + fli::FRAME_HEADER_BYTES, record.size - fli::FRAME_HEADER_BYTES));
  // A frame 0 at offset 200 with size 50 gives 200 and 250, the two places restart() can go back
  // to.
  if (s.next_frame == 0) {
    s.first_frame_offset = s.position;
    s.after_first_frame = s.position + record.size;
  }
  s.position += record.size;
  if (s.next_frame == s.header.frames) {
    s.ring_read = true;
    s.pass_over = true;
  }
  ++s.next_frame;
  return true;
}

// Begins another pass and keeps canvas and palette. The ring frame leads from the last picture
// back to frame 0's, so once one was read the next pass starts just after frame 0: with a count of
// 3 it gives frames 1, 2 and 3. Without a ring it starts at frame 0 itself, past any records
// before it, or at the first record if no frame was decoded.
void Decoder::restart() {
  State& s = *state_;
  if (s.ring_read) {
    s.position = s.after_first_frame;
    s.next_frame = 1;
  } else {
    s.position = s.first_frame_offset.value_or(fli::FLI_HEADER_BYTES);
    s.next_frame = 0;
  }
  s.pass_over = false;
}

// Returns to the state just after opening, with the same input and header. Forgetting ring_read
// and the frame offsets matters: they are found again as the records are read.
void Decoder::start_over() {
  State& s = *state_;
  s.canvas.reset();
  s.palette.fill(0xFF000000u);
  s.position = fli::FLI_HEADER_BYTES;
  s.next_frame = 0;
  s.pass_over = false;
  s.ring_read = false;
  s.first_frame_offset.reset();
  s.after_first_frame = 0;
  s.fault_record.reset();
  s.input_failed = false;
}

void Decoder::take_changed(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height) {
  state_->canvas.take_changed(x, y, width, height);
}

const std::uint8_t* Decoder::indices() const { return state_->canvas.indices(); }
std::uint32_t Decoder::width() const { return state_->canvas.width(); }
std::uint32_t Decoder::height() const { return state_->canvas.height(); }
std::size_t Decoder::stride() const { return state_->canvas.stride(); }
const std::array<std::uint32_t, 256>& Decoder::palette() const { return state_->palette; }
std::uint64_t Decoder::painted_bytes() const { return state_->canvas.painted_bytes(); }

}  // namespace flc
