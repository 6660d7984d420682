// The viewer's window: a picture of any size at its pixel aspect, the status
// in the title, fullscreen and integer scaling on request, and the keys
// pressed in it.
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_name.h"
#include "platform/terminal/tty.h"
#include "platform/views/keys.h"
#include "platform/views/picture_view.h"
#include "platform/window/sdl_window.h"

namespace platform {
namespace {

// Small enough for any picture, large enough to find with the mouse.
constexpr WindowSize MINIMUM_SIZE{64, 64};

// Waiting for events in slices: SDL's wait counts whole milliseconds, and a
// slice this short keeps the deadline within one of them.
constexpr int LONGEST_WAIT_MS = 100;

using base::NANOSECONDS_PER_MILLISECOND;
using base::SteadyNanoseconds;

// The key a press in the window stands for: a key with a character as the
// terminal's key of that character, the arrows and Home as themselves.
std::optional<Key> window_key(const SDL_Keysym& key) {
  if (key.sym > 0 && key.sym < 128) return key_for_character(static_cast<char>(key.sym));
  switch (key.scancode) {
    case SDL_SCANCODE_HOME:
      return Key::Home;
    case SDL_SCANCODE_UP:
      return Key::Faster;
    case SDL_SCANCODE_DOWN:
      return Key::Slower;
    case SDL_SCANCODE_LEFT:
      return Key::StepBack;
    case SDL_SCANCODE_RIGHT:
      return Key::StepOn;
    default:
      return std::nullopt;
  }
}

class WindowView final : public PictureView {
 public:
  WindowView(std::string title, int width, int height, PixelAspect aspect)
      : title_(std::move(title)), width_(width), height_(height), aspect_(aspect) {}

  base::Status open() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    const WindowSize size = opening_window_size(usable.w, usable.h, width_, height_, aspect_);
    base::Status opened = window_.open(title_, size, MINIMUM_SIZE, width_, height_);
    if (!opened) return opened;
    texture_ = window_.texture_size();
    pixels_.assign(static_cast<std::size_t>(texture_.width) * static_cast<std::size_t>(texture_.height), 0);
    source_columns_.resize(static_cast<std::size_t>(texture_.width));
    for (int x = 0; x < texture_.width; ++x) {
      source_columns_[static_cast<std::size_t>(x)] = picture_pixel_for(x, texture_.width, width_);
    }
    return {};
  }

  SteadyNanoseconds now() const override { return base::steady_now_ns(); }

  void show(const base::Picture& picture, const std::string& status) override {
    expand(picture);
    window_.upload(pixels_.data(), texture_.width * static_cast<int>(sizeof pixels_[0]));
    set_status(status);
    take_events();
    present();
    window_.wait_for_refresh(true);
  }

  void set_status(const std::string& status) override {
    if (status == status_) return;
    status_ = status;
    window_.set_title(status.empty() ? title_ : status);
  }

  std::vector<Key> wait_for_keys(SteadyNanoseconds deadline) override {
    for (;;) {
      if (take_events()) present();
      if (!keys_.empty()) return std::exchange(keys_, {});
      const SteadyNanoseconds left_ns = deadline - now();
      if (left_ns <= 0) return {};
      if (left_ns < NANOSECONDS_PER_MILLISECOND) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(left_ns));
        continue;
      }
      window_.wait_for_event(static_cast<int>(
          std::min<SteadyNanoseconds>(left_ns / NANOSECONDS_PER_MILLISECOND, LONGEST_WAIT_MS)));
    }
  }

  void toggle_fullscreen() override {
    window_.toggle_fullscreen();
    present();
  }

  void toggle_integer_scale() override {
    integer_scale_ = !integer_scale_;
    present();
  }

 private:
  // The picture's pixels into the texture, one in so many along a side the
  // texture is smaller in. A picture of another size than the window's
  // takes the part they share.
  void expand(const base::Picture& picture) {
    for (int y = 0; y < texture_.height; ++y) {
      const auto source_y = static_cast<std::uint32_t>(picture_pixel_for(y, texture_.height, height_));
      if (source_y >= picture.height) break;
      const std::uint8_t* row = picture.row(source_y);
      std::uint32_t* out =
          pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(texture_.width);
      for (int x = 0; x < texture_.width; ++x) {
        const auto source_x = static_cast<std::uint32_t>(source_columns_[static_cast<std::size_t>(x)]);
        if (source_x >= picture.width) break;
        out[x] = picture.palette[row[source_x]];
      }
    }
  }

  // Keys are kept for wait_for_keys. True when the window wants drawing again.
  bool take_events() {
    const SdlWindow::Events events = window_.take_events();
    for (const SDL_Keysym& press : events.key_presses) {
      if (const std::optional<Key> key = window_key(press)) keys_.push_back(*key);
    }
    if (events.close_requested) keys_.push_back(Key::Quit);
    return events.redraw;
  }

  void present() {
    window_.present([this](int window_width, int window_height) {
      return integer_scale_
                 ? fit_whole_multiple(window_width, window_height, width_, height_, aspect_)
                 : fit_picture_in_window(window_width, window_height, shown_shape(width_, height_, aspect_));
    });
  }

  std::string title_;
  int width_;
  int height_;
  PixelAspect aspect_;
  WindowSize texture_;
  std::vector<std::uint32_t> pixels_;  // the texture's
  std::vector<int> source_columns_;    // the picture's column for each of the texture's
  SdlWindow window_;
  std::string status_ = "\n";  // none set yet: the first status sets the title
  std::vector<Key> keys_;
  bool integer_scale_ = false;
};

}  // namespace

base::Result<std::unique_ptr<PictureView>> open_window_view(const std::string& path, int width, int height,
                                                            PixelAspect aspect) {
  // A lost display ends the program as it ends the player, with the
  // terminal restored (which changes nothing when the view never took it).
  if (width <= 0 || height <= 0 || !SdlWindow::start_video(tty::restore_terminal_now)) {
    return std::unique_ptr<PictureView>();
  }
  auto view = std::make_unique<WindowView>(base::file_name_of(path), width, height, aspect);
  if (base::Status opened = view->open(); !opened) return base::fail(path, opened.error().what);
  return std::unique_ptr<PictureView>(std::move(view));
}

}  // namespace platform
