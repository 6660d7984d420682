/*
 * Writes an animated GIF with giflib into a temporary file, which finish() renames to the path
 * asked for. In between, add_frame() scales each picture and, unless a transparent colour is set,
 * writes only the rectangle that differs from what a viewer already shows. State carries that
 * shown picture, the first frame's palette and the giflib handle from call to call, and its
 * destructor clears up when finish() has not succeeded. GifDelays rounds frame times to 1/100 s
 * and shares no state with the writer.
 */
#include "export/gif_writer.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export/temporary_file.h"

namespace exporter {
namespace {

// The format holds the sides and the delay in unsigned 16-bit fields, hence both limits.
constexpr int MAX_GIF_SIDE = 65535;
constexpr int MAX_DELAY_CS = 65535;
constexpr std::uint32_t RGB_MASK = 0xFFFFFF;

using Palette = std::array<std::uint32_t, 256>;

// Why the last giflib call failed: the system's reason where there is one.
std::string gif_failure(int gif_error) {
  // Callers set errno to 0 before their giflib calls; otherwise a value left by something earlier
  // would be given as the reason.
  if (errno != 0) return std::strerror(errno);
  const char* text = GifErrorString(gif_error);
  return text ? text : "GIF error " + std::to_string(gif_error);
}

// Owns a giflib colour table made from 0xRRGGBB entries: 0xFF8000 becomes 255, 128, 0. It cannot
// be copied, since two owners would free the same table twice.
struct ColourMap {
  ColorMapObject* map = nullptr;
  explicit ColourMap(const Palette& palette) {
    GifColorType colours[256];
    for (std::size_t i = 0; i < palette.size(); ++i) {
      colours[i] = {static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                    static_cast<GifByteType>(palette[i])};
    }
    map = GifMakeMapObject(256, colours);
  }
  ~ColourMap() { GifFreeMapObject(map); }
  ColourMap(const ColourMap&) = delete;
  ColourMap& operator=(const ColourMap&) = delete;
};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

}  // namespace

// At least 1, so that next() never divides by 0.
GifDelays::GifDelays(std::int64_t units_per_second)
    : units_per_second_(std::max<std::int64_t>(units_per_second, 1)) {}

// At 1000 units per second, three delays of 25 end at 3, 5 and 8, so they are written as 3, 2 and
// 3. A negative delay counts as 0.
int GifDelays::next(std::int64_t delay_units) {
  total_units_ += std::max<std::int64_t>(delay_units, 0);
  // The end of this frame in 1/100 s, rounded to the nearest.
  const std::int64_t end_cs = (total_units_ * 100 * 2 + units_per_second_) / (units_per_second_ * 2);
  std::int64_t delay = end_cs - written_cs_;
  if (delay < GIF_MIN_DELAY_CS) {
    delay = GIF_MIN_DELAY_CS;
    raised_ = true;
  }
  delay = std::min<std::int64_t>(delay, MAX_DELAY_CS);
  // The delay as written, so that time gained by raising one frame is taken off later ones, as far
  // as the least delay allows.
  written_cs_ += delay;
  return static_cast<int>(delay);
}

struct GifWriter::State {
  std::string path;
  std::string temporary;
  GifFileType* gif = nullptr;
  int width = 0;  // of the picture given
  int height = 0;
  GifOptions options;
  bool finished = false;
  std::uint64_t frames = 0;
  // The first frame's palette, written as the GIF's global table; later frames are compared with
  // it.
  Palette global{};
  // What a viewer shows after the frames so far, as 0xRRGGBB, and the frame
  // being written, both at the GIF's size.
  std::vector<std::uint32_t> shown;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> line;

  int gif_width() const { return width * options.scale; }
  int gif_height() const { return height * options.scale; }

  // Closes the file before removing it. finish() clears `gif` and sets `finished`, so after a
  // success neither step is taken.
  ~State() {
    if (gif) {
      int ignored = 0;
      EGifCloseFile(gif, &ignored);
    }
    if (!finished && !temporary.empty()) std::remove(temporary.c_str());
  }

  bool fail(std::string& error) {
    error = gif_failure(gif ? gif->Error : 0);
    return false;
  }

