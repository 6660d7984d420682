// flitool's options: what a command line asks of a command, and the table
// of each command's long options with the one setter of each.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "encode/make.h"
#include "export/runner.h"
#include "formats/video/video_writer.h"
#include "platform/terminal/graphics_detection.h"
#include "play.h"
#include "viewer/viewer.h"

namespace flitool {

// What check is asked.
struct CheckOptions {
  std::uint64_t passes = 1;
  bool quiet = false;  // only the files with faults are told of
  bool time = false;   // each good file's line gives the time its reading took
};

// An option as given, for a worker given the same (batch.h).
struct GivenOption {
  std::string name;
  std::optional<std::string> value;
};

// What the command line asks of a command, filled in as it is read.
struct Request {
  std::vector<std::string> operands;
  bool json = false;
  CheckOptions check;
  std::uint32_t fps = 0;  // --fps, for every command that takes it; 0 when not given
  viewer::PlayOptions play;
  // --terminal-graphics and --terminal: where and how play draws.
  PlayTerminal terminal_graphics;
  fli::encode::MakeOptions make;
  bool speed_given = false;
  // The exports' options: 0, empty or false where not given.
  std::uint32_t size = 0;
  std::uint32_t scale = 0;
  std::optional<int> crf;
  bool yuv444 = false;
  bool lossless = false;
  std::optional<formats::video::Container> container;
  std::optional<std::uint32_t> columns;
  std::string json_path;                    // sheet's --json; empty where not given
  bool force = false;                       // --force: frames replaces the pictures a folder holds
  std::optional<std::uint8_t> transparent;  // gif's --transparent
  bool once = false;                        // gif and webp play once
  std::string to;                           // --to DIR: every operand an input (batch.h)
  std::uint32_t jobs = 0;                   // --jobs: workers at once; 0 where not given
  std::vector<GivenOption> given;           // the options but --to and --jobs, in order

  // --frames: the range of frames an export takes.
  std::optional<exporter::FrameRange> range;

  // What play is asked, --fps included.
  viewer::PlayOptions play_options() const;
  // What make is asked, --fps included.
  fli::encode::MakeOptions make_options() const;
};

// A long option of a command. `set` stores it in the request, with its value
// when it takes one, or returns what is wrong with that value (a usage error).
struct Option {
  const char* name;
  bool takes_value;
  base::Status (*set)(Request& request, const char* value);
  const char* value_name = "a number";  // what a missing value should have been
};

extern const std::span<const Option> INFO_OPTIONS;
extern const std::span<const Option> CHECK_OPTIONS;
extern const std::span<const Option> FRAMES_OPTIONS;
extern const std::span<const Option> GIF_OPTIONS;
extern const std::span<const Option> MAKE_OPTIONS;
extern const std::span<const Option> PLAY_OPTIONS;
extern const std::span<const Option> THUMBNAIL_OPTIONS;
extern const std::span<const Option> WEBP_OPTIONS;
extern const std::span<const Option> APNG_OPTIONS;
extern const std::span<const Option> VIDEO_OPTIONS;
extern const std::span<const Option> SHEET_OPTIONS;
extern const std::span<const Option> NO_OPTIONS;

}  // namespace flitool
