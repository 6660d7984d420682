#include "options.h"

#include <algorithm>

namespace flitool {
namespace {

// A whole number of at least 1, or nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

// A whole number from 1 to `most`, or what is wrong with it.
std::string set_count(const char* option, const char* value, std::uint64_t most, std::uint64_t& out) {
  const auto count = parse_count(value);
  if (!count || *count > most) {
    return std::string("--") + option + " needs a whole number from 1 to " + std::to_string(most) +
           ", not '" + value + "'";
  }
  out = *count;
  return "";
}

constexpr const char* SPEED_OR_FPS = "give --fps or --speed, not both";

std::string set_json(Request& request, const char*) {
  request.json = true;
  return "";
}

std::string set_passes(Request& request, const char* value) {
  const auto passes = parse_count(value);
  if (!passes) return "--passes needs a whole number of at least 1, not '" + std::string(value) + "'";
  request.check.passes = *passes;
  return "";
}

std::string set_quiet(Request& request, const char*) {
  request.check.quiet = true;
  return "";
}

std::string set_time(Request& request, const char*) {
  request.check.time = true;
  return "";
}

// The one rate: N frames a second, for every command that takes --fps.
std::string set_fps(Request& request, const char* value) {
  if (request.speed_given) return SPEED_OR_FPS;
  std::uint64_t fps = 0;
  std::string mistake = set_count("fps", value, 1000, fps);
  request.fps = static_cast<std::uint32_t>(fps);
  return mistake;
}

std::string set_speed(Request& request, const char* value) {
  if (request.fps != 0) return SPEED_OR_FPS;
  const auto ticks = parse_count(value);
  if (!ticks || *ticks > 65535) {
    return "--speed needs a whole number of ticks from 1 to 65535, not '" + std::string(value) + "'";
  }
  request.make.speed_ticks = static_cast<std::uint16_t>(*ticks);
  request.speed_given = true;
  return "";
}

std::string set_scale(Request& request, const char* value) {
  std::uint64_t scale = 0;
  std::string mistake = set_count("scale", value, 64, scale);
  request.gif.scale = static_cast<int>(scale);
  return mistake;
}

std::string set_transparent(Request& request, const char* value) {
  const std::string text(value);
  const bool digits =
      !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(text) > 255) {
    return "--transparent needs a palette index from 0 to 255, not '" + text + "'";
  }
  request.gif.transparent = static_cast<std::uint8_t>(std::stoul(text));
  return "";
}

// --once: gif plays once instead of looping; play ends after the last frame.
std::string set_once(Request& request, const char*) {
  request.gif.once = true;
  request.play.once = true;
  return "";
}

std::string set_dither(Request& request, const char*) {
  request.make.dither = true;
  return "";
}

constexpr Option INFO[] = {{"json", false, set_json}};
constexpr Option CHECK[] = {
    {"passes", true, set_passes}, {"quiet", false, set_quiet}, {"time", false, set_time}};
constexpr Option GIF[] = {{"fps", true, set_fps},
                          {"scale", true, set_scale},
                          {"transparent", true, set_transparent},
                          {"once", false, set_once}};
constexpr Option MAKE[] = {{"fps", true, set_fps}, {"speed", true, set_speed}, {"dither", false, set_dither}};
constexpr Option PLAY[] = {{"fps", true, set_fps}, {"once", false, set_once}};

}  // namespace

const std::span<const Option> INFO_OPTIONS = INFO;
const std::span<const Option> CHECK_OPTIONS = CHECK;
const std::span<const Option> GIF_OPTIONS = GIF;
const std::span<const Option> MAKE_OPTIONS = MAKE;
const std::span<const Option> PLAY_OPTIONS = PLAY;
const std::span<const Option> NO_OPTIONS;

exporter::GifRequest Request::gif_request() const {
  exporter::GifRequest request = gif;
  request.fps = fps;
  return request;
}

viewer::PlayOptions Request::play_options() const {
  viewer::PlayOptions options = play;
  options.fps = fps;
  return options;
}

fli::encode::MakeOptions Request::make_options() const {
  fli::encode::MakeOptions options = make;
  // 70 / N ticks, rounded half up, and at least 1.
  if (fps != 0)
    options.speed_ticks = static_cast<std::uint16_t>(std::max<std::uint32_t>(1, (140 + fps) / (2 * fps)));
  return options;
}

}  // namespace flitool