  // The picture at the GIF's size, in `indices`.
  void scale_picture(const IndexedPicture& picture) {
    // Each pixel becomes a block of scale x scale: at scale 3, columns 0 to 2 read source column
    // 0, and 3 to 5 read column 1. The source rows are `stride` apart, those of `indices` lie end
    // to end.
    const int scale = options.scale;
    const std::size_t out_width = static_cast<std::size_t>(gif_width());
    indices.resize(out_width * static_cast<std::size_t>(gif_height()));
    for (int y = 0; y < gif_height(); ++y) {
      const std::uint8_t* row = picture.pixels + static_cast<std::size_t>(y / scale) * picture.stride;
      std::uint8_t* out = indices.data() + static_cast<std::size_t>(y) * out_width;
      for (int x = 0; x < gif_width(); ++x) out[x] = row[x / scale];
    }
  }

  // Must be written just before the image it governs, as the format ties a control block to the
  // image that follows.
  bool put_control(int delay_cs, int disposal, int transparent) {
    GraphicsControlBlock control{};
    control.DisposalMode = disposal;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs;
    control.TransparentColor = transparent;
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, bytes) == GIF_OK;
  }

  // Plays for ever: the application extension browsers read.
  bool put_loop() {
    static const GifByteType NETSCAPE[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const GifByteType forever[] = {1, 0, 0};
    // The parts have to go out in this order; the first that fails stops the chain.
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof NETSCAPE, NETSCAPE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
  }

  // Writes `rect` of `indices`, with unchanged pixels (where `transparent`
  // is an index) as that index.
  bool put_image(const Rect& rect, const ColorMapObject* local, const std::vector<bool>* unchanged,
                 int transparent) {
    // giflib keeps a copy of the last local table and, given none, forgets
    // that copy without freeing it: free it first.
    if (!local && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, local) != GIF_OK)
      return false;
    const std::size_t stride = static_cast<std::size_t>(gif_width());
    line.resize(static_cast<std::size_t>(rect.width));
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
      for (int x = rect.left; x < rect.left + rect.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
        const bool keep = transparent != NO_TRANSPARENT_COLOR && unchanged && (*unchanged)[at];
        // `at` counts over the whole picture, `line` from the rectangle's left edge: with left 10,
        // column 12 goes to line[2].
        line[static_cast<std::size_t>(x - rect.left)] =
            keep ? static_cast<std::uint8_t>(transparent) : indices[at];
      }
      if (EGifPutLine(gif, line.data(), rect.width) != GIF_OK) return false;
    }
    return true;
  }
};

GifWriter::GifWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

GifWriter::~GifWriter() = default;

