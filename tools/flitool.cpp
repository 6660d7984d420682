#include "flitool.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "encode/make.h"
#include "fli/records.h"
#include "json.h"
#include "play.h"

namespace flitool {
namespace {

constexpr const char* MAIN_HELP = R"HELP(usage: flitool COMMAND FILE [OPTIONS]

Looks inside FLI animations (320x200, 256 colours) and FLC animations (any
size), checks them and exports their frames: FLI files with the player's own
loader, decoders and playback loop, FLC files with a decoder of their own.
Makes FLI files of pictures.

Commands:
  info FILE [--json]        the header, then each frame record and its chunks
  check FILE [--passes N]   plays N passes (default 1) and times them
  frames FILE OUTDIR        writes the picture after each record as a PNG
  gif FILE OUT.gif [--fps N] [--scale N] [--transparent INDEX] [--once]
                            writes every frame, its colours and its timing,
                            as an animated GIF
  make OUT.fli INPUT...     makes an FLI file of PNG pictures
  play FILE [--fps N] [--once]
                            plays FILE at its own speed, with controls, in a
                            window or in the terminal

'flitool COMMAND --help' explains a command; 'flitool --version' gives the
version.

Exit status: 0 done; 1 a picture, a GIF or standard output could not be
written, make could not use its input or write its file, or play found no
window system and no terminal; 2 a wrong
command line; 255 a fault in the file, reported in one line as the player
reports it.
)HELP";

constexpr const char* INFO_HELP = R"HELP(usage: flitool info FILE [--json]

Plays the first pass of FILE, every frame record once, and prints the file
header (magic, frames, record count, width, height, and the speed field,
which playback does not use), then one line per frame record: its number,
file offset, size and chunk count, and each chunk's type and size. A chunk
whose decoder read other than its size field says is marked (read N).
A fault ends the listing at the record where the player stops.

In an FLC file the speed is in milliseconds and the aspect of its pixels is
shown; records that are not frame records (a prefix record, unknown types)
are listed by their type and size, get no number and are skipped.

  --json   one JSON document instead, for scripts

Example:
  flitool info animation.fli
  flitool info animation.fli --json
)HELP";

constexpr const char* CHECK_HELP = R"HELP(usage: flitool check FILE [--passes N]

Plays FILE with no window and no key for N passes (default 1): the first
pass plays every record, each later pass restarts at the second record, as
the player does (in an FLC file with no ring record, at the first). Prints the records and chunks decoded, the seconds taken
and the records per second. Exit status 0 when the whole run played,
otherwise 255 with the player's message.

  --passes N   passes to play, at least 1

Example:
  flitool check animation.fli --passes 10
)HELP";

constexpr const char* GIF_HELP =
    R"HELP(usage: flitool gif FILE OUT.gif [--fps N] [--scale N] [--transparent INDEX] [--once]

Writes every frame of the first pass of FILE (FLI or FLC) to OUT.gif, an
animated GIF that loops for ever. The ring record, which only leads back to
the first picture, is left out. Each pixel shows exactly the colour the player
shows; frames after the first are stored as the smallest rectangle that
changed. Delays are the file's own, in GIF's 1/100 s with the rounding carried
forward; none is below 2/100 s (browsers show shorter ones at 1/10 s), and a
file faster than that is said to be. OUT.gif is written under a temporary
name and takes its name only when complete. Shows a progress bar when
standard error is a terminal.

  --fps N              N frames a second instead of the file's delays
  --scale N            each pixel as N x N pixels
  --transparent INDEX  palette index INDEX is transparent in every frame, and
                       each frame is stored whole and cleared after its delay
  --once               plays once instead of looping

Example:
  flitool gif animation.fli animation.gif --scale 2
)HELP";

constexpr const char* FRAMES_HELP = R"HELP(usage: flitool frames FILE OUTDIR

Writes the picture after each record of the first pass to OUTDIR (made if
missing) as frame_0000.png, frame_0001.png, ..., counting records from 0.
Each is a 320x200 8-bit indexed-colour PNG: the pixel values are display
memory bytes 0 to 63999 and the palette is the 256 DAC entries expanded to
8 bits. An FLC file's pictures are its width x height, with its palette,
one for each frame record. Shows a progress bar when standard error is a
terminal.

