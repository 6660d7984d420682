// The inspect and check jobs: a file read in process through the picture
// interface (pictures/pictures.h), an FLI file with the player's own loader,
// decoders and playback loop on the memory-only host, an FLC file with the
// FLC decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace exporter {

struct InspectResult {
  int status = pictures::STATUS_READ;  // as a reading's
  std::optional<base::Error> error;    // what stopped the reading, as a reading's
  bool header_read = false;            // false when a fault came before playback
  pictures::HeaderFacts header;
  // Every record the first pass reached, skipped ones included; after a
  // fault the last one may be undecoded.
  std::vector<pictures::RecordFacts> records;
};

// Reads the first pass of `path` and gathers the header, every record and
// every chunk. `watcher`, when given, is told of each as reading meets it,
// after it is gathered, so that a listing can follow the file and end where
// a fault stops it; its record_read's answer is not asked for.
InspectResult inspect_file(const std::string& path, pictures::PictureSink* watcher = nullptr);

struct CheckResult {
  int status = pictures::STATUS_READ;  // as a reading's
  std::optional<base::Error> error;    // what stopped the reading, as a reading's
  std::uint64_t records_decoded = 0;
  std::uint64_t chunks_decoded = 0;
  double seconds = 0;  // from opening the file to the end of playback
  // The frames of the first pass, the ring record aside, and how long they
  // show at the file's own delays.
  std::uint32_t frames = 0;
  std::uint64_t pass_ms = 0;
};

// Plays `passes` passes of `path` (at least 1) and times them.
CheckResult check_file(const std::string& path, std::uint64_t passes);

}  // namespace exporter
