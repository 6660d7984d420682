#include "formats/gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace formats {
namespace {

constexpr int MAX_GIF_SIDE = 65535;
constexpr std::uint32_t RGB_MASK = 0xFFFFFF;

using Palette = std::array<std::uint32_t, 256>;

// Why a giflib call failed, when the sink did not say: the system's reason
// where there is one.
std::string gif_failure(int gif_error) {
  if (errno != 0) return base::system_reason(errno);
  const char* text = GifErrorString(gif_error);
  return text ? text : "GIF error " + std::to_string(gif_error);
}

// Bytes are handed to the sink in blocks of this size: giflib writes a few
// bytes at a time.
constexpr std::size_t SINK_BLOCK_BYTES = 64 * 1024;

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

struct GifWriter::State {
  ByteSink sink;
  std::vector<std::uint8_t> pending;      // bytes not yet handed to the sink
  std::optional<base::Error> sink_error;  // the sink's first failure
  GifFileType* gif = nullptr;
  int width = 0;  // of the pictures given, the GIF's own
  int height = 0;
  GifOptions options;
  std::uint64_t frames = 0;
  Palette global{};
  // What a viewer shows after the frames so far, as 0xRRGGBB, and the frame
  // being written, both at the GIF's size.
  std::vector<std::uint32_t> shown;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> line;
  // The frame before, at the GIF's size, and its palette.
  std::vector<std::uint8_t> previous;
  Palette previous_palette{};

  int gif_width() const { return width; }
  int gif_height() const { return height; }

  ~State() {
    if (gif) {
      int ignored = 0;
      EGifCloseFile(gif, &ignored);
    }
  }

  // giflib's output function. No exception may leave it: giflib is C.
  static int take_bytes(GifFileType* gif, const GifByteType* bytes, int count) {
    State& state = *static_cast<State*>(gif->UserData);
    if (state.sink_error) return 0;
    try {
      state.pending.insert(state.pending.end(), bytes, bytes + count);
      if (state.pending.size() >= SINK_BLOCK_BYTES && !state.hand_over()) return 0;
    } catch (const std::bad_alloc&) {
      state.sink_error = base::fail(base::system_reason(ENOMEM));
      return 0;
    }
    return count;
  }

  bool hand_over() {
    if (sink_error) return false;
    if (pending.empty()) return true;
    base::Status handed = sink(pending);
    pending.clear();
    if (!handed) sink_error = handed.error();
    return handed.ok();
  }

  base::Error failure(int gif_error) const {
    if (sink_error) return *sink_error;
    return base::fail(gif_failure(gif_error));
  }

  base::Status fail() const { return failure(gif ? gif->Error : 0); }

  // The picture in `indices`; the frame before it, when there was one, in
  // `previous`.
  void copy_picture(const base::Picture& picture) {
    std::swap(indices, previous);
    const std::size_t row_bytes = static_cast<std::size_t>(width);
    indices.resize(row_bytes * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
      std::memcpy(indices.data() + y * row_bytes, picture.row(static_cast<std::uint32_t>(y)), row_bytes);
    }
  }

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
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof NETSCAPE, NETSCAPE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
  }

  // Writes `rect` of `indices`. When `transparent` is an index, a pixel whose
  // colour in `palette` is the one already shown is written as that index;
  // either way `shown` takes the frame's colours.
  bool put_image(const Rect& rect, const ColorMapObject* local, const Palette& palette, int transparent) {
    // giflib keeps a copy of the last local table and, given none, forgets
    // that copy without freeing it: free it first.
    if (!local && gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    if (EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, local) != GIF_OK)
      return false;
    const std::size_t stride = static_cast<std::size_t>(gif_width());
    const std::size_t rect_width = static_cast<std::size_t>(rect.width);
    line.resize(rect_width);
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
      const std::size_t start = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(rect.left);
      const std::uint8_t* row = indices.data() + start;
      std::uint32_t* shown_row = shown.data() + start;
      for (std::size_t x = 0; x < rect_width; ++x) {
        const std::uint32_t colour = palette[row[x]];
        const bool keep = transparent != NO_TRANSPARENT_COLOR && colour == shown_row[x];
        line[x] = keep ? static_cast<std::uint8_t>(transparent) : row[x];
        shown_row[x] = colour;
      }
      if (EGifPutLine(gif, line.data(), rect.width) != GIF_OK) return false;
    }
    return true;
  }
};

GifWriter::GifWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

GifWriter::~GifWriter() = default;

