/*
 * Keeps a job from overwriting or deleting the files it is about to read. Files are compared by
 * what stat finds, not by name, so another path or a link to an input is still recognised. The
 * frames folder is handled in stages, listing, refusing, checking and only then deleting, so that
 * a refusal leaves it untouched.
 */
#include "export/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace exporter {
namespace {

// An inode number is unique only within its device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` is one the frames job writes: frame_, digits, .png.
bool is_frame_picture(const std::string& name) {
  constexpr std::string_view PREFIX = "frame_", SUFFIX = ".png";
  // At least one digit is required, since all_of is true of an empty range: frame_.png has 10
  // characters, as many as prefix and suffix together, and fails; frame_7.png has 11 and goes on
  // to the digit test.
  if (name.size() <= PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) {
    return false;
  }
  const auto digits =
      std::string_view(name).substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

base::Status check_output_is_not_an_input(const std::string& out, const std::vector<std::string>& inputs) {
  struct stat output {};
  // Any failure of stat passes here, not only a missing name.
  if (::stat(out.c_str(), &output) != 0 || !S_ISREG(output.st_mode)) return {};
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && same_file(in, output)) {
      return base::fail(out, "is also an input; name another output");
    }
  }
  return {};
}

base::Status ready_frames_folder(const std::string& folder, const std::vector<std::string>& inputs,
                                 bool replace) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  std::vector<std::filesystem::path> pictures;
  std::error_code error;
  // With an error code the iterator does not throw: a failure to open or to advance ends the loop
  // and is reported after it. Names are collected first, so nothing is deleted while the folder is
  // being walked.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // A folder of such a name is no picture, and is left for the job to refuse.
    std::error_code kind;
    if (is_frame_picture(it->path().filename().string()) && !it->is_directory(kind)) {
      pictures.push_back(it->path());
    }
  }
  if (error) return base::fail(folder, error.message());
  if (pictures.empty()) return {};
  if (!replace) return base::fail(folder, "holds pictures frame_*.png already; give --force to replace them");
  // Every picture is checked before the first is removed.
  for (const std::filesystem::path& picture : pictures) {
    if (base::Status distinct = check_output_is_not_an_input(picture.string(), inputs); !distinct) {
      return distinct;
    }
  }
  for (const std::filesystem::path& picture : pictures) {
    // A picture already gone is as good as removed. Any other failure stops here, with the earlier
    // pictures already deleted.
    if (::unlink(picture.c_str()) != 0 && errno != ENOENT) {
      return base::fail(picture.string(), std::strerror(errno));
    }
  }
  return {};
}

}  // namespace exporter
