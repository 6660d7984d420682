/*
 * Turns the text of long options into fields of a Request, and lists for each command the options
 * it takes. A setter checks its text, stores the result and returns a Status that carries a usage
 * error when the text is refused. Options that exclude one another are caught through the Request
 * itself: a setter looks whether the other's field has left its not-given state, and both sides
 * look, so the order on the command line does not matter. The tables pair names with setters and
 * are reached from outside through the spans. play_options and make_options then join the shared
 * fps with each command's own options.
 */
#include "options.h"

#include <algorithm>

#include "batch.h"
#include "export/sheet.h"
#include "export/thumbnail.h"

namespace flitool {
namespace {

// A whole number of at least 1, or nothing.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  // Nineteen digits at most: even 9999999999999999999 is below 2^64, so the loop cannot overflow.
  // A longer text is refused even when it only has leading zeros. Signs and spaces fail the digit
  // test, so "+5" and " 5" give nothing.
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
base::Status set_count(const char* option, const char* value, std::uint64_t most, std::uint64_t& out) {
  // On a mistake `out` keeps what the caller put there. The setters below start it at 0 and store
  // it before they return the error, so a field set earlier is back at 0 after a later, refused
  // value.
  const auto count = parse_count(value);
  if (!count || *count > most) {
    return base::usage(std::string("--") + option + " needs a whole number from 1 to " +
                       std::to_string(most) + ", not '" + value + "'");
  }
  out = *count;
  return {};
}

// Shared by the setters on both sides of a conflict, so the message is the same whichever option
// came first.
constexpr const char* SPEED_OR_FPS = "give --fps or --speed, not both";
constexpr const char* MAKE_SPEEDS = "give one of --fps, --speed and --speed-ms";
constexpr const char* LIKE_OR_VARIANT = "give --like or --variant, not both: the original's variant is used";

base::Status set_json(Request& request, const char*) {
  request.json = true;
  return {};
}

base::Status set_passes(Request& request, const char* value) {
  const auto passes = parse_count(value);
  // The only limit above is parse_count's nineteen digits, as the field has the full 64 bits.
  if (!passes)
    return base::usage("--passes needs a whole number of at least 1, not '" + std::string(value) + "'");
  request.check.passes = *passes;
  return {};
}

base::Status set_quiet(Request& request, const char*) {
  request.check.quiet = true;
  return {};
}

base::Status set_time(Request& request, const char*) {
  request.check.time = true;
  return {};
}

// The one rate: N frames a second, for every command that takes --fps.
base::Status set_fps(Request& request, const char* value) {
  // Only the other ways to give a speed are refused; a second --fps replaces the first. An
  // accepted rate is at least 1, so a nonzero fps is what tells set_speed and set_speed_ms that
  // --fps was given.
  if (request.make.speed_ms) return base::usage(MAKE_SPEEDS);
  if (request.speed_given) return base::usage(SPEED_OR_FPS);
  std::uint64_t fps = 0;
  base::Status mistake = set_count("fps", value, 1000, fps);
  request.fps = static_cast<std::uint32_t>(fps);
  return mistake;
}

base::Status set_speed(Request& request, const char* value) {
  if (request.make.speed_ms) return base::usage(MAKE_SPEEDS);
  if (request.fps != 0) return base::usage(SPEED_OR_FPS);
  const auto ticks = parse_count(value);
  // 65535 is the most the 16-bit field holds, so the cast below loses nothing: 65536 would become
  // 0.
  if (!ticks || *ticks > 65535) {
    return base::usage("--speed needs a whole number of ticks from 1 to 65535, not '" + std::string(value) +
                       "'");
  }
  request.make.speed_ticks = static_cast<std::uint16_t>(*ticks);
  // Recorded apart from the ticks, for set_fps and set_speed_ms to test.
  request.speed_given = true;
  return {};
}

base::Status set_scale(Request& request, const char* value) {
  std::uint64_t scale = 0;
  base::Status mistake = set_count("scale", value, 64, scale);
  request.scale = static_cast<std::uint32_t>(scale);
  return mistake;
}

base::Status set_size(Request& request, const char* value) {
  std::uint64_t size = 0;
  base::Status mistake = set_count("size", value, exporter::THUMBNAIL_MAX_SIDE, size);
  request.size = static_cast<std::uint32_t>(size);
  return mistake;
}

// 0 is the best quality, so it is taken; each codec's own upper end is
// checked by the video command once the codec is known.
base::Status set_crf(Request& request, const char* value) {
  const std::string text(value);
  // parse_count refuses 0, hence the separate reading here. At most two digits are let through,
  // and the range test runs only after this one has passed, so std::stoi cannot throw on an empty,
  // non-numeric or overlong text.
  const bool digits =
      !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
  const int most = formats::video::VP9_MOST_CRF;
  if (!digits || std::stoi(text) > most) {
    return base::usage("--crf needs a whole number from 0 to " + std::to_string(most) + ", not '" + text +
                       "'");
  }
  request.crf = std::stoi(text);
  return {};
}

base::Status set_yuv444(Request& request, const char*) {
  request.yuv444 = true;
  return {};
}

base::Status set_lossless(Request& request, const char*) {
  request.lossless = true;
  return {};
}

base::Status set_format(Request& request, const char* value) {
  const std::string_view text(value);
  // The names are matched exactly, so "MP4" is refused. Without --format the container stays
  // empty, which keeps "not given" apart from each of the three.
  if (text == "mp4") {
    request.container = formats::video::Container::Mp4;
  } else if (text == "mkv") {
    request.container = formats::video::Container::Matroska;
  } else if (text == "webm") {
    request.container = formats::video::Container::WebM;
  } else {
    return base::usage("--format needs mp4, mkv or webm, not '" + std::string(text) + "'");
  }
  return {};
}

base::Status set_columns(Request& request, const char* value) {
  std::uint64_t columns = 0;
  base::Status mistake = set_count("columns", value, exporter::SHEET_MAX_SIDE_PIXELS, columns);
  request.columns = static_cast<std::uint32_t>(columns);
  return mistake;
}

base::Status set_json_path(Request& request, const char* value) {
  // An empty json_path stands for "not given", so an empty name could not be told from a missing
  // option.
  if (*value == '\0') return base::usage("--json needs a file name");
  request.json_path = value;
  return {};
}

base::Status set_transparent(Request& request, const char* value) {
  const std::string text(value);
  // Index 0 is a valid colour, so parse_count does not fit here either. Three digits at most keep
  // std::stoul from throwing: "255" is taken, "256" fails the range test and "0255" the length
  // test.
  const bool digits =
      !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(text) > 255) {
    return base::usage("--transparent needs a palette index from 0 to 255, not '" + text + "'");
  }
  request.transparent = static_cast<std::uint8_t>(std::stoul(text));
  return {};
}

// --once: gif and webp play once instead of looping; play ends after the
// last frame.
base::Status set_once(Request& request, const char*) {
  request.once = true;
  request.play.once = true;
  return {};
}

base::Status set_terminal_graphics(Request& request, const char* value) {
  using platform::graphics::GraphicsChoice;
  const std::string text(value);
  // Automatic has no name here: it is what remains when the option is not given. Naming a mode
  // therefore also keeps run_play from opening a window, as it takes anything but Automatic as a
  // wish for the terminal.
  if (text == "kitty") {
    request.terminal_graphics.graphics = GraphicsChoice::Kitty;
  } else if (text == "sixel") {
    request.terminal_graphics.graphics = GraphicsChoice::Sixel;
  } else if (text == "blocks") {
    request.terminal_graphics.graphics = GraphicsChoice::Blocks;
  } else {
    return base::usage("--terminal-graphics needs kitty, sixel or blocks, not '" + text + "'");
  }
  return {};
}

base::Status set_terminal(Request& request, const char*) {
  // The graphics choice is left alone, so --terminal by itself still lets the mode be chosen
  // automatically.
  request.terminal_graphics.terminal = true;
  return {};
}

base::Status set_dither(Request& request, const char*) {
  request.make.dither = true;
  return {};
}

base::Status set_speed_ms(Request& request, const char* value) {
  // The counterpart of the checks in set_fps and set_speed; all three are needed to catch each
  // pair in both orders.
  if (request.fps != 0 || request.speed_given) return base::usage(MAKE_SPEEDS);
  const auto ms = parse_count(value);
  // The bound is the largest 32-bit value, so the cast below keeps the number whole.
  if (!ms || *ms > 0xFFFFFFFFu) {
    return base::usage("--speed-ms needs a whole number of milliseconds from 1 to 4294967295, not '" +
                       std::string(value) + "'");
  }
  request.make.speed_ms = static_cast<std::uint32_t>(*ms);
  return {};
}

base::Status set_like(Request& request, const char* value) {
  // FromName is the variant's not-given state; set_variant can only move it to Fli or Flc.
  if (request.make.variant != fli::encode::Variant::FromName) return base::usage(LIKE_OR_VARIANT);
  request.make.like = value;
  return {};
}

base::Status set_variant(Request& request, const char* value) {
  if (!request.make.like.empty()) return base::usage(LIKE_OR_VARIANT);
  const std::string_view text = value;
  if (text == "fli") {
    request.make.variant = fli::encode::Variant::Fli;
  } else if (text == "flc") {
    request.make.variant = fli::encode::Variant::Flc;
  } else {
    return base::usage("--variant needs fli or flc, not '" + std::string(text) + "'");
  }
  return {};
}

base::Status set_palette(Request& request, const char* value) {
  const std::string_view text = value;
  if (text == "shared") {
    request.make.palette = fli::encode::PaletteChoice::Shared;
  } else if (text == "per-frame") {
    request.make.palette = fli::encode::PaletteChoice::PerFrame;
  } else {
    return base::usage("--palette needs shared or per-frame, not '" + std::string(text) + "'");
  }
  return {};
}

// A, A-B, A- or -B: frames numbered from 0.
base::Status set_frames(Request& request, const char* value) {
  const std::string text(value);
  const auto number = [](std::string_view digits) -> std::optional<std::uint32_t> {
    // Nine digits at most: 999999999 fits both std::stoul and 32 bits. A dash is no digit, so in
    // "1-2-3", split at its first dash, the rest "2-3" is refused.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(std::string(digits)));
  };
  const std::string mistake = "--frames needs A-B, A-, -B or N, frames numbered from 0, not '" + text + "'";
  const std::size_t dash = text.find('-');
  exporter::FrameRange range;
  if (dash == std::string::npos) {
    // A single number is a range of one frame: "5" gives first 5 and last 5.
    range.first = range.last = number(text);
    if (!range.first) return base::usage(mistake);
  } else {
    // Views into `text`, which outlives them; text.substr would return a temporary string and
    // leave the view dangling.
    const std::string_view before = std::string_view(text).substr(0, dash);
    const std::string_view after = std::string_view(text).substr(dash + 1);
    if (before.empty() && after.empty()) return base::usage(mistake);
    // The assignment inside the test is meant: it stores the number, and `!` asks whether there is
    // one, not whether it is zero, so frame 0 passes. An empty side is skipped and its end stays
    // open: "3-" sets only first, "-7" only last.
    if (!before.empty() && !(range.first = number(before))) return base::usage(mistake);
    if (!after.empty() && !(range.last = number(after))) return base::usage(mistake);
  }
  // Only a range with both ends can be reversed: "7-3" is refused, "4-4" holds one frame.
  if (range.first && range.last && *range.first > *range.last) {
    return base::usage("--frames " + text + " holds no frame: the first is after the last");
  }
  request.range = range;
  return {};
}

base::Status set_force(Request& request, const char*) {
  request.force = true;
  return {};
}

// --to DIR and --jobs N: many files at once (batch.h).
base::Status set_to(Request& request, const char* value) {
  // As with json_path, an empty `to` would look like an option that was not given.
  if (*value == '\0') return base::usage("--to needs a folder");
  request.to = value;
  return {};
}

base::Status set_jobs(Request& request, const char* value) {
  std::uint64_t jobs = 0;
  base::Status mistake = set_count("jobs", value, MOST_JOBS, jobs);
  request.jobs = static_cast<std::uint32_t>(jobs);
  return mistake;
}

// Entries that several commands share, defined once so that their tables cannot drift apart. JOBS
// names no value and so falls back to Option's "a number".
constexpr Option TO = {"to", true, set_to, "a folder"};
constexpr Option JOBS = {"jobs", true, set_jobs};
constexpr Option FRAME_RANGE = {"frames", true, set_frames, "a range of frames"};

// A flag here, while SHEET has a "json" that takes a file name: a name has its meaning only within
// its own command's table.
constexpr Option INFO[] = {{"json", false, set_json}};
constexpr Option FRAMES[] = {{"force", false, set_force}, FRAME_RANGE, TO, JOBS};
constexpr Option CHECK[] = {
    {"passes", true, set_passes}, {"quiet", false, set_quiet}, {"time", false, set_time}};
constexpr Option GIF[] = {{"fps", true, set_fps},
                          {"scale", true, set_scale},
                          {"transparent", true, set_transparent},
                          {"once", false, set_once},
                          FRAME_RANGE,
                          TO,
                          JOBS};
// The only table with all three ways to give a speed, so the conflicts between them can arise only
// here.
constexpr Option MAKE[] = {{"fps", true, set_fps},
                           {"speed", true, set_speed},
                           {"speed-ms", true, set_speed_ms},
                           {"dither", false, set_dither},
                           {"like", true, set_like, "a file name"},
                           {"variant", true, set_variant, "fli or flc"},
                           {"palette", true, set_palette, "shared or per-frame"}};
constexpr Option PLAY[] = {{"fps", true, set_fps},
                           {"once", false, set_once},
                           {"terminal-graphics", true, set_terminal_graphics},
                           {"terminal", false, set_terminal}};
constexpr Option THUMBNAIL[] = {{"size", true, set_size}};
constexpr Option WEBP[] = {
    {"fps", true, set_fps}, {"scale", true, set_scale}, {"once", false, set_once}, FRAME_RANGE, TO, JOBS};
constexpr Option APNG[] = {
    {"fps", true, set_fps}, {"scale", true, set_scale}, {"once", false, set_once}, FRAME_RANGE, TO, JOBS};
constexpr Option VIDEO[] = {{"fps", true, set_fps},
                            {"scale", true, set_scale},
                            {"crf", true, set_crf},
                            {"yuv444", false, set_yuv444},
                            {"lossless", false, set_lossless},
                            {"format", true, set_format, "mp4, mkv or webm"},
                            FRAME_RANGE,
                            TO,
                            JOBS};
constexpr Option SHEET[] = {{"fps", true, set_fps},
                            {"scale", true, set_scale},
                            {"columns", true, set_columns},
                            {"json", true, set_json_path, "a file name"},
                            FRAME_RANGE,
                            TO,
                            JOBS};

}  // namespace

