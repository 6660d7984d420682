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
  // Pictures to replace are removed only once the header is read, when a
  // range of frames has been found among the file's.
  return replace_ ? base::Status{} : ready_frames_folder(directory_, {input}, false);
}

base::Result<Reading> FramesExporter::begin(const FileFacts& facts, Outputs) {
  if (replace_) {
    if (base::Status ready = ready_frames_folder(directory_, {facts.input}, true); !ready)
      return ready.error();
  }
  return Reading::Go;
}

base::Result<Reading> FramesExporter::frame(const base::Picture& picture, const FrameTime& time) {
  // Made only once there is a picture, so a file that fails at once leaves nothing behind.
  if (pictures_taken_ == 0) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return base::fail("cannot create directory " + directory_ + ": " + error.message());
  }
  // By the frame's own number, which a range of frames keeps.
  const std::string file = (folder_ / frame_file_name(time.number)).string();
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