Example:
  flitool frames animation.fli frames/
)HELP";

constexpr const char* PLAY_HELP = R"HELP(usage: flitool play FILE [--fps N] [--once]

Plays FILE (FLI or FLC) at its own speed, in a window, or in the terminal
when there is no window system, until you quit. Each frame shows for the
time the file asks (an FLI file's speed in 1/70 s, an FLC file's in
milliseconds, or an FLC frame's own delay), on a steady clock, so a long
file does not drift; a frame that comes late is shown at once and the ones
after it catch up. A speed of 0 shows a frame every refresh. Pictures of any
size keep their shape: 320x200 shows at 4:3 as on a VGA monitor, an FLC
file's aspect is used when it gives one, other sizes have square pixels.

fliplayer is the original player, kept exactly: it shows one record per
refresh, as fast as it can, and the first key ends it. flitool play is for
watching: the file's own pace, and these keys:

  Space        pause and resume
  Right or .   one frame on, while paused
  Left or ,    one frame back (the file is decoded again up to it)
  Home         back to the first frame
  Up or +      twice as many frames a second
  Down or -    half as many
  f            fullscreen (window)
  i            integer scaling: whole window pixels for each pixel (window)
  q or Esc     quit (so does closing the window)

The window's title, or the terminal's last line, shows the file, the frame
(12/384), the frames a second and whether it is paused. The terminal shows
24-bit colour when COLORTERM says truecolor or 24bit, else the 256-colour
palette.

  --fps N   N frames a second instead of the file's speed
  --once    plays each frame once and ends after the last one's time

Exit status: 0 quit or played; 1 no window system and no terminal; 2 a wrong
command line; 255 a fault in the file, reported in one line as the player
reports it.

Example:
  flitool play animation.fli
  flitool play game.flc --fps 30
)HELP";

// The first reason standard output could not be written, or 0. The C
// library keeps only that writing failed; the reason is the errno of the
// flush that failed.
int output_errno = 0;

void flush_output() {
  if (std::fflush(stdout) != 0 && output_errno == 0) output_errno = errno;
}

// Output that could not be written fails a run that otherwise succeeded; a
// fault keeps its status.
int finish_output(int status) {
  flush_output();
  if (!std::ferror(stdout)) return status;
  // A failure whose reason the flushes did not see is reported as the system's general one.
  std::fprintf(stderr, "flitool: cannot write standard output: %s\n",
               std::strerror(output_errno != 0 ? output_errno : EIO));
  return status == STATUS_PLAYED ? STATUS_OUTPUT_ERROR : status;
}

constexpr const char* MAKE_HELP =
    R"HELP(usage: flitool make OUT.fli INPUT... [--fps N | --speed TICKS] [--dither]

Makes an FLI file of 320x200 PNG pictures: the INPUT files in the order
given, or the .png files of one INPUT directory in name order (as frames
writes them). When the last picture equals the first, it is the picture the
animation loops back to, not a frame of its own: a directory that frames
wrote comes back as the file it came from.

Indexed pictures keep their colour indices and their palette (cut to the
6 bits a colour FLI stores). Pictures in red, green and blue share one
palette of at most 256 colours, chosen from all of them. Each frame is
stored as the smallest of the chunks the player knows; every chunk is of
even length and sized exactly, so that every player reads the file alike.
A picture whose frame would pass 50000 bytes (the player's limit) is an
error. OUT.fli is written only when the whole file is made. Shows a
progress bar when standard error is a terminal.

  --fps N         N frames a second (1 to 1000): a speed of 70/N ticks,
                  rounded
  --speed TICKS   the header's speed, in 1/70 s a frame (default 5)
  --dither        diffuse the error when pictures in red, green and blue get
                  the palette (finer shades, larger files)

Example:
  flitool make animation.fli frames/
  flitool make walk.fli walk1.png walk2.png walk3.png --fps 10
)HELP";

