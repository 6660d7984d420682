// What the window host spends to show one frame on a real window: the upload
// of the 320 x 200 streaming texture, and a whole presentation. (The palette
// expansion alone is in decode_bench.) Needs a window system (DISPLAY, for
// instance an Xvfb); without one every benchmark here is skipped.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/video.h"
#include "platform/window/expand_picture.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;
constexpr int PITCH_BYTES = WIDTH * 4;

// One window, renderer and texture as the window host makes them, but without
// waiting for the refresh: what is measured is the work, not the wait.
struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::string renderer_name;

  Window() {
    // Only a real window system counts, as for the window host: SDL would
    // otherwise fall back to drivers that show nothing.
    bool video = false;
    for (const char* driver : {"x11", "wayland"}) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      if ((video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)) break;
    }
    if (!video) return;
    window = SDL_CreateWindow("present_bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, 0);
    if (!window) return;
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return;
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      renderer_name = std::string(SDL_GetCurrentVideoDriver()) + ", " + info.name + " renderer";
    }
  }
  ~Window() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ready() const { return texture != nullptr; }
};

Window& window() {
  static Window w;
  return w;
}

// A picture that changes every frame, as an animation's does.
struct Frame {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(platform::DISPLAY_MEMORY_BYTES);
  std::vector<std::uint32_t> palette = std::vector<std::uint32_t>(platform::DAC_ENTRIES);
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(platform::VISIBLE_BYTES);
  Frame() {
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010305);
    platform::expand_picture(memory.data(), palette.data(), pixels.data());
  }
};

bool skip_without_window(benchmark::State& state) {
  if (window().ready()) {
    state.SetLabel(window().renderer_name);
    return false;
  }
  state.SkipWithError(("no window: " + std::string(SDL_GetError())).c_str());
  return true;
}

// The texture upload alone.
void BM_UpdateTexture(benchmark::State& state) {
  if (skip_without_window(state)) return;
  Frame frame;
  for (auto _ : state) SDL_UpdateTexture(window().texture, nullptr, frame.pixels.data(), PITCH_BYTES);
}
BENCHMARK(BM_UpdateTexture);

// Upload and draw into the window's back buffer; renderers queue the draw, so
// the queue is flushed for the drawing to be counted.
void BM_UpdateTextureAndCopy(benchmark::State& state) {
  if (skip_without_window(state)) return;
  Frame frame;
  for (auto _ : state) {
    SDL_UpdateTexture(window().texture, nullptr, frame.pixels.data(), PITCH_BYTES);
    SDL_RenderCopy(window().renderer, window().texture, nullptr, nullptr);
    SDL_RenderFlush(window().renderer);
  }
}
BENCHMARK(BM_UpdateTextureAndCopy);

// A whole presentation as the window host makes it: expansion, upload,
// clear, scaled copy and present (which here does not wait for a refresh).
void BM_PresentFrame(benchmark::State& state) {
  if (skip_without_window(state)) return;
  Frame frame;
  const SDL_Rect destination{0, 0, 960, 720};
  for (auto _ : state) {
    platform::expand_picture(frame.memory.data(), frame.palette.data(), frame.pixels.data());
    SDL_UpdateTexture(window().texture, nullptr, frame.pixels.data(), PITCH_BYTES);
    SDL_SetRenderDrawColor(window().renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(window().renderer);
    SDL_RenderCopy(window().renderer, window().texture, nullptr, &destination);
    SDL_RenderPresent(window().renderer);
  }
}
BENCHMARK(BM_PresentFrame);

}  // namespace

BENCHMARK_MAIN();
