// Thumbnails for file managers: one small picture of an animation, at the
// shape `flitool play` shows it. File managers kill a thumbnailer that takes
// too long, so the work is bounded whatever the file says: a few frame
// records are decoded, no picture is held besides the decoder's own and the
// result, and scaling keeps one row of sums.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/picture.h"
#include "base/result.h"
#include "export/exporter.h"
#include "export/one_colour.h"
#include "pictures/pictures.h"

namespace exporter {

constexpr std::uint32_t THUMBNAIL_DEFAULT_SIDE = 256;
// Larger than any size the desktop asks for (1024 at most).
constexpr std::uint32_t THUMBNAIL_MAX_SIDE = 4096;
// The search for a frame that is not a single colour ends after this many
// frame records, or at the end of the animation's first seconds.
constexpr std::uint32_t THUMBNAIL_MAX_FRAME_RECORDS = 64;
constexpr std::uint32_t THUMBNAIL_LOOK_MS = 2000;
// Records readers skip cost no decoding, but a file made only of them must
// end the search too.
constexpr std::uint32_t THUMBNAIL_MAX_SKIPPED_RECORDS = 64;

struct ThumbnailSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ThumbnailSize&) const = default;
};

// The size of the thumbnail of a `width` x `height` picture with pixels of
// `pixel` shape: the picture stretched along the axis its pixels are long in
// (320 x 200 at 5:6 is 320 x 240), then made smaller, keeping that shape,
// until its longer side is at most `max_side`; never larger than the
// stretched size. Sides are rounded to the nearest pixel and at least 1.
// Empty for an empty picture or a `max_side` of 0.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, base::PixelAspect pixel,
                             std::uint32_t max_side);

// Pixels as 8-bit red, green and blue, rows one after another.
struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
  bool operator==(const RgbPicture&) const = default;
};

// `picture`'s colours at `width` x `height` (each at least 1): each pixel of
// the result is the average of the area of the picture it covers, each source
// pixel weighted by the part of it inside, the sRGB values averaged as they
// are (not in linear light), rounded to nearest. Along an axis the result is
// longer in, this spreads each pixel over the ones it covers. Holds nothing
// but the result and one row of sums.
RgbPicture scale_by_area(const base::Picture& picture, std::uint32_t width, std::uint32_t height);

// Whether every pixel of `picture` shows the same colour (indices may differ
// where the palette repeats a colour).
bool single_colour(const base::Picture& picture);

struct Thumbnail {
  RgbPicture picture;
  // The frame record shown: the first that is not a single colour among
  // those looked at, else frame 0.
  std::uint32_t frame = 0;
};

struct ThumbnailReading {
  // pictures::STATUS_READ, or pictures::STATUS_FAULT when the reading met a
  // fault in the file, whose words are in `error`.
  int status = pictures::STATUS_READ;
  std::optional<base::Error> error;
  // Set unless the fault came before the chosen frame: a fault after it
  // leaves the thumbnail as it is.
  std::optional<Thumbnail> thumbnail;
  std::uint64_t records_decoded = 0;  // frame records
};

// Looks at frame records as the reading gives them and stops it at the
// chosen one or at the bound: until one is not a single colour, at most
// THUMBNAIL_MAX_FRAME_RECORDS of them and none that starts
// THUMBNAIL_LOOK_MS or later into the animation (a delay of 0 counts as
// 1/60 s). A frame that is not a single colour is scaled while the reading's
// picture is still valid; of a single-coloured first frame only its colour
// is kept. With an output, end() writes the thumbnail into it as an RGB PNG;
// a fault after the first frame leaves the thumbnail as it is, written.
class ThumbnailExporter final : public Exporter {
 public:
  // `max_side` from 1 to THUMBNAIL_MAX_SIDE.
  explicit ThumbnailExporter(std::uint32_t max_side) : max_side_(max_side) {}

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return frame_records_; }
  bool takes_every_record() const override { return true; }
  std::uint32_t most_skipped_records() const override { return THUMBNAIL_MAX_SKIPPED_RECORDS; }
  bool keeps_after_fault() const override { return true; }

  // The chosen frame's thumbnail, or the first frame's when none was chosen;
  // nothing when no frame was read.
  std::optional<Thumbnail> take();

 private:
  struct First {
    std::uint32_t frame;
    std::uint32_t colour;
    std::uint32_t width;
    std::uint32_t height;
  };

  std::uint32_t max_side_;
  FileFacts facts_;
  OneColourWatch one_colour_;
  std::uint32_t frame_records_ = 0;
  std::int64_t elapsed_ticks_ = 0;
  std::optional<First> first_;
  std::optional<Thumbnail> chosen_;
};

// The thumbnail of the animation at `path`, at most `max_side` pixels on its
// longer side, through the runner with no output. An error only for a
// `max_side` outside 1 to THUMBNAIL_MAX_SIDE, or an input that cannot be
// opened; faults of the file are in the reading's status and error.
base::Result<ThumbnailReading> read_thumbnail(const std::string& path, std::uint32_t max_side);

}  // namespace exporter
