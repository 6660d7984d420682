#include "commands.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "fli/frame_data.h"
#include "fli/records.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/video.h"
#include "player/fault.h"
#include "player/player.h"
#include "png_writer.h"

namespace flitool {
namespace {

// Every module back to its start, with the memory-only host whose console
// calls `on_poll` at each poll: before every record and after every pass.
void start_system(platform::PollHook on_poll) {
  fli::reset_system();
  platform::choose_hosts(platform::HostChoice::MemoryOnly, std::move(on_poll));
}

// Runs the player's entry point on `path`. Returns the exit status.
int run_player(const std::string& path) {
  std::string program = "flitool";
  std::string file = path;
  char* argv[] = {program.data(), file.data(), nullptr};
  int status = STATUS_PLAYED;
  try {
    status = fli::fliplayer_main(2, argv);
  } catch (const fli::ProgramExit& exit) {
    status = exit.status;
  }
  // The hook may refer to the caller's locals; nothing polls it from here on.
  fli::playback_observer = {};
  platform::choose_hosts(platform::HostChoice::MemoryOnly, {});
  return status;
}

HeaderFacts header_facts(const fli::FliHeader& header) {
  return HeaderFacts{header.size,
                     header.magic,
                     header.frames,
                     static_cast<std::uint16_t>(header.frames + 1),
                     header.width,
                     header.height,
                     fli::read_u16(header.bytes + 16)};
}

// What inspect_file is filling in; the observer's plain function pointers
// reach it here.
struct Inspection {
  InspectResult* result = nullptr;
  InspectListener* listener = nullptr;
  std::uint64_t records_reported = 0;
};
Inspection inspection;

void on_record_started(std::uint32_t record, std::uint32_t file_offset, const fli::FrameHeader& header) {
  RecordFacts facts;
  facts.number = record;
  facts.file_offset = file_offset;
  facts.size = header.size;
  facts.magic = header.magic;
  facts.chunk_count = header.chunks;
  inspection.result->records.push_back(std::move(facts));
  if (inspection.listener) inspection.listener->record_started(inspection.result->records.back());
}

void on_chunk_started(const fli::ChunkHeader& header, std::uint16_t start_pos) {
  RecordFacts& record = inspection.result->records.back();
  ChunkFacts chunk;
  chunk.type = header.type;
  chunk.size = header.size;
  chunk.file_offset = record.file_offset + static_cast<std::uint32_t>(fli::FRAME_HEADER_BYTES) + start_pos;
  record.chunks.push_back(chunk);
  if (inspection.listener) inspection.listener->chunk_started(record, record.chunks.back());
}

void on_chunk_decoded(const fli::ChunkHeader&, std::uint16_t start_pos, std::uint16_t end_pos) {
  RecordFacts& record = inspection.result->records.back();
  ChunkFacts& chunk = record.chunks.back();
  chunk.length_bytes = static_cast<std::uint32_t>(end_pos - start_pos);
  chunk.decoded = true;
  if (inspection.listener) inspection.listener->chunk_decoded(record, chunk);
}

void poll_inspection(const platform::PollHook& end_of_playback) {
  InspectResult& result = *inspection.result;
  // The first poll comes after the header has been read and checked.
  if (!result.header_read) {
    result.header_read = true;
    result.header = header_facts(fli::file_header);
    if (inspection.listener) inspection.listener->header(result.header);
  }
  if (fli::playback_counts.records_decoded > inspection.records_reported) {
    ++inspection.records_reported;
    result.records.back().decoded = true;
    if (inspection.listener) inspection.listener->record_decoded(result.records.back());
  }
  end_of_playback();
}

}  // namespace

InspectResult inspect_file(const std::string& path, InspectListener* listener) {
  InspectResult result;
  start_system([end_of_playback = fli::key_after_passes(1)] { poll_inspection(end_of_playback); });
  inspection = Inspection{&result, listener, 0};
  fli::playback_observer = {on_record_started, on_chunk_started, on_chunk_decoded};
  result.status = run_player(path);
  inspection = Inspection{};
  return result;
}

CheckResult check_file(const std::string& path, std::uint64_t passes) {
  CheckResult result;
  start_system(fli::key_after_passes(passes));
  const auto start = std::chrono::steady_clock::now();
  result.status = run_player(path);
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
  const platform::PollHook end_of_playback = fli::key_after_passes(1);
  const std::filesystem::path folder(directory);
  auto write_picture = [&]() -> bool {
    // Made only once there is a picture, so a file that fails at once leaves nothing behind.
    if (result.frames_written == 0) {
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) {
        result.write_error = "cannot create directory " + directory + ": " + error.message();
        return false;
      }
    }
    const std::string file = (folder / frame_file_name(result.frames_written)).string();
    const std::string error = write_indexed_png(file, platform::display_memory(), platform::dac());
    if (!error.empty()) {
      result.write_error = "cannot write " + file + ": " + error;
      return false;
    }
    ++result.frames_written;
    if (progress) progress(result.frames_written, fli::record_count);
    return true;
  };
  // The poll before record k + 1, or the one that ends the pass, sees the
  // picture after record k; at most one record is decoded between polls.
  start_system([&] {
    if (!result.write_error.empty()) return;
    if (fli::playback_counts.records_decoded > result.frames_written && !write_picture()) {
      platform::queue_key(' ');  // stop at once: the export has failed
      return;
    }
    end_of_playback();
  });
  result.status = run_player(path);
  return result;
}

}  // namespace flitool
