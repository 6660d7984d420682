// Numbered pictures written as PNG files on two cores, the caller's and one
// worker's, while the caller goes on reading the next ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/output_file.h"
#include "base/picture.h"
#include "base/result.h"
#include "formats/png/png_writer.h"

namespace formats {

// Each picture is compressed into an output (base::OutputFile: a hidden
// temporary file) by whichever thread is free, and committed to its own name
// strictly in the order the pictures came in: when a picture cannot be
// written, it and every later one are left out (their temporary files
// removed), and the pictures before it all stand, exactly as if they had
// been written one by one. At most three pictures are held at once: one
// waiting, one on each thread.
class PngFiles {
 public:
  PngFiles();
  ~PngFiles();  // waits for the worker, as finish() does
  PngFiles(const PngFiles&) = delete;
  PngFiles& operator=(const PngFiles&) = delete;

  // Copies `picture` to be written under `path`. When the worker is behind,
  // the caller compresses the oldest waiting picture itself before it
  // returns. False once a picture could not be written: nothing more is
  // taken.
  bool add(const std::string& path, const base::Picture& picture);

  // Waits until every picture taken is written or left out.
  void finish();

  // Pictures under their own names so far, counted in order.
  std::uint32_t written() const;

  // Why the first picture that could not be written was not: the error
  // names its file. Ok while none failed.
  base::Status status() const;

 private:
  struct Job {
    std::uint32_t number = 0;
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;
    base::Palette palette{};
  };

  void work();
  void write(Job& job, PngWriter& writer);

  mutable std::mutex mutex_;
  std::condition_variable job_waiting_;
  std::condition_variable committed_;
  std::deque<std::unique_ptr<Job>> waiting_;
  std::vector<std::unique_ptr<Job>> spare_;  // done with, kept for their memory
  std::uint32_t taken_ = 0;
  std::uint32_t next_to_commit_ = 0;
  std::uint32_t written_ = 0;
  std::optional<base::Error> failure_;
  bool closing_ = false;
  PngWriter caller_writer_;
  PngWriter worker_writer_;
  std::thread worker_;
};

}  // namespace formats
