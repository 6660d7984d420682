#include "flc/fli_decoder.h"

#include <algorithm>
#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/vga.h"
#include "flc/input.h"
#include "fli/format.h"

namespace flc {
namespace {

// A fault of the file, in the player's words without their leading newline
// and space.
struct FliFault {
  std::string words;
};

[[noreturn]] void fault(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fault(const char* format, ...) {
  char text[160];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  throw FliFault{text};
}

constexpr std::uint32_t WINDOW = FliDecoder::WINDOW_BYTES;

constexpr std::uint16_t row_offset(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>(x + 320u * y);
}

}  // namespace

struct FliDecoder::State {
  std::unique_ptr<Input> input;
  fli::FliHeader header;
  std::uint16_t record_count = 0;

  std::uint8_t window[WINDOW] = {};
  std::uint8_t dac[base::VGA_PALETTE_BYTES] = {};
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(fli::MAX_FRAME_DATA_BYTES);
  std::uint16_t data_pos = 0;
  std::uint16_t data_length = 0;

  // Where the pass stands: the file position of the next record, its number,
  // and the end of the pass; restart_pos as the player takes it.
  std::uint64_t position = fli::FLI_HEADER_BYTES;
  std::uint32_t next_record = 0;
  std::uint32_t last_record = 0;
  bool first_pass = true;
  bool pass_over = false;
  std::uint64_t restart_pos = 0;
  bool input_failed = false;

  std::uint64_t bytes_written = 0;
  std::uint64_t records_decoded = 0;
  std::uint64_t chunks_decoded = 0;
  // The last black chunk: the bytes written just after it, and its size.
  std::uint64_t black_after = ~std::uint64_t{0};
  std::uint16_t black_width = 0, black_height = 0;
  std::uint32_t changed_begin = WINDOW, changed_end = 0;

  void reset_picture() {
    std::memset(window, 0, sizeof window);
    std::memcpy(dac, base::VGA_DEFAULT_PALETTE.data(), sizeof dac);
    changed_begin = 0;
    changed_end = WINDOW;
    black_after = ~std::uint64_t{0};
  }

  [[noreturn]] void overrun() const {
    fault("CHUNK data overruns frame %u", static_cast<unsigned>(next_record));
  }
  [[noreturn]] void end_of_file() const {
    fault("Unexpected end of file in frame %u", static_cast<unsigned>(next_record));
  }

  const std::uint8_t* take(std::uint16_t n) {
    if (n > data_length - data_pos) [[unlikely]]
      overrun();
    const std::uint8_t* bytes = data.data() + data_pos;
    data_pos = static_cast<std::uint16_t>(data_pos + n);
    return bytes;
  }
  std::uint8_t byte() {
    if (data_pos >= data_length) [[unlikely]]
      overrun();
    return data[data_pos++];
  }
  std::uint16_t word() { return fli::read_u16(take(2)); }

  // A run at `offset`, cut at the end of the window.
  std::uint8_t* run(std::uint16_t offset, std::size_t& n) {
    n = std::min<std::size_t>(n, WINDOW - offset);
    bytes_written += n;
    if (n != 0) {
      changed_begin = std::min<std::uint32_t>(changed_begin, offset);
      changed_end = std::max<std::uint32_t>(changed_end, static_cast<std::uint32_t>(offset + n));
    }
    return window + offset;
  }
  void put(std::uint16_t x, std::uint16_t y, std::uint16_t count) {
    const std::uint8_t* source = take(count);
    std::size_t n = count;
    std::uint8_t* target = run(row_offset(x, y), n);
    std::memcpy(target, source, n);
  }
  void fill(std::uint16_t x, std::uint16_t y, std::uint16_t count) {
    const std::uint8_t value = byte();
    std::size_t n = count;
    std::uint8_t* target = run(row_offset(x, y), n);
    std::memset(target, value, n);
  }