// "1 record", "2 records".
std::string count_of(std::uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

int usage_error(const std::string& message, const char* command = nullptr) {
  std::fprintf(stderr, "flitool: %s (try flitool%s%s --help)\n", message.c_str(), command ? " " : "",
               command ? command : "");
  return STATUS_USAGE;
}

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

// Prints the listing as the loop goes, so that after a fault the last line
// shows the record and chunk where the player stopped, right above the
// player's message.
class TextListing final : public InspectListener {
 public:
  explicit TextListing(const std::string& path) : path_(path) {}

  void header(const HeaderFacts& h) override {
    variant_ = h.variant;
    std::printf("file    %s\n", path_.c_str());
    std::printf("magic   %x\n", static_cast<unsigned>(h.magic));
    std::printf("frames  %u (%u records)\n", static_cast<unsigned>(h.frames),
                static_cast<unsigned>(h.record_count));
    std::printf("width   %u\n", static_cast<unsigned>(h.width));
    std::printf("height  %u\n", static_cast<unsigned>(h.height));
    if (h.variant == Variant::Fli) {
      std::printf("speed   %u (not used: playback is not timed)\n\n", static_cast<unsigned>(h.speed));
    } else {
      std::printf("speed   %u ms a frame\n", static_cast<unsigned>(h.speed));
      if (h.aspect_dx != 0 && h.aspect_dy != 0) {
        std::printf("aspect  %u:%u\n\n", static_cast<unsigned>(h.aspect_dx),
                    static_cast<unsigned>(h.aspect_dy));
      } else {
        std::printf("aspect  not known\n\n");
      }
    }
    std::printf("record    offset    size  chunks  chunk types and sizes\n");
    flush_output();
  }

  void record_started(const RecordFacts& r) override {
    if (!r.number) {
      std::printf("%6s  %8llu  %6u  %6s  skipped: ", "-", static_cast<unsigned long long>(r.file_offset),
                  static_cast<unsigned>(r.size), "");
      if (r.magic == fli::PREFIX_TYPE) {
        std::printf("prefix record (type %x)", static_cast<unsigned>(r.magic));
      } else {
        std::printf("record of type %x", static_cast<unsigned>(r.magic));
      }
    } else {
      std::printf("%6u  %8llu  %6u  %6u", static_cast<unsigned>(*r.number),
                  static_cast<unsigned long long>(r.file_offset), static_cast<unsigned>(r.size),
                  static_cast<unsigned>(r.chunk_count));
    }
    line_open_ = true;
    flush_output();
  }

  void chunk_started(const RecordFacts&, const ChunkFacts& c) override {
    std::printf("  %s %u", chunk_type_name(c.type, variant_).c_str(), static_cast<unsigned>(c.size));
    flush_output();
  }

  void chunk_decoded(const RecordFacts&, const ChunkFacts& c) override {
    if (c.length_bytes != c.size) std::printf(" (read %u)", static_cast<unsigned>(c.length_bytes));
  }

  void record_decoded(const RecordFacts&) override {
    std::printf("\n");
    line_open_ = false;
  }

  // Ends the line a fault left open: the player's message, which begins with
  // a newline and ends without one, then sits on a line of its own.
  void finish(const InspectResult& result) {
    if (line_open_) std::printf("\n");
    line_open_ = false;
    if (result.status != STATUS_PLAYED || !result.header_read) return;
    std::uint64_t records = 0, skipped = 0, chunks = 0;
    for (const RecordFacts& r : result.records) {
      (r.number ? records : skipped) += 1;
      chunks += r.chunks.size();
    }
    std::printf("\n%s, %s", count_of(records, "record").c_str(), count_of(chunks, "chunk").c_str());
    if (skipped > 0) std::printf(", %s skipped", count_of(skipped, "other record").c_str());
    if (records < result.header.record_count) {
      std::printf(" (the file ends after %llu of %u records)", static_cast<unsigned long long>(records),
                  static_cast<unsigned>(result.header.record_count));
    }
    std::printf("\n");
  }

 private:
  std::string path_;
  Variant variant_ = Variant::Fli;
  bool line_open_ = false;
};

int run_info(const std::string& path, bool json) {
  if (json) {
    const InspectResult result = inspect_file(path);
    const std::string document = info_json(path, result);
    std::fwrite(document.data(), 1, document.size(), stdout);
    return result.status;
  }
  TextListing listing(path);
  const InspectResult result = inspect_file(path, &listing);
  listing.finish(result);
  return result.status;
}

int run_check(const std::string& path, std::uint64_t passes) {
  const CheckResult result = check_file(path, passes);
  if (result.status != STATUS_PLAYED) return result.status;
  const double rate = result.seconds > 0 ? static_cast<double>(result.records_decoded) / result.seconds : 0;
  std::printf("%s, %s in %.6f s: %.0f records/s\n", count_of(result.records_decoded, "record").c_str(),
              count_of(result.chunks_decoded, "chunk").c_str(), result.seconds, rate);
  return STATUS_PLAYED;
}

// A progress bar on standard error, drawn in place when it is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(const char* label) : label_(label) {}

  FramesProgress callback() {
    if (isatty(STDERR_FILENO) != 1) return {};
    return [this](std::uint32_t done, std::uint32_t total) {
      const std::string line = progress_line(done, total, label_);
      std::fprintf(stderr, "\r%s", line.c_str());
      std::fflush(stderr);
      drawn_ = line.size();
    };
  }

  // A fault's message already follows the bar on its own line; otherwise the
  // bar is wiped.
  void end(int status) {
    if (drawn_ > 0 && status == STATUS_PLAYED)
      std::fprintf(stderr, "\r%s\r", std::string(drawn_, ' ').c_str());
  }

 private:
  const char* label_;
  std::size_t drawn_ = 0;  // characters of the bar on the line
};