// Views of the arrays above, which live as long as the program. A const at namespace scope is
// private to its source file by default; the extern declarations in options.h are what make these
// visible elsewhere. A new table needs both.
const std::span<const Option> INFO_OPTIONS = INFO;
const std::span<const Option> CHECK_OPTIONS = CHECK;
const std::span<const Option> FRAMES_OPTIONS = FRAMES;
const std::span<const Option> GIF_OPTIONS = GIF;
const std::span<const Option> MAKE_OPTIONS = MAKE;
const std::span<const Option> PLAY_OPTIONS = PLAY;
const std::span<const Option> THUMBNAIL_OPTIONS = THUMBNAIL;
const std::span<const Option> WEBP_OPTIONS = WEBP;
const std::span<const Option> APNG_OPTIONS = APNG;
const std::span<const Option> VIDEO_OPTIONS = VIDEO;
const std::span<const Option> SHEET_OPTIONS = SHEET;
// Default-built and so empty: a search through it finds nothing.
const std::span<const Option> NO_OPTIONS;

viewer::PlayOptions Request::play_options() const {
  // A copy, so the request stays as read. fps goes over whatever `play` held, and 0 is passed on
  // when --fps was not given.
  viewer::PlayOptions options = play;
  options.fps = fps;
  return options;
}

fli::encode::MakeOptions Request::make_options() const {
  // The ticks, milliseconds and other choices are already in `make`, put there by their setters;
  // only fps is kept outside it.
  fli::encode::MakeOptions options = make;
  options.fps = fps;
  return options;
}

}  // namespace flitool
