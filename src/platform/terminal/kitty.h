// Pictures through the kitty graphics protocol (kitty, WezTerm, Ghostty,
// Konsole): graphics commands ESC _ G keys ; payload ESC \, the payload base64
// of the pixels as 24-bit RGB (f=24), compressed with zlib (o=z), cut into
// pieces of at most 4096 base64 bytes: every piece but the last says m=1, the
// last m=0, and the pieces after the first carry m alone, as the protocol
// asks (the terminal takes them as more of the command the first began; a
// piece with other keys is a command of its own, which kitty rejects when it
// names no image).
//
// The picture is one image (id `image_id`) with one placement (placement id
// 1), at the pixels of the fit: transmitted and placed at once (a=T) at the
// fit's cell, `X`/`Y` pixels into it, the cursor left where it is (C=1).
// A later frame with changes edits the image's one frame in place: a=f with
// r=1 (the root frame, which is the frame shown) and X=1 (its pixels replace
// those under them), carrying only the smallest rectangle that holds the
// changes (x, y, s, v). Where that rectangle covers at least half of the
// picture, the whole image is transmitted again instead, under the same image
// and placement ids, which replaces both without flicker: it costs little more
// than the edit, and leaves the terminal with a fresh image rather than one
// edited many times over. The terminal answers no command (q=2). Frames are
// sent outside synchronized updates (see canvas.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/picture.h"
#include "platform/terminal/frame_changes.h"
#include "platform/terminal/pixel_fit.h"

namespace platform::graphics {

// Base64 bytes in one graphics command at most.
constexpr std::size_t KITTY_CHUNK_BYTES = 4096;

struct KittyOptions {
  std::uint32_t image_id = 1;
  // zlib's level: 1 keeps up with 60 frames a second of large pictures, and
  // nearest-neighbour scaling leaves runs that it finds as well as higher ones.
  int compression_level = 1;
  // Frame edits need the protocol's animation commands; a terminal that has
  // only images and placements is sent every changed frame whole.
  bool frame_edits = true;
};

// Appends to `out` one graphics command with control keys `keys` and
// `payload` (bytes before base64), cut into pieces of KITTY_CHUNK_BYTES base64
// bytes; the pieces after the first carry their m key alone. A payload of one
// piece has no m key.
void append_kitty_command(std::string& out, const std::string& keys, const std::uint8_t* payload,
                          std::size_t payload_length);

class KittyEncoder {
 public:
  explicit KittyEncoder(KittyOptions options = {});

  // Forgets what the terminal shows, as after a resize, a resume from a stop
  // or a cleared screen: the next frame is sent whole. Clearing the screen
  // (ESC [ 2 J) removes the placement too, so a clear must be followed by a
  // reset, or frame edits would change an image no longer shown.
  void reset();

  // Replaces `out` with the bytes that bring the terminal from the previous
  // frame to `picture` placed by `fit` (made for a picture of this size):
  // the whole image the first time, after reset(), when the fit changed or
  // at least half of the picture changed; else a frame edit of the changed
  // rectangle; empty when nothing changed. `out` keeps its storage.
  void encode(const base::Picture& picture, const PixelFit& fit, std::string& out);

  // The bytes that delete the image and free its data (a=d, d=I): for every
  // way out, before the screen is given back.
  std::string delete_image() const;

 private:
  void append_pixels(const base::Picture& picture, const PixelFit& fit, const TargetRect& rect);

  KittyOptions options_;
  bool shown_ = false;
  PixelFit fit_;
  FrameChanges changes_;
  std::vector<std::uint8_t> rgb_;         // the rectangle's pixels, reused
  std::vector<std::uint8_t> compressed_;  // and compressed, reused
};

}  // namespace platform::graphics
