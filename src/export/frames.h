// The frames exporter: the picture after each frame record of a file's
// first pass, the ring record's included, as an indexed PNG file of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "export/exporter.h"
#include "formats/png/png_files.h"

namespace exporter {

// The name of the picture after frame record `record` of the first pass.
std::string frame_file_name(std::uint32_t record);

// Writes the pictures into `directory` (made when missing, once there is a
// picture), as frame_0000.png, frame_0001.png, ... Before anything is read
// the directory is checked (base::check_output_folder), and a folder that
// already holds pictures frame_*.png is refused, unless `replace_pictures`,
// which removes them once the header is read (ready_frames_folder). Pictures are compressed on
// two threads while reading goes on (formats::PngFiles), and each is
// committed under its own name as it is done: when one cannot be written,
// reading stops and the pictures before it stand, as they do after a fault
// in the file. It has no output of the runner's.
class FramesExporter final : public Exporter {
 public:
  FramesExporter(std::string directory, bool replace_pictures)
      : directory_(std::move(directory)), folder_(directory_), replace_(replace_pictures) {}

  base::Status prepare(const std::string& input) override;
  base::Result<Reading> begin(const FileFacts& facts, Outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs) override;
  std::uint32_t frames_done() const override { return files_.written(); }
  bool takes_every_record() const override { return true; }

 private:
  base::Status failed();

  std::string directory_;
  std::filesystem::path folder_;
  bool replace_;
  std::uint32_t pictures_taken_ = 0;
  formats::PngFiles files_;
};

}  // namespace exporter
