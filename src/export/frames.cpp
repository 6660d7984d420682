#include "export/frames.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/output_file.h"
#include "export/outputs.h"
#include "formats/png/png_files.h"

namespace exporter {
namespace {

// Writes the picture after each frame record of the first pass. Pictures are
// compressed while reading goes on; the files, their names and the progress
// told are those of writing them one by one.
class FrameExport final : public pictures::PictureSink {
 public:
  FrameExport(FramesSummary& summary, const std::string& directory, const Progress& progress)
      : summary_(summary), directory_(directory), folder_(directory), progress_(progress) {}

  void header(const pictures::HeaderFacts& header) override { total_ = header.record_count; }

  // Stops reading at once when a picture cannot be written.
  bool record_read(const pictures::RecordFacts&, const pictures::Picture* picture) override {
    return !picture || write_picture(*picture);
  }

  // Waits for the pictures still being written. After a fault, whose message
  // already follows any progress shown, progress is not told again.
  base::Status finish(bool tell_progress) {
    files_.finish();
    if (!failure_) {
      if (base::Status written = files_.status(); !written) {
        failure_ = base::fail("cannot write " + written.error().message());
      }
    }
    if (tell_progress) report_progress();
    summary_.frames_written = files_.written();
    if (failure_) return *failure_;
    return {};
  }

 private:
  bool write_picture(const pictures::Picture& picture) {
    // Made only once there is a picture, so a file that fails at once leaves nothing behind.
    if (pictures_taken_ == 0) {
      std::error_code error;
      std::filesystem::create_directories(folder_, error);
      if (error) {
        failure_ = base::fail("cannot create directory " + directory_ + ": " + error.message());
        return false;
      }
    }
    const std::string file = (folder_ / frame_file_name(pictures_taken_)).string();
    ++pictures_taken_;
    const bool going_on =
        files_.add(file, {picture.indices, picture.width, picture.height, picture.stride, picture.palette});
    report_progress();
    return going_on;
  }

  // Each picture written since the last report, one at a time.
  void report_progress() {
    const std::uint32_t written = files_.written();
    for (; summary_.frames_written < written; ++summary_.frames_written) {
      if (progress_) progress_(summary_.frames_written + 1, total_);
    }
  }

  FramesSummary& summary_;
  std::string directory_;
  std::filesystem::path folder_;
  const Progress& progress_;
  std::uint32_t total_ = 0;
  std::uint32_t pictures_taken_ = 0;
  // Why writing stopped, as a line for the user: "cannot ..." and its reason.
  std::optional<base::Error> failure_;
  formats::PngFiles files_;
};

}  // namespace

std::string frame_file_name(std::uint32_t record) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04u.png", static_cast<unsigned>(record));
  return name;
}

base::Result<FramesSummary> export_frames(const std::string& path, const std::string& directory,
                                          const Progress& progress, bool replace_pictures) {
  // Where the pictures go is checked before the file is read.
  if (base::Status folder = base::check_output_folder(directory); !folder) return folder.error();
  if (base::Status ready = ready_frames_folder(directory, {path}, replace_pictures); !ready)
    return ready.error();
  FramesSummary summary;
  FrameExport export_(summary, directory, progress);
  summary.status = pictures::read_pictures(path, 1, &export_).status;
  const base::Status written = export_.finish(summary.status == pictures::STATUS_READ);
  // A fault in the file comes first: its message is already written.
  if (summary.status != pictures::STATUS_READ || written) return summary;
  return written.error();
}

}  // namespace exporter
