// What flitool prints about a file: info's text listing and its JSON, and
// the names of chunk types.
#pragma once

#include <cstdint>
#include <string>

#include "export/inspect.h"
#include "pictures/pictures.h"

namespace flitool {

using pictures::ChunkFacts;
using pictures::HeaderFacts;
using pictures::RecordFacts;
using pictures::Variant;

// "1 record", "2 records".
std::string count_of(std::uint64_t n, const char* noun);

// A chunk type by its format name, or its code in hex: in FLI its low byte,
// which selects the decoder; in FLC the whole type word.
std::string chunk_type_name(std::uint16_t type, Variant variant = Variant::Fli);

// The info command's output as one JSON document.
std::string info_json(const std::string& path, const exporter::InspectResult& result);

// Prints info's text listing of `path` as reading goes, so that after a
// fault the last line shows the record and chunk where the player stopped,
// right above the player's message. Returns the reading's status.
int print_info_listing(const std::string& path);

}  // namespace flitool
