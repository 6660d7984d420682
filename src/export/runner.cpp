#include "export/runner.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "base/input_file.h"

namespace exporter {
namespace {

bool stat_output(const base::OutputTarget& target, struct stat& info) {
  if (target.name() == "-") return ::fstat(STDOUT_FILENO, &info) == 0;
  // By the name as given, links followed by the system: those of /proc
  // (/dev/stdout) have no name to follow.
  return ::stat(target.name().c_str(), &info) == 0;
}

bool is_standard_output(const struct stat& info) {
  struct stat standard {};
  return ::fstat(STDOUT_FILENO, &standard) == 0 && standard.st_dev == info.st_dev &&
         standard.st_ino == info.st_ino;
}

// Whether two outputs are one file: the same file, pipe or standard output
// by any name or link, or one name where nothing is yet. Devices such as
// /dev/null take any number of writers.
bool same_output(const base::OutputTarget& a, const base::OutputTarget& b) {
  struct stat first {};
  struct stat second {};
  const bool first_there = stat_output(a, first);
  const bool second_there = stat_output(b, second);
  if (first_there != second_there) return false;
  if (first_there) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino &&
           (!S_ISCHR(first.st_mode) || is_standard_output(first));
  }
  // Made absolute first: a relative name whose first part is not there yet
  // would come back as it is.
  const auto resolved = [](const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? std::filesystem::path(path) : std::filesystem::weakly_canonical(absolute, error);
  };
  return resolved(a.path()) == resolved(b.path());
}

// Hands the reading's events to the exporter: the file's facts once the
// header is read, then each frame with its exact time.
class Run final : public pictures::PictureSink {
 public:
  Run(Exporter& exporter, const ExportJob& job, Outputs outputs)
      : exporter_(exporter), job_(job), outputs_(outputs) {}

  void header(const pictures::HeaderFacts& header) override {
    header_ = header;
    total_ = exporter_.takes_every_record() ? header.record_count : header.frames;
    if (job_.range) {
      const FrameRange& range = *job_.range;
      first_ = range.first.value_or(0);
      last_ = range.last.value_or(header.frames == 0 ? 0 : header.frames - 1u);
      // As asked: A-B, A-, -B or N.
      const auto number = [](const std::optional<std::uint32_t>& n) { return n ? std::to_string(*n) : ""; };
      const std::string asked = range.first && range.first == range.last
                                    ? "frame " + number(range.first)
                                    : "frames " + number(range.first) + "-" + number(range.last);
      if (first_ > last_ && header.frames != 0 && first_ < header.frames) {
        refused_ = base::Error{job_.input, asked + " hold no frame", base::ErrorKind::Usage};
        return;
      }
      if (header.frames == 0 || first_ >= header.frames || last_ >= header.frames) {
        const std::string has =
            header.frames == 0 ? "has no frame" : "has frames 0-" + std::to_string(header.frames - 1);
        refused_ = base::Error{job_.input, has + ", not " + asked, base::ErrorKind::Usage};
        return;
      }
      total_ = last_ - first_ + 1 +
               (exporter_.takes_every_record() && reaches_end() ? header.record_count - header.frames : 0);
    }
    const pictures::ShownSize size = pictures::shown_size(header);
    const FileFacts facts{.input = job_.input,
                          .header = header,
                          .frames = job_.range ? last_ - first_ + 1 : header.frames,
                          .width = size.width,
                          .height = size.height,
                          .pixel = pictures::pixel_aspect(header)};
    take(exporter_.begin(facts, outputs_));
  }

  // A beginning that refused or stopped leaves every record unread.
  bool wants_records() const override { return !failure_ && !stopped_ && !refused_; }

  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (failure_ || stopped_ || refused_) return false;
    if (!picture || !record.number) return ++skipped_ < exporter_.most_skipped_records();
    const std::uint32_t number = *record.number;
    const bool before_ring = number < header_.frames;
    // A ring record with no frame before it is no picture of the animation.
    if (!before_ring && (!exporter_.takes_every_record() || frames_before_ring_ == 0)) return false;
    frames_before_ring_ += before_ring ? 1 : 0;
    const pictures::FrameDelay delay = pictures::frame_delay(header_, record, job_.fps);
    if (job_.range) {
      if (before_ring && number < first_) {
        skipped_delays_.push_back(delay);
        return true;
      }
      if (!before_ring && !reaches_end()) return false;
    }
    const FrameTime time{.number = number,
                         .duration = delay,
                         .skipped = given_ == 0 ? std::span<const pictures::FrameDelay>(skipped_delays_)
                                                : std::span<const pictures::FrameDelay>(),
                         .record = &record};
    ++given_;
    take(exporter_.frame(*picture, time));
    tell_progress();
    // Nothing after the range is read.
    if (job_.range && before_ring && number == last_ && !(exporter_.takes_every_record() && reaches_end())) {
      stopped_ = true;
    }
    return !failure_ && !stopped_;
  }

