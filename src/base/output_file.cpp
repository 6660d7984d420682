#include "base/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/input_file.h"
#include "base/shared_folder.h"
#include "base/signals.h"

namespace base {

std::string system_reason(int error_number) { return std::strerror(error_number); }

namespace {

constexpr std::size_t NAME_LIMIT = NAME_MAX;

std::string parent_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// `path` with every symlink along it followed, as far as they lead: the
// file a write replaces. A link to a missing file leads to that name.
std::string follow_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) return current;
    current = target.is_absolute() ? target.string()
                                   : (std::filesystem::path(parent_of(current)) / target).string();
  }
  return current;
}

Status writable_folder(const std::string& name, const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(name, system_reason(errno));
  if (!S_ISDIR(info.st_mode)) return fail(name, system_reason(ENOTDIR));
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail(name, system_reason(errno));
  return {};
}

}  // namespace

OutputTarget::OutputTarget(OutputTarget&& other) noexcept { *this = std::move(other); }

OutputTarget& OutputTarget::operator=(OutputTarget&& other) noexcept {
  if (this != &other) {
    if (owns_stream_ && stream_fd_ >= 0) ::close(stream_fd_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
    stream_fd_ = other.stream_fd_;
    owns_stream_ = other.owns_stream_;
    exists_ = other.exists_;
    permissions_ = other.permissions_;
    device_ = other.device_;
    inode_ = other.inode_;
    other.stream_fd_ = -1;
    other.owns_stream_ = false;
  }
  return *this;
}

OutputTarget::~OutputTarget() {
  if (owns_stream_ && stream_fd_ >= 0) ::close(stream_fd_);
}

Result<OutputTarget> check_output(const std::string& name) {
  OutputTarget target;
  target.name_ = name;
  if (name == "-") {
    if (::isatty(STDOUT_FILENO)) return fail("standard output is a terminal; name a file or redirect it");
    target.path_ = name;
    target.stream_fd_ = STDOUT_FILENO;
    return target;
  }
  if (name.empty()) return fail(name, system_reason(ENOENT));
  if (Status entry = check_entry_at_output(name); !entry) return entry.error();
  target.path_ = follow_links(name);
  struct stat info {};
  // The name itself is judged and opened, links followed by the system: the
  // links of /proc (/dev/stdout) read as "pipe:[...]", no name to follow.
  if (::stat(name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return fail(name, system_reason(EISDIR));
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
      const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return fail(name, system_reason(errno));
      if (::isatty(fd)) {
        ::close(fd);
        return fail(name, "is a terminal; name a file or redirect standard output");
      }
      target.stream_fd_ = fd;
      target.owns_stream_ = true;
      return target;
    }
    if (!S_ISREG(info.st_mode)) return fail(name, "is not a regular file");
    target.exists_ = true;
    target.permissions_ = info.st_mode & 07777;
    target.device_ = info.st_dev;
    target.inode_ = info.st_ino;
  } else if (errno != ENOENT) {
    return fail(name, system_reason(errno));
  } else if (!name.empty() && name.back() == '/') {
    // A name that ends in a slash names a folder, and there is none.
    return fail(name, system_reason(ENOENT));
  }
  if (Status folder = writable_folder(name, parent_of(target.path_)); !folder) return folder.error();
  return target;
}

Status check_not_an_input(const OutputTarget& target, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (target.exists_) {
    out.st_dev = static_cast<dev_t>(target.device_);
    out.st_ino = static_cast<ino_t>(target.inode_);
  } else if (target.stream_fd_ < 0 || ::fstat(target.stream_fd_, &out) != 0) {
    return {};
  }
  for (const std::string& input : inputs) {
    struct stat in {};
    const int found = is_standard_input(input) ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
    if (found == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino &&
        (S_ISREG(in.st_mode) || target.exists_)) {
      return fail(target.name(), "is also an input; name another output");
    }
  }
  return {};
}

Status check_output_folder(const std::string& folder) {
  std::filesystem::path path(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return fail(folder, system_reason(ENOTDIR));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail(folder, system_reason(errno));
    return {};
  }
  if (errno != ENOENT) return fail(folder, system_reason(errno));
  // Made when missing: the nearest part of it that exists must be a folder
  // that can be written into.
  std::filesystem::path existing = std::filesystem::path(folder).lexically_normal();
  while (true) {
    if (existing.has_relative_path() && !existing.has_filename()) existing = existing.parent_path();
    existing = existing.parent_path();
    const std::string part = existing.empty() ? "." : existing.string();
    if (::stat(part.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(folder, system_reason(ENOTDIR));
      if (::access(part.c_str(), W_OK | X_OK) != 0) return fail(folder, system_reason(errno));
      return {};
    }
    if (errno != ENOENT) return fail(folder, system_reason(errno));
    if (existing.empty()) return fail(folder, system_reason(ENOENT));
  }
}

Result<int> create_temporary_beside(const std::string& path, std::string& temporary, int& entry) {
  const std::filesystem::path target(path);
  std::string name = ".";
  name += target.filename().string();
  // The name, a dot and six letters must fit the folder's limit on names.
  constexpr std::size_t SUFFIX = 7;
  if (name.size() + SUFFIX > NAME_LIMIT) name.resize(NAME_LIMIT - SUFFIX);
  name += '.';
  const std::string stem = (std::filesystem::path(parent_of(path)) / name).string();
  // Opened with the mode any new file gets, which the system narrows by the
  // umask itself: the umask is never read by changing it, a change that
  // another thread making a file at the same moment would see.
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    temporary = stem;
    std::uint64_t bits = random();
    for (int letter = 0; letter < 6; ++letter, bits /= sizeof LETTERS - 1) {
      temporary += LETTERS[bits % (sizeof LETTERS - 1)];
    }
    // Listed before it is made, so that a signal that comes between the two
    // still finds it; removing a name not yet made does no harm. A file that
    // could not be removed on a signal is not made.
    Result<int> listed = remove_on_signal(temporary);
    if (!listed) return fail(path, listed.error().what);
    entry = *listed;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int reason = errno;
    forget_on_signal(entry);
    entry = -1;
    if (reason != EEXIST) return fail(path, system_reason(reason));
  }
  return fail(path, system_reason(EEXIST));
}

Result<OutputFile> OutputFile::create(OutputTarget target) {
  OutputFile file;
  file.target_ = std::move(target);
  if (file.target_.streams()) {
    file.fd_ = file.target_.stream_fd_;
    return file;
  }
  Result<int> fd = create_temporary_beside(file.target_.path(), file.temporary_, file.entry_);
  if (!fd) return fail(file.target_.name(), fd.error().what);
  file.fd_ = *fd;
  return file;
}

Result<OutputFile> OutputFile::create(const std::string& name) {
  Result<OutputTarget> target = check_output(name);
  if (!target) return target.error();
  return create(std::move(target).value());
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    fd_ = other.fd_;
    entry_ = other.entry_;
    other.fd_ = -1;
    other.entry_ = -1;
    other.temporary_.clear();
  }
  return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (!temporary_.empty()) {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
    forget_on_signal(entry_);
    temporary_.clear();
  }
  // A stream's descriptor is the target's, closed with it.
  fd_ = -1;
  entry_ = -1;
}

Status OutputFile::write(const void* bytes, std::size_t count) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(fd_, next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(name(), system_reason(errno));
    }
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return {};
}

Status OutputFile::commit() {
  if (target_.streams()) {
    fd_ = -1;
    // Standard output stays open for what the program writes after.
    if (target_.owns_stream_ && ::close(target_.stream_fd_) != 0) {
      target_.stream_fd_ = -1;
      return fail(name(), system_reason(errno));
    }
    target_.stream_fd_ = -1;
    return {};
  }
  if (target_.exists_ && ::fchmod(fd_, target_.permissions_) != 0) {
    const int reason = errno;
    discard();
    return fail(name(), system_reason(reason));
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.path().c_str()) != 0) {
    const int reason = errno;
    discard();
    return fail(name(), system_reason(reason));
  }
  forget_on_signal(entry_);
  entry_ = -1;
  temporary_.clear();
  return {};
}

Status write_whole_file(const std::string& name, const void* bytes, std::size_t count) {
  Result<OutputFile> file = OutputFile::create(name);
  if (!file) return file.error();
  if (Status written = file->write(bytes, count); !written) return written;
  return file->commit();
}

}  // namespace base
