// The FLC decoder: files of the later variant (magic 0xAF12), any picture
// size up to MAX_PICTURE_PIXELS, read record by record through one bounded
// reader. It trusts chunk sizes, uses a row stride of the picture's width
// and cuts every run at the picture's edges, as FLC readers do. All its state
// is in the Decoder: several files can be decoded side by side.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fli/records.h"

namespace flc {

// Larger pictures and frame records are refused before anything is
// allocated for them.
constexpr std::uint64_t MAX_PICTURE_PIXELS = std::uint64_t{64} << 20;
constexpr std::uint32_t MAX_RECORD_BYTES = std::uint32_t{256} << 20;

// The header's fields, as fli/records.h reads them.
using Header = fli::FlcHeader;

struct Chunk {
  std::uint16_t type = 0;
  std::uint32_t size = 0;  // the header's size field: the next chunk starts that far on
  std::uint64_t file_offset = 0;
  // Decoded, or stepped over for a type that paints nothing; false for the
  // chunk a fault stopped in.
  bool read = false;
};

struct Record {
  std::uint64_t file_offset = 0;
  std::uint32_t size = 0;
  std::uint16_t type = 0;
  // Frame records are numbered from 0; records of other types (a prefix
  // record, unknown ones) are skipped by their size and have no number.
  std::optional<std::uint32_t> frame;
  std::uint16_t chunk_count = 0;  // frame records only
  std::uint32_t delay_ms = 0;     // frame records: their own when not 0, else the header's speed
  std::vector<Chunk> chunks;      // frame records: those met, in order
};

// A fault of the file, or a file that cannot be opened. what() is one line,
// in the player's words where the meaning is the same.
class Input;

class Decoder {
 public:
  // Each reads and checks the file header. A fault's error is its one line,
  // in the player's words where the meaning is the same.
  // From bytes in memory, which must outlive the decoder (so not from a
  // temporary vector).
  static base::Result<Decoder> from_bytes(std::span<const std::uint8_t> bytes);
  static base::Result<Decoder> from_bytes(std::vector<std::uint8_t>&&) = delete;
  // From the file at `path`, read a record at a time.
  static base::Result<Decoder> from_file(const std::string& path);
  // From a stream open for reading at the file's start; the decoder closes
  // it. Sets `*input_failed` (when given) when the error is the stream
  // failing, as input_failed() says.
  static base::Result<Decoder> from_stream(std::FILE* stream, bool* input_failed = nullptr);
  // From any input, read from its first byte; the decoder keeps it.
  static base::Result<Decoder> from_input(std::unique_ptr<Input> input, bool* input_failed = nullptr);

  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  const Header& header() const;

  // Reads the pass's next record into `record`: a frame record is decoded
  // into the picture and palette, any other is stepped over. Returns false
  // when the pass is over: after the ring record (frame record `frames`), or
  // where the file ends where a record would begin, or ends inside the last
  // record read. After a fault, fault_record() is the record reading
  // stopped in, when it was in one.
  base::Result<bool> next(Record& record);
  // The record the last fault came in, with the chunks met so far (the last
  // of them not read); empty when it came outside a record.
  const std::optional<Record>& fault_record() const;
  // Whether the last error came from the input failing (a read error, or a
  // seek the stream cannot make; its words are the system's reason), not
  // from the file's bytes.
  bool input_failed() const;
  // Starts the next pass: after frame record 0 once a pass has read the ring
  // record, else at frame record 0. The picture and palette stay as they are.
  void restart();
  // Back to the state just after the header was read: the picture all 0,
  // the palette black, the first pass about to begin.
  void start_over();
  // The rectangle of the picture written since the last call (x, y, width,
  // height), all 0 when nothing was.
  void take_changed(std::uint32_t& x, std::uint32_t& y, std::uint32_t& width, std::uint32_t& height);

  // The picture after the last record: height rows of width palette indices,
  // stride bytes apart, all 0 before the first frame record.
  const std::uint8_t* indices() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::size_t stride() const;
  // 256 colours as 0xFFRRGGBB, all black before the first colour chunk.
  const std::array<std::uint32_t, 256>& palette() const;
  // Bytes written into the picture so far, for benchmarks and tests.
  std::uint64_t painted_bytes() const;

 private:
  struct State;
  bool read_next(Record& record);
  explicit Decoder(std::unique_ptr<Input> input);

  std::unique_ptr<State> state_;
};

}  // namespace flc