  // Each frame done since the last report, one at a time.
  void tell_progress() {
    if (!job_.progress) return;
    for (const std::uint32_t done = exporter_.frames_done(); told_ < done;) job_.progress(++told_, total_);
  }

  const std::optional<base::Error>& failure() const { return failure_; }
  bool stopped() const { return stopped_; }
  std::uint32_t frames_given() const { return given_; }
  const std::optional<base::Error>& refused() const { return refused_; }

 private:
  // Whether the range asked ends at the file's last frame.
  bool reaches_end() const { return last_ + 1u == header_.frames; }

  void take(const base::Result<Reading>& step) {
    if (!step) {
      failure_ = step.error();
    } else if (*step == Reading::Stop) {
      stopped_ = true;
    }
  }

  Exporter& exporter_;
  const ExportJob& job_;
  Outputs outputs_;
  pictures::HeaderFacts header_;
  std::optional<base::Error> failure_;
  bool stopped_ = false;
  std::uint32_t skipped_ = 0;
  std::uint32_t frames_before_ring_ = 0;
  std::uint32_t told_ = 0;
  std::uint32_t total_ = 0;             // frames expected, for progress
  std::uint32_t first_ = 0, last_ = 0;  // the range asked, once the header is read
  std::optional<base::Error> refused_;
  std::vector<pictures::FrameDelay> skipped_delays_;  // of the frames before the range
  std::uint32_t given_ = 0;
};

}  // namespace

bool is_standard_output(const std::string& name) {
  struct stat info {};
  return name == "-" || (::stat(name.c_str(), &info) == 0 && is_standard_output(info));
}

base::Result<ExportResult> run_export(Exporter& exporter, const ExportJob& job) {
  // Every output first, before anything is read.
  std::vector<base::OutputTarget> targets;
  std::vector<std::string> paths;
  for (const std::string& name : job.outputs) {
    base::Result<base::OutputTarget> target = base::check_output(name);
    if (!target) return target.error();
    if (base::Status apart = base::check_not_an_input(*target, {job.input}); !apart) return apart.error();
    for (const base::OutputTarget& earlier : targets) {
      if (same_output(earlier, *target)) {
        return base::fail(name,
                          "is also the output " + earlier.name() + "; give each output a name of its own");
      }
    }
    paths.push_back(target->path());
    targets.push_back(std::move(target).value());
  }
  if (base::Status ready = exporter.prepare(job.input); !ready) return ready.error();

  // The input is opened once, here: a pipe or FIFO is read as it comes.
  const int fd = job.hooks.open_input ? job.hooks.open_input(job.input) : base::open_input(job.input);
  if (fd < 0) return base::unreadable(job.input, base::system_reason(errno));
  std::vector<base::OutputFile> files;
  for (base::OutputTarget& target : targets) {
    base::Result<base::OutputFile> file = base::OutputFile::create(std::move(target));
    if (!file) {
      ::close(fd);
      return file.error();
    }
    files.push_back(std::move(file).value());
  }

  // Whatever writes into the files ends before they are closed.
  struct Release {
    Exporter& exporter;
    ~Release() { exporter.release_outputs(); }
  } release{exporter};
  Run run(exporter, job, files);
  ExportResult result;
  pictures::ReadResult read = pictures::read_pictures_from(fd, job.input, 1, &run);
  result.status = read.status;
  result.error = std::move(read.error);
  if (run.failure()) return *run.failure();
  if (run.refused()) return *run.refused();
  if (result.status != pictures::STATUS_READ &&
      !(exporter.keeps_after_fault() && exporter.frames_done() > 0)) {
    result.frames = exporter.frames_done();
    return result;
  }
  if (result.status == pictures::STATUS_READ && !run.stopped() && run.frames_given() == 0) {
    result.status = pictures::STATUS_FAULT;
    result.error = base::fault(job.input, "the file holds no frame");
    return result;
  }
  if (base::Status ended = exporter.end(files); !ended) return ended.error();
  run.tell_progress();
  result.frames = exporter.frames_done();
  if (base::Status committed = commit_together(files, paths, job.hooks); !committed) return committed.error();
  result.committed = true;
  return result;
}

base::Status commit_together(Outputs outputs, const std::vector<std::string>& paths, const RunHooks& hooks) {
  // The lock is the folder's own, so that nothing is left behind; it is let
  // go when the descriptor is closed.
  int lock = -1;
  for (std::size_t i = 0; outputs.size() > 1 && lock < 0 && i < outputs.size(); ++i) {
    if (outputs[i].streams()) continue;
    const std::string folder = std::filesystem::path(paths[i]).parent_path().string();
    lock = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) return base::fail(folder, base::system_reason(errno));
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (hooks.waiting_for_lock) hooks.waiting_for_lock();
      while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  base::Status status;
  for (std::size_t i = 0; i < outputs.size() && status; ++i) {
    if (i > 0 && hooks.between_commits) hooks.between_commits();
    status = outputs[i].commit();
  }
  if (lock >= 0) ::close(lock);
  return status;
}

}  // namespace exporter
