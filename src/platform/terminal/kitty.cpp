/*
 * Turns a paletted picture into the bytes that make a terminal draw it, and sends as little as the
 * last frame allows. Each call compares the picture with the one before, maps the changed source
 * rectangle onto the fit's pixels, and then chooses between silence, an edit and the whole image.
 * The chosen rectangle is scaled and expanded to RGB in one reused buffer, compressed into
 * another, then wrapped as base64 commands. What is remembered of the last frame must match the
 * terminal's screen, or an edit lands on the wrong image.
 */
#include "platform/terminal/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/terminal/sequences.h"

namespace platform::graphics {
namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 4096 base64 bytes hold 3072 bytes exactly, so no piece but the last pads.
constexpr std::size_t CHUNK_PAYLOAD_BYTES = KITTY_CHUNK_BYTES / 4 * 3;
constexpr int BYTES_PER_PIXEL = 3;

// 24 characters hold any 64-bit value with its sign, so the conversion cannot run out of room.
void append_number(std::string& out, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void append_base64(std::string& out, const std::uint8_t* data, std::size_t length) {
  const std::size_t start = out.size();
  // Four characters for each group of three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8. The
  // loops below write through a raw pointer and fill exactly this many.
  out.resize(start + (length + 2) / 3 * 4);
  char* to = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
    *to++ = BASE64[v >> 18];
    *to++ = BASE64[(v >> 12) & 63];
    *to++ = BASE64[(v >> 6) & 63];
    *to++ = BASE64[v & 63];
  }
  // One or two bytes are left over: one gives two characters and "==", two give three characters
  // and "=".
  if (i < length) {
    const std::uint32_t v =
        std::uint32_t{data[i]} << 16 | (i + 1 < length ? std::uint32_t{data[i + 1]} << 8 : 0u);
    *to++ = BASE64[v >> 18];
    *to++ = BASE64[(v >> 12) & 63];
    *to++ = i + 1 < length ? BASE64[(v >> 6) & 63] : '=';
    *to++ = '=';
  }
}

}  // namespace

void append_kitty_command(std::string& out, const std::string& keys, const std::uint8_t* payload,
                          std::size_t payload_length) {
  const bool chunked = payload_length > CHUNK_PAYLOAD_BYTES;
  std::size_t at = 0;
  // The body runs once even for an empty payload, so a command made of keys alone is still sent. A
  // payload of 3073 bytes goes out as 3072 with m=1, then 1 with m=0; 3072 bytes fit one piece
  // without m.
  do {
    const std::size_t piece = std::min(CHUNK_PAYLOAD_BYTES, payload_length - at);
    const bool last = at + piece == payload_length;
    out += sequences::KITTY_COMMAND;
    if (at == 0) out += keys;
    if (chunked) {
      if (at == 0 && !keys.empty()) out += ',';
      out += last ? "m=0" : "m=1";
    }
    out += ';';
    append_base64(out, payload + at, piece);
    out += sequences::STRING_TERMINATOR;
    at += piece;
  } while (at < payload_length);
}

KittyEncoder::KittyEncoder(KittyOptions options) : options_(options) {}

void KittyEncoder::reset() {
  shown_ = false;
  changes_.reset();
}

// Changes no state here: the encoder still counts the image as shown, so drawing again afterwards
// needs reset() first.
std::string KittyEncoder::delete_image() const {
  std::string out = sequences::KITTY_COMMAND;
  out += "a=d,d=I,i=";
  append_number(out, options_.image_id);
  out += ",q=2";
  out += sequences::STRING_TERMINATOR;
  return out;
}

