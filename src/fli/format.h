// The facts of the FLI format and its later variant (FLC) that its readers
// and writers share: magic numbers, chunk types, the picture's size, the
// speed's tick, the largest record, and the limits of the packets that code a picture. The
// decoders, the FLC decoder, the encoders, the writer and the picture
// interface take them from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fli {

constexpr std::uint16_t FLI_MAGIC = 0xAF11;
constexpr std::uint16_t FRAME_MAGIC = 0xF1FA;

constexpr std::size_t FLI_HEADER_BYTES = 128;
constexpr std::size_t FRAME_HEADER_BYTES = 16;
constexpr std::size_t CHUNK_HEADER_BYTES = 6;

// Chunk type codes: the low byte of a chunk header's type.
constexpr std::uint8_t FLI_COLOR = 11;
constexpr std::uint8_t FLI_LC = 12;
constexpr std::uint8_t FLI_BLACK = 13;
constexpr std::uint8_t FLI_BRUN = 15;
constexpr std::uint8_t FLI_COPY = 16;

// The later variant: its file magic, the type of the record that may stand
// before its first frame record, and the chunk types it adds. An FLC reader
// matches a chunk's type word whole; codes 11 to 16 mean there what they mean
// in FLI.
constexpr std::uint16_t FLC_MAGIC = 0xAF12;
constexpr std::uint16_t PREFIX_TYPE = 0xF100;
constexpr std::uint16_t FLC_COLOR_256 = 4;   // 8-bit colour values
constexpr std::uint16_t FLC_WORD_DELTA = 7;  // word-oriented line delta
constexpr std::uint16_t FLC_THUMBNAIL = 18;  // a small picture, skipped by readers

// An FLI picture, whatever its header says, and its palette.
constexpr std::size_t PICTURE_WIDTH = 320;
constexpr std::size_t PICTURE_HEIGHT = 200;
constexpr std::size_t PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT;
constexpr std::size_t PALETTE_ENTRIES = 256;
// Colour chunks of FLI hold 6-bit values, 0 to 63.
constexpr std::uint8_t FLI_COLOR_MAX = 63;

// An FLI file's speed counts ticks of 1/70 s (a VGA refresh); converted
// either way rounded half up.
constexpr std::uint64_t TICKS_PER_SECOND = 70;
constexpr std::uint64_t ticks_to_ms(std::uint64_t ticks) {
  return (ticks * 1000 + TICKS_PER_SECOND / 2) / TICKS_PER_SECOND;
}
constexpr std::uint64_t ms_to_ticks(std::uint64_t ms) { return (ms * TICKS_PER_SECOND + 500) / 1000; }

// The most chunk data an FLI frame record may hold (its size less its
// header).
constexpr std::size_t MAX_FRAME_DATA_BYTES = 50000;

// The packets of a picture's chunks. A byte-run packet's size byte is a fill
// of 0 to 127 pixels of one value, or (negative) a literal of up to 128
// pixels. A line-compressed packet skips up to 255 columns, then its size byte
// is a literal of up to 127 pixels, or (negative) a repeat of one value up to
// 128 times. A row or line counts its packets in one byte.
constexpr std::size_t BRUN_FILL_MAX = 127;
constexpr std::size_t BRUN_LITERAL_MAX = 128;
constexpr std::size_t LC_SKIP_MAX = 255;
constexpr std::size_t LC_LITERAL_MAX = 127;
constexpr std::size_t LC_REPEAT_MAX = 128;
constexpr std::size_t LINE_PACKETS_MAX = 255;
// FLC's word delta: a packet skips up to 255 columns, then copies up to 127
// words or repeats one word up to 128 times.
constexpr std::size_t WORD_COPY_MAX = 127;

}  // namespace fli