std::unique_ptr<GifWriter> GifWriter::create(const std::string& path, int width, int height,
                                             const GifOptions& options, std::string& error) {
  // Widened before multiplying, so that a large scale cannot overflow int: 40000 at scale 2 gives
  // 80000 and is refused.
  if (options.scale < 1 || width < 1 || height < 1 ||
      static_cast<long long>(width) * options.scale > MAX_GIF_SIDE ||
      static_cast<long long>(height) * options.scale > MAX_GIF_SIDE) {
    error = "a GIF is at most " + std::to_string(MAX_GIF_SIDE) + " pixels on a side";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->path = path;
  state->width = width;
  state->height = height;
  state->options = options;
  errno = 0;
  const int fd = create_temporary_beside(path, state->temporary);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  int gif_error = 0;
  state->gif = EGifOpenFileHandle(fd, &gif_error);
  // Without a giflib handle the descriptor still belongs to this function and is closed here;
  // State removes the temporary file.
  if (!state->gif) {
    ::close(fd);
    error = gif_failure(gif_error);
    return nullptr;
  }
  // Control blocks and the loop extension belong to GIF89a, and the version goes out with the
  // screen descriptor, so it is set before any frame.
  EGifSetGifVersion(state->gif, true);
  const std::size_t pixels =
      static_cast<std::size_t>(state->gif_width()) * static_cast<std::size_t>(state->gif_height());
  state->shown.assign(pixels, 0);
  return std::unique_ptr<GifWriter>(new GifWriter(std::move(state)));
}

bool GifWriter::add_frame(const IndexedPicture& picture, int delay_cs, std::string& error) {
  State& s = *state_;
  Palette palette;
  // Drops the top byte, which would otherwise make equal colours compare as different.
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = picture.palette[i] & RGB_MASK;
  s.scale_picture(picture);
  const int width = s.gif_width();
  const int height = s.gif_height();
  const std::size_t stride = static_cast<std::size_t>(width);
  errno = 0;

  const bool first = s.frames == 0;
  if (first) {
    s.global = palette;
    const ColourMap global(palette);
    if (EGifPutScreenDesc(s.gif, width, height, 8, 0, global.map) != GIF_OK) return s.fail(error);
    if (s.options.loop && !s.put_loop()) return s.fail(error);
  }
  // A frame with the global palette goes without a table of its own, which saves 768 bytes.
  const bool own_table = palette != s.global;
  const ColourMap local(palette);
  const ColorMapObject* table = own_table ? local.map : nullptr;

  if (s.options.transparent) {
    // Sprites: the whole frame, its transparent pixels showing the background.
    const int transparent = *s.options.transparent;
    // Clearing to the background after each frame keeps one sprite from showing through the next.
    // The pixels already hold the transparent index, so put_image() has none to replace.
    if (!s.put_control(delay_cs, DISPOSE_BACKGROUND, transparent) ||
        !s.put_image({0, 0, width, height}, table, nullptr, NO_TRANSPARENT_COLOR)) {
      return s.fail(error);
    }
    ++s.frames;
    return true;
  }

  // The pixels whose colour changed, and the rectangle around them.
  std::vector<bool> unchanged(s.indices.size());
  // Starts inside out, so `right` stays -1 when nothing changed. Changes at (10, 4) and (12, 9)
  // give left 10, top 4, width 3 and height 6.
  int left = width, right = -1, top = height, bottom = -1;
  std::array<bool, 256> used{};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x);
      // Compares colours, not indices, because palettes differ between frames: a pixel going from
      // index 5 to 9 is unchanged if both stand for the same colour.
      const std::uint32_t colour = palette[s.indices[at]];
      if (!first && colour == s.shown[at]) {
        unchanged[at] = true;
        continue;
      }
      used[s.indices[at]] = true;
      s.shown[at] = colour;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // A frame that changes nothing is still a frame: one pixel, carrying its delay.
  Rect rect = right < 0 ? Rect{0, 0, 1, 1} : Rect{left, top, right - left + 1, bottom - top + 1};
  // An index that no changed pixel uses can stand for "leave as is". When all 256 are in use there
  // is none, and unchanged pixels are written in their own colour, which looks the same.
  int transparent = NO_TRANSPARENT_COLOR;
  if (!first) {
    const auto spare = std::find(used.begin(), used.end(), false);
    if (spare != used.end()) transparent = static_cast<int>(spare - used.begin());
  }
  // The frame has to stay on screen, since `shown` assumes that the next one is drawn over it.
  if (!s.put_control(delay_cs, DISPOSE_DO_NOT, transparent) ||
      !s.put_image(rect, table, &unchanged, transparent)) {
    return s.fail(error);
  }
  ++s.frames;
  return true;
}

bool GifWriter::finish(std::string& error) {
  State& s = *state_;
  errno = 0;
  if (s.frames == 0) {
    // No frame: a valid GIF of the size given, showing nothing.
    const ColourMap black(Palette{});
    if (EGifPutScreenDesc(s.gif, s.gif_width(), s.gif_height(), 8, 0, black.map) != GIF_OK)
      return s.fail(error);
  }
  int gif_error = 0;
  GifFileType* gif = s.gif;
  // Cleared before closing, so that the destructor does not close the handle again if this fails.
  s.gif = nullptr;
  if (EGifCloseFile(gif, &gif_error) != GIF_OK) {
    error = gif_failure(gif_error);
    return false;
  }
  // Renamed only once closed, when all bytes have been handed over; until then a file already at
  // the path is left as it was.
  if (std::rename(s.temporary.c_str(), s.path.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  s.finished = true;
  return true;
}

}  // namespace exporter
