// The frames job: the picture after each frame record of a file's first pass
// as an indexed PNG file of its own.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "export/progress.h"
#include "pictures/pictures.h"

namespace exporter {

struct FramesSummary {
  int status = pictures::STATUS_READ;  // STATUS_FAULT after a fault, its message written
  std::uint32_t frames_written = 0;
};

// The name of the picture after frame record `record` of the first pass.
std::string frame_file_name(std::uint32_t record);

// Writes the picture after each frame record of the first pass of `path`
// into `directory` (made when missing), as frame_0000.png, frame_0001.png,
// ...; `progress` is told of each picture written, in order. Before
// anything is read, the directory is checked (base::check_output_folder),
// and a folder that already holds pictures frame_*.png is refused, unless
// `replace_pictures`, which removes them first (ready_frames_folder).
// Pictures are compressed on two threads while reading goes on
// (formats::PngFiles). An error when a picture, or the directory, could not
// be written: reading then
// stops, and the pictures before it stand. After a fault in the file the
// summary says so, whatever was written.
base::Result<FramesSummary> export_frames(const std::string& path, const std::string& directory,
                                          const Progress& progress = {}, bool replace_pictures = false);

}  // namespace exporter