int run_frames(const std::string& path, const std::string& directory) {
  ProgressBar bar("frames");
  const FramesResult result = export_frames(path, directory, bar.callback());
  bar.end(result.status);
  if (result.status != STATUS_PLAYED) return result.status;
  if (!result.write_error.empty()) {
    std::fprintf(stderr, "flitool: %s\n", result.write_error.c_str());
    return STATUS_OUTPUT_ERROR;
  }
  std::printf("%u frames written to %s\n", static_cast<unsigned>(result.frames_written), directory.c_str());
  return STATUS_PLAYED;
}

int run_gif(const std::string& path, const std::string& out, const GifRequest& request) {
  ProgressBar bar("gif");
  const GifResult result = export_gif(path, out, request, bar.callback());
  bar.end(result.status);
  if (result.status != STATUS_PLAYED) return result.status;
  if (!result.write_error.empty()) {
    std::fprintf(stderr, "flitool: %s\n", result.write_error.c_str());
    return STATUS_OUTPUT_ERROR;
  }
  if (result.delays_raised) {
    std::fprintf(stderr, "flitool: %s is faster than 50 frames a second; its frames show for 2/100 s each\n",
                 path.c_str());
  }
  std::printf("%u frames written to %s\n", static_cast<unsigned>(result.frames_written), out.c_str());
  return STATUS_PLAYED;
}

int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options) {
  const bool show_progress = isatty(STDERR_FILENO) == 1;
  std::size_t drawn = 0;  // characters of the bar on the line
  fli::encode::MakeProgress progress;
  if (show_progress) {
    progress = [&drawn](fli::encode::MakeStage stage, std::uint32_t done, std::uint32_t total) {
      const std::string line =
          progress_line(done, total, stage == fli::encode::MakeStage::Palette ? "palette" : "frames");
      // A shorter line than the one before leaves none of it behind.
      const std::string wipe(drawn > line.size() ? drawn - line.size() : 0, ' ');
      std::fprintf(stderr, "\r%s%s", line.c_str(), wipe.c_str());
      std::fflush(stderr);
      drawn = std::max(drawn, line.size());
    };
  }
  const std::vector<std::string> inputs(operands.begin() + 1, operands.end());
  const auto made = fli::encode::make_fli(operands[0], inputs, options, progress);
  if (drawn > 0) std::fprintf(stderr, "\r%s\r", std::string(drawn, ' ').c_str());
  if (!made) {
    std::fprintf(stderr, "flitool: %s\n", made.error().message().c_str());
    return STATUS_OUTPUT_ERROR;
  }
  std::printf("%s written to %s (%zu bytes)\n", count_of(made->frames, "frame").c_str(), operands[0].c_str(),
              made->file_bytes);
  return STATUS_PLAYED;
}

// What the command line asks of a command, filled in as it is read.
struct Request {
  std::vector<std::string> operands;
  bool json = false;
  std::uint64_t passes = 1;
  GifRequest gif;
  viewer::PlayOptions play;
  fli::encode::MakeOptions make;
  bool speed_given = false;
  bool fps_given = false;
};

