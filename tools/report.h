// What flitool prints: its one form of message, info's text listing and its
// JSON, and the names of chunk types.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "export/inspect.h"
#include "pictures/pictures.h"

namespace flitool {

using pictures::ChunkFacts;
using pictures::HeaderFacts;
using pictures::RecordFacts;
using pictures::Variant;

// Writes `error` to standard error as flitool's one line, `flitool: FILE:
// WHAT` (or `flitool: WHAT` when no file is concerned), after what standard
// output holds so far. For a note that does not end the command; an error
// that ends it goes through end_command.
void report(const base::Error& error);

// The one way a command ends: an outcome that failed is written as report
// writes it, and its kind gives the exit status (base::exit_status); success
// is 0.
int end_command(const base::Status& outcome);

// The status of a run over several files: a file that could not be read (1)
// outweighs a fault in one (255), which outweighs success (0).
int worse_status(int a, int b);

// How long a file's frames show, as play and the exports time them: "5
// (1/70 s): 14.00 frames/s, 27.43 s for 384 frames", or for a speed of 0 "0:
// as fast as shown (one frame a refresh)". FLC speeds are in milliseconds.
std::string timing_of(const HeaderFacts& header);

// "1 record", "2 records".
std::string count_of(std::uint64_t n, const char* noun);

// A chunk type by its format name, or its code in hex: in FLI its low byte,
// which selects the decoder; in FLC the whole type word.
std::string chunk_type_name(std::uint16_t type, Variant variant = Variant::Fli);

// The info command's output for one file as one JSON document.
std::string info_json(const std::string& path, const exporter::InspectResult& result);

// Prints info's text listing of `path` as reading goes, so that after a
// fault the last line shows the record and chunk where the player stopped,
// right above the player's message. Returns the reading's outcome.
// `listed_before` says whether a listing was printed before, which this one
// is then set apart from; it is set once this one begins.
base::Status print_info_listing(const std::string& path, bool& listed_before);

}  // namespace flitool
