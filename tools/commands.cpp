#include "commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "fli/frame_data.h"
#include "fli/records.h"
#include "platform/machine/console.h"
#include "platform/machine/video.h"
#include "player/unattended.h"
#include "png_writer.h"

namespace flitool {
namespace {

HeaderFacts header_facts(const fli::FliHeader& header) {
  return HeaderFacts{header.size,
                     header.magic,
                     header.frames,
                     static_cast<std::uint16_t>(header.frames + 1),
                     header.width,
                     header.height,
                     fli::read_u16(header.bytes + 16)};
}

// What inspect_file is filling in, as the loop's observer.
class Inspection {
 public:
  Inspection(InspectResult& result, InspectListener* listener) : result_(result), listener_(listener) {}

  fli::PlaybackObserver observer() {
    return {
        .context = this,
        .record_started =
            [](void* self, std::uint32_t record, std::uint32_t file_offset, const fli::FrameHeader& header) {
              static_cast<Inspection*>(self)->record_started(record, file_offset, header);
            },
        .chunk_started =
            [](void* self, const fli::ChunkHeader& header, std::uint16_t start_pos) {
              static_cast<Inspection*>(self)->chunk_started(header, start_pos);
            },
        .chunk_decoded =
            [](void* self, const fli::ChunkHeader&, std::uint16_t start_pos, std::uint16_t end_pos) {
              static_cast<Inspection*>(self)->chunk_decoded(start_pos, end_pos);
            },
        .console_polled = [](void* self) { static_cast<Inspection*>(self)->polled(); }};
  }

 private:
  void record_started(std::uint32_t record, std::uint32_t file_offset, const fli::FrameHeader& header) {
    RecordFacts facts;
    facts.number = record;
    facts.file_offset = file_offset;
    facts.size = header.size;
    facts.magic = header.magic;
    facts.chunk_count = header.chunks;
    result_.records.push_back(std::move(facts));
    if (listener_) listener_->record_started(result_.records.back());
  }

  void chunk_started(const fli::ChunkHeader& header, std::uint16_t start_pos) {
    RecordFacts& record = result_.records.back();
    ChunkFacts chunk;
    chunk.type = header.type;
    chunk.size = header.size;
    chunk.file_offset = record.file_offset + static_cast<std::uint32_t>(fli::FRAME_HEADER_BYTES) + start_pos;
    record.chunks.push_back(chunk);
    if (listener_) listener_->chunk_started(record, record.chunks.back());
  }

  void chunk_decoded(std::uint16_t start_pos, std::uint16_t end_pos) {
    RecordFacts& record = result_.records.back();
    ChunkFacts& chunk = record.chunks.back();
    chunk.length_bytes = static_cast<std::uint32_t>(end_pos - start_pos);
    chunk.decoded = true;
    if (listener_) listener_->chunk_decoded(record, chunk);
  }

  void polled() {
    // The first poll comes after the header has been read and checked.
    if (!result_.header_read) {
      result_.header_read = true;
      result_.header = header_facts(fli::file_header);
      if (listener_) listener_->header(result_.header);
    }
    if (fli::playback_counts.records_decoded > records_reported_) {
      ++records_reported_;
      result_.records.back().decoded = true;
      if (listener_) listener_->record_decoded(result_.records.back());
    }
  }

  InspectResult& result_;
  InspectListener* listener_;
  std::uint64_t records_reported_ = 0;
};

// Writes the picture after each record of the first pass, as the loop's
// observer.
class FrameExport {
 public:
  FrameExport(FramesResult& result, const std::string& directory, const FramesProgress& progress)
      : result_(result), directory_(directory), folder_(directory), progress_(progress) {}

  fli::PlaybackObserver observer() {
    return {.context = this, .console_polled = [](void* self) { static_cast<FrameExport*>(self)->polled(); }};
  }

 private:
  // The poll before record k + 1, or the one that ends the pass, sees the
  // picture after record k; at most one record is decoded between polls.
  void polled() {
    if (!result_.write_error.empty()) return;
    if (fli::playback_counts.records_decoded > result_.frames_written && !write_picture()) {
      platform::queue_key(' ');  // stop at once: the export has failed
    }
  }

  bool write_picture() {
    // Made only once there is a picture, so a file that fails at once leaves nothing behind.
    if (result_.frames_written == 0) {
      std::error_code error;
      std::filesystem::create_directories(folder_, error);
      if (error) {
        result_.write_error = "cannot create directory " + directory_ + ": " + error.message();
        return false;
      }
    }
    const std::string file = (folder_ / frame_file_name(result_.frames_written)).string();
    const std::string error = write_indexed_png(file, platform::display_memory(), platform::palette());
    if (!error.empty()) {
      result_.write_error = "cannot write " + file + ": " + error;
      return false;
    }
    ++result_.frames_written;
    if (progress_) progress_(result_.frames_written, fli::record_count);
    return true;
  }

  FramesResult& result_;
  std::string directory_;
  std::filesystem::path folder_;
  const FramesProgress& progress_;
};

}  // namespace

InspectResult inspect_file(const std::string& path, InspectListener* listener) {
  InspectResult result;
  Inspection inspection(result, listener);
  result.status = fli::play_unattended(path, {.key_after_passes = 1}, inspection.observer());
  return result;
}

CheckResult check_file(const std::string& path, std::uint64_t passes) {
  CheckResult result;
  const auto start = std::chrono::steady_clock::now();
  result.status = fli::play_unattended(path, {.key_after_passes = passes});
  const auto end = std::chrono::steady_clock::now();
  result.seconds = std::chrono::duration<double>(end - start).count();
  result.records_decoded = fli::playback_counts.records_decoded;
  result.chunks_decoded = fli::playback_counts.chunks_decoded;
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
  result.status = fli::play_unattended(path, {.key_after_passes = 1}, export_.observer());
  return result;
}

}  // namespace flitool