// A long option of a command. `set` stores it in the request, with its value
// when it takes one, and returns what is wrong with that value, or "".
struct Option {
  const char* name;
  bool takes_value;
  std::string (*set)(Request& request, const char* value);
};

std::string set_json(Request& request, const char*) {
  request.json = true;
  return "";
}

std::string set_passes(Request& request, const char* value) {
  const auto passes = parse_count(value);
  if (!passes) return "--passes needs a whole number of at least 1, not '" + std::string(value) + "'";
  request.passes = *passes;
  return "";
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

std::string set_speed(Request& request, const char* value) {
  if (request.fps_given) return SPEED_OR_FPS;
  const auto ticks = parse_count(value);
  if (!ticks || *ticks > 65535) {
    return "--speed needs a whole number of ticks from 1 to 65535, not '" + std::string(value) + "'";
  }
  request.make.speed_ticks = static_cast<std::uint16_t>(*ticks);
  request.speed_given = true;
  return "";
}

std::string set_fps(Request& request, const char* value) {
  std::uint64_t fps = 0;
  std::string mistake = set_count("fps", value, 1000, fps);
  request.gif.fps = static_cast<std::uint32_t>(fps);
  return mistake;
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

std::string set_once(Request& request, const char*) {
  request.gif.once = true;
  return "";
}

std::string set_make_fps(Request& request, const char* value) {
  if (request.speed_given) return SPEED_OR_FPS;
  std::uint64_t fps = 0;
  const std::string mistake = set_count("fps", value, 1000, fps);
  if (!mistake.empty()) return mistake;
  // 70 / N ticks, rounded half up, and at least 1.
  request.make.speed_ticks = static_cast<std::uint16_t>(std::max<std::uint64_t>(1, (140 + fps) / (2 * fps)));
  request.fps_given = true;
  return "";
}

std::string set_play_fps(Request& request, const char* value) {
  std::uint64_t fps = 0;
  std::string mistake = set_count("fps", value, 1000, fps);
  request.play.fps = static_cast<std::uint32_t>(fps);
  return mistake;
}

std::string set_play_once(Request& request, const char*) {
  request.play.once = true;
  return "";
}

std::string set_dither(Request& request, const char*) {
  request.make.dither = true;
  return "";
}

constexpr Option INFO_OPTIONS[] = {{"json", false, set_json}};
constexpr Option GIF_OPTIONS[] = {{"fps", true, set_fps},
                                  {"scale", true, set_scale},
                                  {"transparent", true, set_transparent},
                                  {"once", false, set_once}};
constexpr Option CHECK_OPTIONS[] = {{"passes", true, set_passes}};
constexpr Option MAKE_OPTIONS[] = {
    {"fps", true, set_make_fps}, {"speed", true, set_speed}, {"dither", false, set_dither}};
constexpr Option PLAY_OPTIONS[] = {{"fps", true, set_play_fps}, {"once", false, set_play_once}};
constexpr std::span<const Option> NO_OPTIONS;

struct Command {
  const char* name;
  const char* help;
  std::size_t operands;
  const char* operand_names;
  std::span<const Option> options;
  int (*run)(const Request& request);
  bool more_operands = false;  // whether more than `operands` may follow
};

constexpr Command COMMANDS[] = {
    {"info", INFO_HELP, 1, "FILE", INFO_OPTIONS,
     [](const Request& r) { return run_info(r.operands[0], r.json); }},
    {"check", CHECK_HELP, 1, "FILE", CHECK_OPTIONS,
     [](const Request& r) { return run_check(r.operands[0], r.passes); }},
    {"frames", FRAMES_HELP, 2, "FILE and OUTDIR", NO_OPTIONS,
     [](const Request& r) { return run_frames(r.operands[0], r.operands[1]); }},
    {"gif", GIF_HELP, 2, "FILE and OUT.gif", GIF_OPTIONS,
     [](const Request& r) { return run_gif(r.operands[0], r.operands[1], r.gif); }},
    {"make", MAKE_HELP, 2, "OUT.fli and INPUT", MAKE_OPTIONS,
     [](const Request& r) { return run_make(r.operands, r.make); }, true},
    {"play", PLAY_HELP, 1, "FILE", PLAY_OPTIONS,
     [](const Request& r) { return run_play(r.operands[0], r.play); }},
};

// getopt_long's code for a command's option i is FIRST_OPTION + i: above
// every character, so apart from 1 (an operand), '?' and ':'.
constexpr int FIRST_OPTION = 0x100;

// Reads what follows the command's name into `request`; returns what is
// wrong with it, or "". argv[0] is the command's name, which getopt_long
// skips as it would a program's.
std::string read_arguments(const Command& command, int argc, char** argv, Request& request) {
  std::vector<option> options;
  for (const Option& o : command.options) {
    options.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr,
                       FIRST_OPTION + static_cast<int>(options.size())});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  const std::string for_command = std::string(" for ") + command.name;
  optind = 0;  // glibc starts afresh: the tests read many lines in one process
  opterr = 0;  // the messages are flitool's own
  for (;;) {
    // argv is never permuted and a mistake ends the loop, so getopt_long
    // reads argv[optind] next; optind is 0 only before the first call.
    const int at = std::max(optind, 1);
    // "-": operands come back in place as 1, so that they may sit among the
    // options even under POSIXLY_CORRECT; ":": a missing value comes back as
    // ':'. No short options: -h is looked for before.
    const int code = getopt_long(argc, argv, "-:", options.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      request.operands.emplace_back(optarg);
      continue;
    }
    const std::string_view arg = argv[at];
    const std::string unknown = "unknown option '" + std::string(arg) + "'" + for_command;
    if (code == '?') return unknown;
    const Option& found =
        command.options[static_cast<std::size_t>((code == ':' ? optopt : code) - FIRST_OPTION)];
    // getopt_long also takes a name's unambiguous beginning, --pass for
    // --passes; flitool takes names whole.
    const std::string spelled = std::string("--") + found.name;
    if (arg != spelled && !arg.starts_with(spelled + "=")) return unknown;
    if (code == ':') return spelled + " needs a number";  // every value is a number
    const std::string mistake = found.set(request, optarg);
    if (!mistake.empty()) return mistake;
  }
  // Whatever follows "--" is an operand.
  for (int i = optind; i < argc; ++i) request.operands.emplace_back(argv[i]);
  if (request.operands.size() < command.operands) {
    return std::string(command.name) + " needs " + command.operand_names;
  }
  if (request.operands.size() > command.operands && !command.more_operands) {
    return "unexpected argument '" + request.operands[command.operands] + "'" + for_command;
  }
  return "";
}

}  // namespace

