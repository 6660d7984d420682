#include "flc/chunks.h"

#include <cstdio>
#include <string>

#include "fli/records.h"
#include "platform/machine/video.h"

namespace flc {
namespace {

std::uint32_t opaque(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0xFF000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
}

// Packets of a skip and a count (0 meaning 256), then count colours; entries
// past 255 are cut off. 64-level values keep their low 6 bits and are
// expanded as the DAC's are.
void decode_colours(Reader& in, Palette& palette, bool six_bit) {
  const auto level = [six_bit](std::uint8_t v) {
    return six_bit ? platform::expand_dac_value(static_cast<std::uint8_t>(v & 0x3F)) : v;
  };
  const std::uint16_t packets = in.u16();
  std::size_t entry = 0;
  for (std::uint16_t packet = 0; packet < packets; ++packet) {
    entry += in.u8();
    std::size_t count = in.u8();
    if (count == 0) count = 256;
    const std::uint8_t* rgb = in.take(3 * count);
    for (std::size_t i = 0; i < count && entry + i < palette.size(); ++i) {
      palette[entry + i] = opaque(level(rgb[3 * i]), level(rgb[3 * i + 1]), level(rgb[3 * i + 2]));
    }
    entry += count;
  }
}

// Lines that each begin with a count byte, ignored since it cannot hold the
// packets of a wide line; a line is complete once `width` pixels are decoded.
// A size of 0 to 127 repeats one value, a negative size is that many literal
// bytes.
void decode_byte_run(Reader& in, Canvas& canvas) {
  for (std::uint32_t y = 0; y < canvas.height(); ++y) {
    (void)in.u8();
    std::uint64_t x = 0;
    while (x < canvas.width()) {
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size >= 0) {
        canvas.fill(x, y, in.u8(), static_cast<std::size_t>(size));
        x += static_cast<std::uint64_t>(size);
      } else {
        const auto n = static_cast<std::size_t>(-size);
        canvas.copy(x, y, in.take(n), n);
        x += n;
      }
    }
  }
}

// The byte-oriented line delta: a first line and a line count, then for each
// line a packet count and packets of a column skip and a size: positive, that
// many literal bytes; zero or less, one value repeated.
void decode_line_delta(Reader& in, Canvas& canvas) {
  const std::uint64_t first_line = in.u16();
  const std::uint16_t lines = in.u16();
  for (std::uint64_t y = first_line; y < first_line + lines; ++y) {
    const std::uint8_t packets = in.u8();
    std::uint64_t x = 0;
    for (std::uint8_t packet = 0; packet < packets; ++packet) {
      x += in.u8();
      const auto size = static_cast<std::int8_t>(in.u8());
      if (size > 0) {
        const auto n = static_cast<std::size_t>(size);
        canvas.copy(x, y, in.take(n), n);
        x += n;
      } else {
        const auto n = static_cast<std::size_t>(-size);
        canvas.fill(x, y, in.u8(), n);
        x += n;
      }
    }
  }
}

// The word-oriented delta: a count of the lines that have a packet count.
// Before its packet count a line may have opcode words: 11 in the top bits
// skips lines, 10 puts the low byte at the line's last pixel; 01 is not a
// word of the format. Packets are a column skip and a signed count of words:
// positive, that many copied; negative, one word repeated.
void decode_word_delta(Reader& in, Canvas& canvas) {
  const std::uint16_t lines = in.u16();
  std::uint64_t y = 0;
  for (std::uint16_t line = 0; line < lines; ++line) {
    std::uint16_t packets = 0;
    for (;;) {
      const std::uint16_t word = in.u16();
      const unsigned opcode = word >> 14;
      if (opcode == 0) {
        packets = word;
        break;
      }
      if (opcode == 3) {
        y += 0x10000u - word;
      } else if (opcode == 2) {
        canvas.fill(canvas.width() - 1, y, static_cast<std::uint8_t>(word), 1);
      } else {
        char message[64];
        std::snprintf(message, sizeof message, "Word delta opcode of %x not known",
                      static_cast<unsigned>(word));
        throw DataFault{message};
      }
    }
    std::uint64_t x = 0;
    for (std::uint16_t packet = 0; packet < packets; ++packet) {
      x += in.u8();
      const auto count = static_cast<std::int8_t>(in.u8());
      if (count > 0) {
        const std::size_t n = 2 * static_cast<std::size_t>(count);
        canvas.copy(x, y, in.take(n), n);
        x += n;
      } else if (count < 0) {
        const std::uint8_t* word = in.take(2);
        const auto words = static_cast<std::size_t>(-count);
        canvas.fill_words(x, y, word[0], word[1], words);
        x += 2 * words;
      }
    }
    ++y;
  }
}

// Rows of `width` bytes.
void decode_copy(Reader& in, Canvas& canvas) {
  for (std::uint32_t y = 0; y < canvas.height(); ++y)
    canvas.copy(0, y, in.take(canvas.width()), canvas.width());
}

}  // namespace

bool decode_chunk(std::uint16_t type, Reader& in, Canvas& canvas, Palette& palette) {
  switch (type) {
    case fli::FLC_COLOR_256:
      decode_colours(in, palette, false);
      return true;
    case fli::FLI_COLOR:
      decode_colours(in, palette, true);
      return true;
    case fli::FLC_WORD_DELTA:
      decode_word_delta(in, canvas);
      return true;
    case fli::FLI_LC:
      decode_line_delta(in, canvas);
      return true;
    case fli::FLI_BLACK:
      canvas.clear();
      return true;
    case fli::FLI_BRUN:
      decode_byte_run(in, canvas);
      return true;
    case fli::FLI_COPY:
      decode_copy(in, canvas);
      return true;
    default:
      return false;
  }
}

}  // namespace flc