  void colour();
  void byte_run();
  void line_delta();
  void black();
  void copy();
  void decode_chunks(std::uint16_t chunks);
};

// Colour packets into the DAC, whose registers keep 6 bits; entries past 255
// are cut off, and the entry index wraps at 16 bits.
void FliDecoder::State::colour() {
  const std::uint16_t packets = word();
  std::uint16_t index = 0;
  for (std::uint16_t packet = 0; packet < packets; ++packet) {
    const std::uint8_t skip = byte();
    std::uint16_t count = byte();
    if (count == 0) count = 256;
    index = static_cast<std::uint16_t>(index + skip);
    const std::uint8_t* rgb = take(static_cast<std::uint16_t>(count * 3));
    if (index < fli::PALETTE_ENTRIES) {
      const std::size_t bytes = 3 * std::min<std::size_t>(count, fli::PALETTE_ENTRIES - index);
      for (std::size_t i = 0; i < bytes; ++i) dac[3 * std::size_t{index} + i] = rgb[i] & 0x3F;
    }
    index = static_cast<std::uint16_t>(index + count);
  }
}

// As many rows as the header says, each its packet count and packets; the
// count alone ends a row, so long rows spill into the next.
void FliDecoder::State::byte_run() {
  for (std::uint16_t y = 0; y < header.height; ++y) {
    const std::uint8_t packets = byte();
    std::uint16_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      const auto size = static_cast<std::int8_t>(byte());
      if (size >= 0) {
        const auto n = static_cast<std::uint16_t>(size);
        fill(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      } else {
        const auto n = static_cast<std::uint16_t>(-size);
        put(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      }
    }
  }
}

// A band of lines: its first line and count (their end wrapping at 16 bits),
// then each line's packets of a skip and a run: a positive size is literal,
// zero or less a repeat.
void FliDecoder::State::line_delta() {
  const std::uint16_t y0 = word();
  const std::uint16_t lines = word();
  const auto y_end = static_cast<std::uint16_t>(y0 + lines);
  for (std::uint16_t y = y0; y < y_end; ++y) {
    const std::uint8_t packets = byte();
    std::uint16_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      x = static_cast<std::uint16_t>(x + byte());
      const auto size = static_cast<std::int8_t>(byte());
      if (size > 0) {
        const auto n = static_cast<std::uint16_t>(size);
        put(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      } else {
        const auto n = static_cast<std::uint16_t>(-size);
        fill(x, y, n);
        x = static_cast<std::uint16_t>(x + n);
      }
    }
  }
}

// The header's width x height of zeros, rows 320 bytes apart. Row offsets
// repeat every 1024 rows and are multiples of 64: the union of the distinct
// rows is painted, each byte once; and nothing at all when nothing was
// painted since a black chunk of the same size.
void FliDecoder::State::black() {
  if (bytes_written == black_after && header.width == black_width && header.height == black_height) return;
  constexpr std::uint32_t ALIGN = 64, PERIOD = 1024;
  std::bitset<PERIOD> starts;
  const std::uint32_t rows = std::min<std::uint32_t>(header.height, PERIOD);
  for (std::uint32_t y = 0; y < rows; ++y) starts.set(row_offset(0, y) / ALIGN);
  const auto paint = [this](std::uint32_t begin, std::uint32_t end) {
    if (begin >= end) return;
    std::size_t n = end - begin;
    std::memset(run(static_cast<std::uint16_t>(begin), n), 0, n);
  };
  std::uint32_t span_begin = 0, span_end = 0;
  for (std::uint32_t slot = 0; slot < PERIOD; ++slot) {
    if (!starts.test(slot)) continue;
    const std::uint32_t begin = slot * ALIGN;
    const std::uint32_t end = std::min(begin + header.width, WINDOW);
    if (begin > span_end) {
      paint(span_begin, span_end);
      span_begin = begin;
    }
    span_end = std::max(span_end, end);
  }
  paint(span_begin, span_end);
  black_after = bytes_written;
  black_width = header.width;
  black_height = header.height;
}

// The header's width x height of literal bytes, rows 320 bytes apart.
void FliDecoder::State::copy() {
  if (header.width == 0) return;
  for (std::uint16_t y = 0; y < header.height; ++y) put(0, y, header.width);
}

void FliDecoder::State::decode_chunks(std::uint16_t chunks) {
  for (std::uint16_t chunk = 0; chunk < chunks; ++chunk) {
    const std::uint16_t start = data_pos;
    const fli::ChunkHeader head = fli::parse_chunk_header(take(fli::CHUNK_HEADER_BYTES));
    const auto type = static_cast<std::uint8_t>(head.type & 0xFF);
    switch (type) {
      case fli::FLI_COLOR:
        colour();
        break;
      case fli::FLI_LC:
        line_delta();
        break;
      case fli::FLI_BLACK:
        black();
        break;
      case fli::FLI_BRUN:
        byte_run();
        break;
      case fli::FLI_COPY:
        copy();
        break;
      default:
        fault("CHUNK type of %x unknown",
              static_cast<unsigned>(static_cast<std::uint16_t>(static_cast<std::int8_t>(type))));
    }
    ++chunks_decoded;
    // An odd chunk stored with its pad byte: step over it.
    const std::uint32_t consumed = static_cast<std::uint32_t>(data_pos - start);
    if (head.size == consumed + 1 && data_pos < data_length) ++data_pos;
  }
}

FliDecoder::FliDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
FliDecoder::FliDecoder(FliDecoder&&) noexcept = default;
FliDecoder& FliDecoder::operator=(FliDecoder&&) noexcept = default;
FliDecoder::~FliDecoder() = default;

base::Result<FliDecoder> FliDecoder::from_input(std::unique_ptr<Input> input, bool* input_failed) {
  if (input_failed) *input_failed = false;
  auto state = std::make_unique<State>();
  try {
    const std::span<const std::uint8_t> bytes = input->read(0, fli::FLI_HEADER_BYTES);
    // A short header keeps zeros where nothing was read, so that its magic
    // is judged before its length.
    std::uint8_t raw[fli::FLI_HEADER_BYTES] = {};
    if (!bytes.empty()) std::memcpy(raw, bytes.data(), bytes.size());
    state->header = fli::parse_fli_header(raw);
    if (state->header.magic != fli::FLI_MAGIC) {
      fault("FLI Magic number of %x not known", static_cast<unsigned>(state->header.magic));
    }
    if (bytes.size() < fli::FLI_HEADER_BYTES) fault("Unexpected end of file in file header");
  } catch (const FliFault& f) {
    return base::fail(f.words);
  } catch (const InputFailure& failure) {
    if (input_failed) *input_failed = true;
    return base::fail(base::system_reason(failure.error_number));
  }
  state->input = std::move(input);
  state->record_count = static_cast<std::uint16_t>(state->header.frames + 1);
  FliDecoder decoder(std::move(state));
  decoder.start_over();
  return decoder;
}

const fli::FliHeader& FliDecoder::header() const { return state_->header; }
std::uint16_t FliDecoder::record_count() const { return state_->record_count; }
bool FliDecoder::input_failed() const { return state_->input_failed; }
std::uint32_t FliDecoder::record() const { return state_->last_record; }

base::Result<bool> FliDecoder::next() {
  State& s = *state_;
  s.input_failed = false;
  if (s.pass_over) return false;
  if (s.next_record >= s.record_count) {
    s.pass_over = true;
    return false;
  }
  try {
    if (s.first_pass && s.next_record == 1) {
      s.first_pass = false;
      s.restart_pos = s.position;
    }
    const std::span<const std::uint8_t> head = s.input->read(s.position, fli::FRAME_HEADER_BYTES);
    if (head.empty()) {
      s.pass_over = true;
      return false;
    }
    if (head.size() < fli::FRAME_HEADER_BYTES) s.end_of_file();
    const fli::FrameHeader frame = fli::parse_frame_header(head.data());
    s.position += fli::FRAME_HEADER_BYTES;
    if (frame.magic != fli::FRAME_MAGIC) {
      fault("Frame Magic number of %x not known", static_cast<unsigned>(frame.magic));
    }
    // The size's low 16 bits less the header, in 16 bits, as the player
    // takes it.
    const auto length = static_cast<std::uint16_t>((frame.size & 0xFFFF) - fli::FRAME_HEADER_BYTES);
    if (length > fli::MAX_FRAME_DATA_BYTES) {
      fault("Frame size of %u too big (max %u).", static_cast<unsigned>(length),
            static_cast<unsigned>(fli::MAX_FRAME_DATA_BYTES));
    }
    const std::span<const std::uint8_t> body = s.input->read(s.position, length);
    if (body.size() < length) s.end_of_file();
    if (length != 0) std::memcpy(s.data.data(), body.data(), length);
    s.position += length;
    s.data_length = length;
    s.data_pos = 0;
    s.decode_chunks(frame.chunks);
  } catch (const FliFault& f) {
    s.pass_over = true;
    return base::fail(f.words);
  } catch (const InputFailure& failure) {
    s.pass_over = true;
    s.input_failed = true;
    return base::fail(base::system_reason(failure.error_number));
  }
  ++s.records_decoded;
  s.last_record = s.next_record++;
  return true;
}

void FliDecoder::restart() {
  State& s = *state_;
  if (s.record_count >= 2 && !s.first_pass) {
    s.position = s.restart_pos;
    s.next_record = 1;
    s.pass_over = false;
  } else {
    s.pass_over = true;
  }
}

void FliDecoder::start_over() {
  State& s = *state_;
  s.reset_picture();
  s.position = fli::FLI_HEADER_BYTES;
  s.next_record = 0;
  s.last_record = 0;
  s.first_pass = true;
  s.pass_over = false;
  s.restart_pos = 0;
  s.data_pos = 0;
  s.data_length = 0;
}

const std::uint8_t* FliDecoder::window() const { return state_->window; }
const std::uint8_t* FliDecoder::dac() const { return state_->dac; }

void FliDecoder::take_changed(std::uint32_t& begin, std::uint32_t& end) {
  State& s = *state_;
  begin = s.changed_end > s.changed_begin ? s.changed_begin : 0;
  end = s.changed_end > s.changed_begin ? s.changed_end : 0;
  s.changed_begin = WINDOW;
  s.changed_end = 0;
}

std::uint64_t FliDecoder::records_decoded() const { return state_->records_decoded; }
std::uint64_t FliDecoder::chunks_decoded() const { return state_->chunks_decoded; }

}  // namespace flc