std::string chunk_type_name(std::uint16_t type, Variant variant) {
  if (variant == Variant::Flc) {
    // FLC readers match the whole type word.
    switch (type) {
      case fli::FLC_COLOR_256:
        return "FLI_COLOR256";
      case fli::FLC_WORD_DELTA:
        return "FLI_SS2";
      case fli::FLC_THUMBNAIL:
        return "FLI_PSTAMP";
      case fli::FLI_COLOR:
      case fli::FLI_LC:
      case fli::FLI_BLACK:
      case fli::FLI_BRUN:
      case fli::FLI_COPY:
        return chunk_type_name(type, Variant::Fli);
      default:
        break;
    }
    char code[8];
    std::snprintf(code, sizeof code, type > 0xFF ? "0x%04x" : "0x%02x", static_cast<unsigned>(type));
    return code;
  }
  switch (static_cast<std::uint8_t>(type & 0xFF)) {
    case fli::FLI_COLOR:
      return "FLI_COLOR";
    case fli::FLI_LC:
      return "FLI_LC";
    case fli::FLI_BLACK:
      return "FLI_BLACK";
    case fli::FLI_BRUN:
      return "FLI_BRUN";
    case fli::FLI_COPY:
      return "FLI_COPY";
    default:
      break;
  }
  char code[8];
  std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(type & 0xFF));
  return code;
}

