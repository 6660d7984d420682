#include "commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "export/gif_writer.h"
#include "png_files.h"

namespace flitool {
namespace {

// What inspect_file is filling in, as the reading's sink.
class Inspection final : public pictures::PictureSink {
 public:
  Inspection(InspectResult& result, InspectListener* listener) : result_(result), listener_(listener) {}

  void header(const HeaderFacts& header) override {
    result_.header_read = true;
    result_.header = header;
    if (listener_) listener_->header(result_.header);
  }

  void record_started(const RecordFacts& record) override {
    result_.records.push_back(record);
    if (listener_) listener_->record_started(result_.records.back());
  }

  void chunk_started(const RecordFacts&, const ChunkFacts& chunk) override {
    RecordFacts& record = result_.records.back();
    record.chunks.push_back(chunk);
    if (listener_) listener_->chunk_started(record, record.chunks.back());
  }

  void chunk_read(const RecordFacts&, const ChunkFacts& chunk) override {
    RecordFacts& record = result_.records.back();
    record.chunks.back() = chunk;
    if (listener_) listener_->chunk_decoded(record, record.chunks.back());
  }

  bool record_read(const RecordFacts& record, const pictures::Picture*) override {
    result_.records.back() = record;
    if (listener_) listener_->record_decoded(result_.records.back());
    return true;
  }

 private:
  InspectResult& result_;
  InspectListener* listener_;
};

// Writes the picture after each frame record of the first pass. Pictures are
// compressed while reading goes on; the files, their names and the progress
// shown are those of writing them one by one.
class FrameExport final : public pictures::PictureSink {
 public:
  FrameExport(FramesResult& result, const std::string& directory, const FramesProgress& progress)
      : result_(result), directory_(directory), folder_(directory), progress_(progress) {}

  void header(const HeaderFacts& header) override { total_ = header.record_count; }

  // Stops reading at once when a picture cannot be written.
  bool record_read(const RecordFacts&, const pictures::Picture* picture) override {
    return !picture || write_picture(*picture);
  }

  // Waits for the pictures still being written. After a fault, whose message
  // already follows the bar, the bar is not drawn again.
  void finish(bool show_progress) {
    files_.finish();
    if (result_.write_error.empty()) result_.write_error = files_.failure();
    if (show_progress) report_progress();
    result_.frames_written = files_.written();
  }

 private:
  bool write_picture(const pictures::Picture& picture) {
    // Made only once there is a picture, so a file that fails at once leaves nothing behind.
    if (pictures_taken_ == 0) {
      std::error_code error;
      std::filesystem::create_directories(folder_, error);
      if (error) {
        result_.write_error = "cannot create directory " + directory_ + ": " + error.message();
        return false;
      }
    }
    const std::string file = (folder_ / frame_file_name(pictures_taken_)).string();
    ++pictures_taken_;
    const bool going_on = files_.add(file, picture);
    report_progress();
    return going_on;
  }

  // Each picture written since the last report, one at a time.
  void report_progress() {
    const std::uint32_t written = files_.written();
    for (; result_.frames_written < written; ++result_.frames_written) {
      if (progress_) progress_(result_.frames_written + 1, total_);
    }
  }

  FramesResult& result_;
  std::string directory_;
  std::filesystem::path folder_;
  const FramesProgress& progress_;
  std::uint32_t total_ = 0;
  std::uint32_t pictures_taken_ = 0;
  PngFiles files_;
};

// Writes each frame of the first pass but the ring record to a GIF.
class GifExport final : public pictures::PictureSink {
 public:
  GifExport(GifResult& result, const std::string& out, const GifRequest& request,
            const FramesProgress& progress)
      : result_(result), out_(out), request_(request), progress_(progress) {}

  void header(const HeaderFacts& header) override {
    header_ = header;
    // Delays in the file's own units, so that no rounding accumulates: an
    // FLI file's speed in 1/70 s, an FLC file's in milliseconds.
    delays_.emplace(request_.fps != 0 ? request_.fps : header.variant == Variant::Fli ? 70 : 1000);
  }

  bool record_read(const RecordFacts& record, const pictures::Picture* picture) override {
    if (!picture || !record.number) return true;
    // Frame record number `frames` is the ring record; the GIF loops by itself.
    if (*record.number >= header_.frames) return false;
    if (!writer_ && !open(*picture)) return false;
    const exporter::IndexedPicture frame{picture->indices, static_cast<int>(picture->width),
                                         static_cast<int>(picture->height), picture->stride,
                                         picture->palette};
    std::string error;
    if (!writer_->add_frame(frame, delays_->next(delay_units(record)), error)) {
      result_.write_error = "cannot write " + out_ + ": " + error;
      return false;
    }
    ++result_.frames_written;
    if (progress_) progress_(result_.frames_written, header_.frames);
    return true;
  }

  // Gives the GIF its name once every frame is in.
  void finish() {
    if (!result_.write_error.empty()) return;
    std::string error;
    if (!writer_) {
      result_.write_error = "cannot write " + out_ + ": the file holds no frame";
    } else if (!writer_->finish(error)) {
      result_.write_error = "cannot write " + out_ + ": " + error;
    }
    result_.delays_raised = delays_ && delays_->raised();
  }

 private:
  bool open(const pictures::Picture& picture) {
    const exporter::GifOptions options{
        .scale = request_.scale, .transparent = request_.transparent, .loop = !request_.once};
    std::string error;
    writer_ = exporter::GifWriter::create(out_, static_cast<int>(picture.width),
                                          static_cast<int>(picture.height), options, error);
    if (!writer_) result_.write_error = "cannot write " + out_ + ": " + error;
    return writer_ != nullptr;
  }

  std::int64_t delay_units(const RecordFacts& record) const {
    if (request_.fps != 0) return 1;
    return header_.variant == Variant::Fli ? static_cast<std::int64_t>(header_.speed) : record.delay_ms;
  }

  GifResult& result_;
  std::string out_;
  GifRequest request_;
  const FramesProgress& progress_;
  HeaderFacts header_;
  std::optional<exporter::GifDelays> delays_;
  std::unique_ptr<exporter::GifWriter> writer_;
};

}  // namespace

InspectResult inspect_file(const std::string& path, InspectListener* listener) {
  InspectResult result;
  Inspection inspection(result, listener);
  result.status = pictures::read_pictures(path, 1, &inspection).status;
  return result;
}

CheckResult check_file(const std::string& path, std::uint64_t passes) {
  CheckResult result;
  const auto start = std::chrono::steady_clock::now();
  const pictures::ReadResult read = pictures::read_pictures(path, passes, nullptr);
  const auto end = std::chrono::steady_clock::now();
  result.status = read.status;
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.records_decoded = read.records_decoded;
  result.chunks_decoded = read.chunks_decoded;
  return result;
}

std::string frame_file_name(std::uint32_t record) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04u.png", static_cast<unsigned>(record));
  return name;
}

FramesResult export_frames(const std::string& path, const std::string& directory,
                           const FramesProgress& progress) {
  FramesResult result;
  FrameExport export_(result, directory, progress);
  result.status = pictures::read_pictures(path, 1, &export_).status;
  export_.finish(result.status == STATUS_PLAYED);
  return result;
}

GifResult export_gif(const std::string& path, const std::string& out, const GifRequest& request,
                     const FramesProgress& progress) {
  GifResult result;
  GifExport gif(result, out, request, progress);
  result.status = pictures::read_pictures(path, 1, &gif).status;
  // After a fault the unfinished GIF is removed with its writer.
  if (result.status == STATUS_PLAYED) gif.finish();
  return result;
}

}  // namespace flitool