// Leaves the result in compressed_, which the next call overwrites. `rect` counts target pixels
// and must lie inside the fit, as its position indexes the fit's maps unchecked.
void KittyEncoder::append_pixels(const base::Picture& picture, const PixelFit& fit, const TargetRect& rect) {
  const std::size_t row_bytes = static_cast<std::size_t>(rect.width) * BYTES_PER_PIXEL;
  rgb_.resize(row_bytes * static_cast<std::size_t>(rect.height));
  const std::uint32_t* columns = fit.source_column.data() + rect.x;
  for (int j = 0; j < rect.height; ++j) {
    const std::size_t t = static_cast<std::size_t>(rect.y + j);
    std::uint8_t* to = rgb_.data() + static_cast<std::size_t>(j) * row_bytes;
    // Rows that show the same source row are the same bytes.
    if (j > 0 && fit.source_row[t - 1] == fit.source_row[t]) {
      std::memcpy(to, to - row_bytes, row_bytes);
      continue;
    }
    const std::uint8_t* source = picture.row(fit.source_row[t]);
    for (int i = 0; i < rect.width; ++i) {
      const std::uint32_t colour = picture.palette[source[columns[i]]];
      *to++ = static_cast<std::uint8_t>(colour >> 16);
      *to++ = static_cast<std::uint8_t>(colour >> 8);
      *to++ = static_cast<std::uint8_t>(colour);
    }
  }
  // compressBound gives the worst case, so the output always fits; compress2 then sets `length` to
  // the bytes really written.
  uLongf length = compressBound(static_cast<uLong>(rgb_.size()));
  compressed_.resize(length);
  if (compress2(compressed_.data(), &length, rgb_.data(), static_cast<uLong>(rgb_.size()),
                options_.compression_level) != Z_OK) {
    length = 0;  // only when memory runs out; an empty payload draws nothing
  }
  compressed_.resize(length);
}

void KittyEncoder::encode(const base::Picture& picture, const PixelFit& fit, std::string& out) {
  out.clear();
  // Returns before the comparison, so an empty fit or picture leaves the remembered frame as it
  // was.
  if (fit.empty() || picture.width == 0 || picture.height == 0) return;
  const bool known = changes_.compare(picture);
  const bool same_place = shown_ && known && fit == fit_;
  TargetRect rect{0, 0, fit.width, fit.height};
  if (same_place) {
    const SourceRect changed = changes_.changed_rect();
    if (changed.empty()) return;
    rect = target_rect(fit, changed);
    if (rect.empty()) return;  // the changes fall between the pixels shown
    const long long area = static_cast<long long>(rect.width) * rect.height;
    // For a fit of 640 x 400, a changed rectangle of 320 x 400 gives 2 * 128000 >= 256000, so the
    // whole image is sent.
    if (!options_.frame_edits || 2 * area >= static_cast<long long>(fit.width) * fit.height) {
      rect = {0, 0, fit.width, fit.height};
    }
  }
  fit_ = fit;
  shown_ = true;
  append_pixels(picture, fit, rect);
  std::string keys;
  const bool whole = rect.width == fit.width && rect.height == fit.height;
  if (whole) {
    // The whole image is placed at the cursor, which counts cells from 1 while the fit counts from
    // 0. An edit needs no move, as its x and y are pixels within the image.
    out += sequences::CSI;
    append_number(out, fit.first_row + 1);
    out += ';';
    append_number(out, fit.first_column + 1);
    out += 'H';
    keys = "a=T,f=24,o=z,s=";
    append_number(keys, fit.width);
    keys += ",v=";
    append_number(keys, fit.height);
    keys += ",i=";
    append_number(keys, options_.image_id);
    keys += ",p=1,X=";
    append_number(keys, fit.offset_x);
    keys += ",Y=";
    append_number(keys, fit.offset_y);
    keys += ",C=1,q=2";
    append_kitty_command(out, keys, compressed_.data(), compressed_.size());
    return;
  }
  keys = "a=f,r=1,i=";
  append_number(keys, options_.image_id);
  keys += ",x=";
  append_number(keys, rect.x);
  keys += ",y=";
  append_number(keys, rect.y);
  keys += ",s=";
  append_number(keys, rect.width);
  keys += ",v=";
  append_number(keys, rect.height);
  keys += ",X=1,f=24,o=z,q=2";
  append_kitty_command(out, keys, compressed_.data(), compressed_.size());
}

}  // namespace platform::graphics
