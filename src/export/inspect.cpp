/*
 * Two jobs over the picture reader: one gathers what a single pass meets, the other times a number
 * of passes. inspect_file gives the reader a sink that stores each event in the result before the
 * watcher hears of it, while check_file gives none and reads the clock on both sides of the call.
 * When reading stops early, both still return what was gathered or counted, with the status and
 * error beside it.
 */
#include "export/inspect.h"

#include "base/clock.h"

namespace exporter {
namespace {

using pictures::ChunkFacts;
using pictures::HeaderFacts;
using pictures::RecordFacts;

// What inspect_file is filling in, as the reading's sink; each event then
// goes on to the watcher with the facts gathered so far.
class Inspection final : public pictures::PictureSink {
 public:
  // The result is held by reference and the watcher by plain pointer, so both must outlive the
  // reading.
  Inspection(InspectResult& result, pictures::PictureSink* watcher) : result_(result), watcher_(watcher) {}

  void header(const HeaderFacts& header) override {
    result_.header_read = true;
    result_.header = header;
    if (watcher_) watcher_->header(result_.header);
  }

  void record_started(const RecordFacts& record) override {
    result_.records.push_back(record);
    if (watcher_) watcher_->record_started(result_.records.back());
  }

  // Goes into the last record gathered, so record_started must have come first: back() of an empty
  // vector is undefined. The watcher gets the gathered record, whose list already ends with this
  // chunk.
  void chunk_started(const RecordFacts&, const ChunkFacts& chunk) override {
    RecordFacts& record = result_.records.back();
    record.chunks.push_back(chunk);
    if (watcher_) watcher_->chunk_started(record, record.chunks.back());
  }

  // Overwrites the entry chunk_started appended, so that a chunk is listed once; one that never
  // gets this far keeps the facts it started with.
  void chunk_read(const RecordFacts&, const ChunkFacts& chunk) override {
    RecordFacts& record = result_.records.back();
    record.chunks.back() = chunk;
    if (watcher_) watcher_->chunk_read(record, record.chunks.back());
  }

  // The reader's record replaces the gathered one whole, its chunk list included.
  bool record_read(const RecordFacts& record, const pictures::Picture* picture) override {
    result_.records.back() = record;
    if (watcher_) watcher_->record_read(result_.records.back(), picture);
    return true;
  }

 private:
  InspectResult& result_;
  pictures::PictureSink* watcher_;
};

}  // namespace

InspectResult inspect_file(const std::string& path, pictures::PictureSink* watcher) {
  InspectResult result;
  Inspection inspection(result, watcher);
  pictures::ReadResult read = pictures::read_pictures(path, 1, &inspection);
  result.status = read.status;
  result.error = std::move(read.error);
  return result;
}

CheckResult check_file(const std::string& path, std::uint64_t passes) {
  CheckResult result;
  const base::SteadyNanoseconds start_ns = base::steady_now_ns();
  const pictures::ReadResult read = pictures::read_pictures(path, passes, nullptr);
  const base::SteadyNanoseconds end_ns = base::steady_now_ns();
  result.status = read.status;
  result.error = read.error;
  // The difference is taken before the conversion to double: 1,500,000,000 ns gives 1.5.
  result.seconds = static_cast<double>(end_ns - start_ns) / static_cast<double>(base::NANOSECONDS_PER_SECOND);
  result.records_decoded = read.records_decoded;
  result.chunks_decoded = read.chunks_decoded;
  result.frames = read.pass_frames;
  result.pass_ms = read.pass_ms;
  return result;
}

}  // namespace exporter