base::Result<std::unique_ptr<GifWriter>> GifWriter::create(ByteSink sink, int width, int height,
                                                           const GifOptions& options) {
  if (width < 1 || height < 1 || width > MAX_GIF_SIDE || height > MAX_GIF_SIDE) {
    return base::fail("a GIF is at most " + std::to_string(MAX_GIF_SIDE) + " pixels on a side");
  }
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  state->width = width;
  state->height = height;
  state->options = options;
  errno = 0;
  int gif_error = 0;
  state->gif = EGifOpen(state.get(), State::take_bytes, &gif_error);
  if (!state->gif) return base::fail(gif_failure(gif_error));
  EGifSetGifVersion(state->gif, true);
  const std::size_t pixels =
      static_cast<std::size_t>(state->gif_width()) * static_cast<std::size_t>(state->gif_height());
  state->shown.assign(pixels, 0);
  return std::unique_ptr<GifWriter>(new GifWriter(std::move(state)));
}

base::Status GifWriter::add_frame(const base::Picture& picture, int delay_cs) {
  State& s = *state_;
  Palette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = picture.palette[i] & RGB_MASK;
  s.copy_picture(picture);
  const int width = s.gif_width();
  const int height = s.gif_height();
  const std::size_t stride = static_cast<std::size_t>(width);
  errno = 0;

  const bool first = s.frames == 0;
  if (first) {
    s.global = palette;
    const ColourMap global(palette);
    if (EGifPutScreenDesc(s.gif, width, height, 8, 0, global.map) != GIF_OK) return s.fail();
    if (s.options.loop && !s.put_loop()) return s.fail();
  }
  const bool own_table = palette != s.global;
  std::optional<ColourMap> local;
  if (own_table) local.emplace(palette);
  const ColorMapObject* table = own_table ? local->map : nullptr;

  if (s.options.transparent) {
    // Sprites: the whole frame, its transparent pixels showing the background.
    const int transparent = *s.options.transparent;
    if (!s.put_control(delay_cs, DISPOSE_BACKGROUND, transparent) ||
        !s.put_image({0, 0, width, height}, table, palette, NO_TRANSPARENT_COLOR)) {
      return s.fail();
    }
    ++s.frames;
    return {};
  }

  // The rectangle around the pixels whose colour changed, and the indices
  // those pixels use. Under the same palette as the frame before, a row of
  // the same indices shows the same colours and is passed over whole.
  const bool same_palette = !first && palette == s.previous_palette;
  s.previous_palette = palette;
  int left = width, right = -1, top = height, bottom = -1;
  std::array<bool, 256> used{};
  for (int y = 0; y < height; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * stride;
    const std::uint8_t* row = s.indices.data() + start;
    if (same_palette && std::memcmp(row, s.previous.data() + start, stride) == 0) continue;
    const std::uint32_t* shown_row = s.shown.data() + start;
    int row_left = width, row_right = -1;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index = row[x];
      if (!first && palette[index] == shown_row[x]) continue;
      used[index] = true;
      row_left = std::min(row_left, x);
      row_right = x;
    }
    if (row_right < 0) continue;
    left = std::min(left, row_left);
    right = std::max(right, row_right);
    top = std::min(top, y);
    bottom = y;
  }
  // A frame that changes nothing is still a frame: one pixel, carrying its delay.
  Rect rect = right < 0 ? Rect{0, 0, 1, 1} : Rect{left, top, right - left + 1, bottom - top + 1};
  int transparent = NO_TRANSPARENT_COLOR;
  if (!first) {
    const auto spare = std::find(used.begin(), used.end(), false);
    if (spare != used.end()) transparent = static_cast<int>(spare - used.begin());
  }
  if (!s.put_control(delay_cs, DISPOSE_DO_NOT, transparent) ||
      !s.put_image(rect, table, palette, transparent)) {
    return s.fail();
  }
  ++s.frames;
  return {};
}

base::Status GifWriter::finish() {
  State& s = *state_;
  errno = 0;
  if (s.frames == 0) {
    // No frame: a valid GIF of the size given, showing nothing.
    const ColourMap black(Palette{});
    if (EGifPutScreenDesc(s.gif, s.gif_width(), s.gif_height(), 8, 0, black.map) != GIF_OK) return s.fail();
  }
  int gif_error = 0;
  GifFileType* gif = s.gif;
  s.gif = nullptr;
  if (EGifCloseFile(gif, &gif_error) != GIF_OK) return s.failure(gif_error);
  if (!s.hand_over()) return *s.sink_error;
  return {};
}

}  // namespace formats
