#include "flitool.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "batch.h"
#include "commands.h"
#include "exports.h"
#include "help.h"
#include "options.h"
#include "play.h"
#include "report.h"
#include "standard_output.h"

namespace flitool {
namespace {

// A wrong command line, pointing to the help that would have set it right.
int usage_error(const std::string& message, const char* command = nullptr) {
  return end_command(
      base::usage(message + " (try flitool" + (command ? std::string(" ") + command : "") + " --help)"));
}

// flitool's commands: each either runs a job of its own or makes the
// exporter that the one runner runs (exports.h).
struct Command {
  const char* name;
  const char* help;
  std::size_t operands;
  const char* operand_names;
  std::span<const Option> options;
  int (*run)(const Request& request) = nullptr;
  ExportPlan (*exporter)(const Request& request) = nullptr;
  bool more_operands = false;  // whether more than `operands` may follow
};

const Command COMMANDS[] = {
    {"info", INFO_HELP, 1, "FILE", INFO_OPTIONS,
     [](const Request& r) { return run_info(r.operands, r.json); }, nullptr, true},
    {"check", CHECK_HELP, 1, "FILE", CHECK_OPTIONS,
     [](const Request& r) { return run_check(r.operands, r.check); }, nullptr, true},
    {"frames", FRAMES_HELP, 2, "FILE and OUTDIR", FRAMES_OPTIONS, nullptr, frames_export},
    {"gif", GIF_HELP, 2, "FILE and OUT.gif", GIF_OPTIONS, nullptr, gif_export},
    {"make", MAKE_HELP, 2, "OUT and INPUT", MAKE_OPTIONS,
     [](const Request& r) {
       const std::string mistake = fli::encode::variant_mistake(r.operands[0], r.make);
       if (!mistake.empty()) return usage_error(mistake, "make");
       return run_make(r.operands, r.make_options());
     },
     nullptr, true},
    {"play", PLAY_HELP, 1, "FILE", PLAY_OPTIONS,
     [](const Request& r) { return run_play(r.operands[0], r.play_options(), r.terminal_graphics); }},
    {"thumbnail", THUMBNAIL_HELP, 2, "FILE and OUT.png", THUMBNAIL_OPTIONS, nullptr, thumbnail_export},
    {"apng", APNG_HELP, 2, "FILE and OUT.png", APNG_OPTIONS, nullptr, apng_export},
    {"webp", WEBP_HELP, 2, "FILE and OUT.webp", WEBP_OPTIONS, nullptr, webp_export},
    {"video", VIDEO_HELP, 2, "FILE and OUT.mp4, OUT.webm or OUT.mkv", VIDEO_OPTIONS, nullptr, video_export},
    {"sheet", SHEET_HELP, 2, "FILE and OUT.png", SHEET_OPTIONS, nullptr, sheet_export},
};

// getopt_long's code for a command's option i is FIRST_OPTION + i: above
// every character, so apart from 1 (an operand), '?' and ':'.
constexpr int FIRST_OPTION = 0x100;

// Reads what follows the command's name into `request`, or returns what is
// wrong with it (a usage error). argv[0] is the command's name, which getopt_long
// skips as it would a program's.
base::Status read_arguments(const Command& command, int argc, char** argv, Request& request) {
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
    if (code == '?') return base::usage(unknown);
    const Option& found =
        command.options[static_cast<std::size_t>((code == ':' ? optopt : code) - FIRST_OPTION)];
    // getopt_long also takes a name's unambiguous beginning, --pass for
    // --passes; flitool takes names whole.
    const std::string spelled = std::string("--") + found.name;
    if (arg != spelled && !arg.starts_with(spelled + "=")) return base::usage(unknown);
    if (code == ':') return base::usage(spelled + " needs " + found.value_name);
    if (base::Status set = found.set(request, optarg); !set) return set;
    if (spelled != "--to" && spelled != "--jobs") {
      request.given.push_back(
          {found.name, found.takes_value ? std::optional<std::string>(optarg) : std::nullopt});
    }
  }
  // Whatever follows "--" is an operand.
  for (int i = optind; i < argc; ++i) request.operands.emplace_back(argv[i]);
  // With --to every operand is an input.
  const bool batch = !request.to.empty();
  if (batch && request.operands.empty())
    return base::usage(std::string(command.name) + " --to needs FILE or FOLDER");
  if (request.operands.size() < command.operands && !batch) {
    return base::usage(std::string(command.name) + " needs " + command.operand_names);
  }
  if (request.operands.size() > command.operands && !command.more_operands && !batch) {
    return base::usage("unexpected argument '" + request.operands[command.operands] + "'" + for_command);
  }
  return {};
}

int run_command_line(int argc, char** argv) {
  if (argc < 2) return usage_error("missing command");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(MAIN_HELP, stdout);
    return end_command({});
  }
  if (first == "--version") {
    std::printf("flitool %s\n", FLITOOL_VERSION);
    return end_command({});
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
      return end_command({});
    }
  }
  Request request;
  if (base::Status read = read_arguments(*command, argc - 1, argv + 1, request); !read) {
    return usage_error(read.error().what, command->name);
  }
  const std::string batch_usage = batch_mistake(command->name, request);
  if (!batch_usage.empty()) return usage_error(batch_usage, command->name);
  if (!request.to.empty()) return run_batch(command->name, command->exporter, request);
  if (command->exporter) return run_export(command->exporter(request), request, command->name);
  return command->run(request);
}

}  // namespace

int flitool_main(int argc, char** argv) {
  reset_output();
  return finish_output(run_command_line(argc, argv));
}

}  // namespace flitool
