#include "export/frames.h"

#include <cstdio>
#include <system_error>

#include "base/output_file.h"
#include "export/outputs.h"

namespace exporter {

std::string frame_file_name(std::uint32_t record) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04u.png", static_cast<unsigned>(record));
  return name;
}

base::Status FramesExporter::prepare(const std::string& input) {
  if (base::Status folder = base::check_output_folder(directory_); !folder) return folder;
  return ready_frames_folder(directory_, {input}, replace_);
}

base::Result<Reading> FramesExporter::frame(const base::Picture& picture, const FrameTime&) {
  // Made only once there is a picture, so a file that fails at once leaves nothing behind.
  if (pictures_taken_ == 0) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return base::fail("cannot create directory " + directory_ + ": " + error.message());
  }
  const std::string file = (folder_ / frame_file_name(pictures_taken_)).string();
  ++pictures_taken_;
  if (!files_.add(file, picture)) return failed().error();
  return Reading::Go;
}

base::Status FramesExporter::end(Outputs) {
  files_.finish();
  if (!files_.status()) return failed();
  return {};
}

// Waits for the pictures still being written: the first that could not be,
// as a line for the user.
base::Status FramesExporter::failed() {
  files_.finish();
  return base::fail("cannot write " + files_.status().error().message());
}

}  // namespace exporter