std::string info_json(const std::string& path, const InspectResult& result) {
  std::string out = "{\n  \"file\": " + json_quote(path) + ",\n  \"header\": ";
  const Variant variant = result.header.variant;
  const auto number = [](std::uint64_t value) { return std::to_string(value); };
  if (result.header_read) {
    const HeaderFacts& h = result.header;
    out += "{\"size\": " + number(h.size) + ", \"magic\": " + number(h.magic) +
           ", \"frames\": " + number(h.frames) + ", \"records\": " + number(h.record_count) +
           ", \"width\": " + number(h.width) + ", \"height\": " + number(h.height) +
           ", \"speed\": " + number(h.speed);
    if (h.variant == Variant::Flc) {
      out += ", \"aspect_dx\": " + number(h.aspect_dx) + ", \"aspect_dy\": " + number(h.aspect_dy);
    }
    out += "}";
  } else {
    out += "null";
  }
  out += ",\n  \"records\": [";
  std::uint64_t records_decoded = 0, chunks_decoded = 0;
  for (std::size_t i = 0; i < result.records.size(); ++i) {
    const RecordFacts& r = result.records[i];
    records_decoded += r.decoded ? 1 : 0;
    out += i == 0 ? "\n    " : ",\n    ";
    if (!r.number) {
      out += "{\"record\": null, \"offset\": " + number(r.file_offset) + ", \"size\": " + number(r.size) +
             ", \"magic\": " + number(r.magic) + ", \"skipped\": true}";
      continue;
    }
    out += "{\"record\": " + number(*r.number) + ", \"offset\": " + number(r.file_offset) +
           ", \"size\": " + number(r.size) + ", \"magic\": " + number(r.magic) +
           ", \"chunk_count\": " + number(r.chunk_count);
    if (variant == Variant::Flc) out += ", \"delay_ms\": " + number(r.delay_ms);
    out += std::string(", \"decoded\": ") + (r.decoded ? "true" : "false") + ", \"chunks\": [";
    for (std::size_t j = 0; j < r.chunks.size(); ++j) {
      const ChunkFacts& c = r.chunks[j];
      chunks_decoded += c.decoded ? 1 : 0;
      out += j == 0 ? "" : ", ";
      out += "{\"type\": " + number(c.type) + ", \"name\": " + json_quote(chunk_type_name(c.type, variant)) +
             ", \"offset\": " + number(c.file_offset) + ", \"size\": " + number(c.size) +
             ", \"length\": " + (c.decoded ? number(c.length_bytes) : "null") +
             ", \"decoded\": " + (c.decoded ? "true" : "false") + "}";
    }
    out += "]}";
  }
  out += result.records.empty() ? "]" : "\n  ]";
  out += ",\n  \"records_decoded\": " + number(records_decoded) +
         ",\n  \"chunks_decoded\": " + number(chunks_decoded) +
         ",\n  \"complete\": " + (result.status == STATUS_PLAYED ? "true" : "false") + "\n}\n";
  return out;
}

std::string progress_line(std::uint32_t done, std::uint32_t total, const char* label) {
  constexpr std::size_t BAR_WIDTH = 40;
  const std::uint32_t shown = std::min(done, total);
  const std::size_t filled = total == 0 ? BAR_WIDTH : BAR_WIDTH * shown / total;
  char counts[48];
  std::snprintf(counts, sizeof counts, " %u/%u", static_cast<unsigned>(done), static_cast<unsigned>(total));
  return std::string(label) + " [" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + "]" +
         counts;
}

namespace {

int run_command_line(int argc, char** argv) {
  if (argc < 2) return usage_error("missing command");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(MAIN_HELP, stdout);
    return STATUS_PLAYED;
  }
  if (first == "--version") {
    std::printf("flitool %s\n", FLITOOL_VERSION);
    return STATUS_PLAYED;
  }
  const Command* command = nullptr;
  for (const Command& c : COMMANDS) {
    if (first == c.name) command = &c;
  }
  if (!command) {
    if (first.starts_with("-")) return usage_error("unknown option '" + std::string(first) + "'");
    return usage_error("unknown command '" + std::string(first) + "'");
  }

  // --help anywhere among the options wins over every other mistake.
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(command->help, stdout);
      return STATUS_PLAYED;
    }
  }
  Request request;
  const std::string mistake = read_arguments(*command, argc - 1, argv + 1, request);
  if (!mistake.empty()) return usage_error(mistake, command->name);
  return command->run(request);
}

}  // namespace

int flitool_main(int argc, char** argv) {
  // Tests run many command lines in one process, each as a program of its own.
  std::clearerr(stdout);
  output_errno = 0;
  return finish_output(run_command_line(argc, argv));
}

}  // namespace flitool
