// Outputs that are never seen half-written, checked before any work is done.
//
// A regular file (or a name where none is yet) is written under a hidden
// temporary name beside it and renamed once complete: a failed or
// interrupted run leaves what was there before. A symlink is followed, so
// that the file it points to is replaced and the link stays. A file that is
// replaced keeps its permission bits. A character device, FIFO or socket
// (/dev/null, a pipe, "-" for standard output) cannot be renamed over: it is
// written into directly, and cannot seek.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace base {

// Where an output goes, found by check_output. Holds the descriptor of a
// stream it opened to check it.
class OutputTarget {
 public:
  OutputTarget() = default;
  OutputTarget(OutputTarget&& other) noexcept;
  OutputTarget& operator=(OutputTarget&& other) noexcept;
  ~OutputTarget();

  const std::string& name() const { return name_; }  // as given; "-" for standard output
  const std::string& path() const { return path_; }  // where it is written, links followed
  bool streams() const { return stream_fd_ >= 0; }   // written into directly; cannot seek

 private:
  friend Result<OutputTarget> check_output(const std::string& name);
  friend Status check_not_an_input(const OutputTarget& target, const std::vector<std::string>& inputs);
  friend class OutputFile;

  std::string name_;
  std::string path_;
  int stream_fd_ = -1;
  bool owns_stream_ = false;              // standard output is not ours to close
  bool exists_ = false;                   // a regular file is there now
  mode_t permissions_ = 0;                // its permission bits
  std::uint64_t device_ = 0, inode_ = 0;  // of the file there now, when there is one
};

// Checks where `name` would be written, before any work: "-" is standard
// output, refused when it is a terminal; a symlink is followed; a character
// device, FIFO or socket is opened for writing (a terminal is refused); a
// directory is refused; a regular file, or a name where nothing is yet, needs
// a folder that exists and can be written into. Another user's link or FIFO
// in a folder everyone may write into is refused (check_entry_at_output).
Result<OutputTarget> check_output(const std::string& name);

// Refuses an output that is the same file as any of `inputs` (by device and
// inode, links followed), before anything is read.
Status check_not_an_input(const OutputTarget& target, const std::vector<std::string>& inputs);

// Checks a folder that pictures are to be written into: it is made when
// missing, so an existing one must be a folder that can be written into, and
// a missing one must have a nearest existing parent that is.
Status check_output_folder(const std::string& folder);

// One output being written.
class OutputFile {
 public:
  // Opens the output `target` leads to: a temporary file beside a regular
  // one, or the stream itself.
  static Result<OutputFile> create(OutputTarget target);
  // check_output and create.
  static Result<OutputFile> create(const std::string& name);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();  // removes the temporary file of an output not committed

  int descriptor() const { return fd_; }
  bool streams() const { return target_.streams(); }
  const std::string& name() const { return target_.name(); }

  // Writes all of `bytes`.
  Status write(const void* bytes, std::size_t count);

  // Closes the output and, for a regular file, gives it its name.
  Status commit();

 private:
  OutputFile() = default;
  void discard();

  OutputTarget target_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;  // in the list of temporary files a signal removes
};

// Writes `count` bytes to the output `name` as one OutputFile.
Status write_whole_file(const std::string& name, const void* bytes, std::size_t count);

// Makes a new, hidden file beside `path`, named after it (cut so that the
// name fits the folder's limit), with the mode any new file gets. Returns its
// descriptor open for writing and leaves its name in `temporary`; -1 with
// errno set when it cannot be made. Threads may call it at once. The file is
// listed for remove_temporary_files_now() until forget_temporary_file().
int create_temporary_beside(const std::string& path, std::string& temporary, int& slot);
void forget_temporary_file(int slot);

// Removes every temporary file this process has open. Async-signal-safe:
// for handlers of the signals that end a run.
void remove_temporary_files_now();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the
// temporary files, then end the process by the same signal.
void remove_temporary_files_on_signals();

}  // namespace base
