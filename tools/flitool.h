// flitool: inspect, check and export FLI animations with the player's own
// loader, decoders and playback loop, and FLC animations with the FLC decoder.
#pragma once

#include <cstdint>
#include <string>

#include "commands.h"

namespace flitool {

// Exit statuses besides STATUS_PLAYED and STATUS_FAULT.
constexpr int STATUS_OUTPUT_ERROR = 1;  // a picture could not be written
constexpr int STATUS_USAGE = 2;         // a wrong command line

// The whole program: parses the command line, runs the command and returns
// the exit status. Output goes to standard output, errors and progress to
// standard error.
int flitool_main(int argc, char** argv);

// A chunk type by its format name, or its code in hex: in FLI its low byte,
// which selects the decoder; in FLC the whole type word.
std::string chunk_type_name(std::uint16_t type, Variant variant = Variant::Fli);

// The info command's output as one JSON document.
std::string info_json(const std::string& path, const InspectResult& result);

// The progress bar after `done` of `total` pictures, as drawn on one line.
std::string progress_line(std::uint32_t done, std::uint32_t total, const char* label = "frames");

}  // namespace flitool
