#include "export/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace exporter {

int create_temporary_beside(const std::string& path, std::string& temporary) {
  const std::filesystem::path target(path);
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  const std::string stem = (target.parent_path() / name).string();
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
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

}  // namespace exporter
