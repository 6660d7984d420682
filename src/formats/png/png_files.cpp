#include "formats/png/png_files.h"

#include <algorithm>
#include <cstring>

namespace formats {

PngFiles::PngFiles() : worker_([this] { work(); }) {}

PngFiles::~PngFiles() { finish(); }

bool PngFiles::add(const std::string& path, const base::Picture& picture) {
  std::unique_ptr<Job> job;
  {
    std::lock_guard lock(mutex_);
    if (failure_) return false;
    if (!spare_.empty()) {
      job = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!job) job = std::make_unique<Job>();
  job->number = taken_++;
  job->path = path;
  job->width = picture.width;
  job->height = picture.height;
  job->indices.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (std::size_t row = 0; row < picture.height; ++row) {
    std::memcpy(job->indices.data() + row * picture.width, picture.indices + row * picture.stride,
                picture.width);
  }
  std::copy(picture.palette, picture.palette + job->palette.size(), job->palette.begin());

  std::unique_ptr<Job> own;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(job));
    // A picture already waits besides this one: the worker is behind, so
    // this thread takes the oldest rather than let pictures pile up.
    if (waiting_.size() > 1) {
      own = std::move(waiting_.front());
      waiting_.pop_front();
    }
  }
  job_waiting_.notify_one();
  if (own) write(*own, caller_writer_);
  std::lock_guard lock(mutex_);
  if (own) spare_.push_back(std::move(own));
  return !failure_;
}

void PngFiles::finish() {
  {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    closing_ = true;
  }
  job_waiting_.notify_one();
  worker_.join();
}

std::uint32_t PngFiles::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

base::Status PngFiles::status() const {
  std::lock_guard lock(mutex_);
  if (failure_) return *failure_;
  return {};
}

void PngFiles::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_waiting_.wait(lock, [this] { return !waiting_.empty() || closing_; });
    if (waiting_.empty()) return;
    std::unique_ptr<Job> job = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    write(*job, worker_writer_);
    lock.lock();
    spare_.push_back(std::move(job));
  }
}

// Both threads take pictures in the order they came and wait here only for
// pictures before their own, which the other thread already holds: the
// oldest picture not yet committed can always go on.
void PngFiles::write(Job& job, PngWriter& writer) {
  bool skip;
  {
    std::lock_guard lock(mutex_);
    skip = failure_.has_value();
  }
  std::optional<base::OutputFile> file;
  std::optional<base::Error> error;
  if (!skip) {
    const base::Picture picture{job.indices.data(), job.width, job.height, job.width, job.palette.data()};
    const base::Result<std::span<const std::uint8_t>> bytes = writer.encode_indexed(picture);
    if (!bytes) {
      error = base::fail(job.path, bytes.error().what);
    } else if (base::Result<base::OutputFile> opened = base::OutputFile::create(job.path); !opened) {
      error = opened.error();
    } else {
      file.emplace(std::move(opened).value());
      if (base::Status written = file->write(bytes->data(), bytes->size()); !written) error = written.error();
    }
  }
  std::unique_lock lock(mutex_);
  committed_.wait(lock, [&] { return next_to_commit_ == job.number; });
  // After a picture before this one failed, this one is left out with it:
  // its output, not committed, is removed as it goes.
  if (!skip && !error && !failure_) {
    if (base::Status committed = file->commit(); committed) {
      ++written_;
    } else {
      error = committed.error();
    }
  }
  if (error && !failure_) failure_ = error;
  file.reset();
  ++next_to_commit_;
  lock.unlock();
  committed_.notify_all();
}

}  // namespace formats
