/*
 * Walks the chain of symlinks from an output's name, one link at a time, applying the ownership
 * rule to each link and to a FIFO at the end. A failed lookup ends the walk without an error.
 */
#include "base/shared_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace base {

bool may_use_entry(const FolderEntry& entry) {
  // Both bits are needed: mode 1777 is shared, while 0777 or 1755 is not.
  const bool shared = (entry.folder_mode & S_ISVTX) != 0 && (entry.folder_mode & S_IWOTH) != 0;
  return !shared || entry.entry_owner == entry.user || entry.entry_owner == entry.folder_owner;
}

Status check_entry_at_output(const std::string& name) {
  // As many links as the system follows before it gives up.
  constexpr int MOST_LINKS = 40;
  std::filesystem::path current(name);
  for (int hops = 0; hops < MOST_LINKS; ++hops) {
    struct stat entry {};
    // Looks at the link itself, not its target, so that its own owner is judged.
    if (::lstat(current.c_str(), &entry) != 0) return {};
    const bool link = S_ISLNK(entry.st_mode);
    if (!link && !S_ISFIFO(entry.st_mode)) return {};
    const std::filesystem::path folder = current.has_parent_path() ? current.parent_path() : ".";
    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0) return {};
    if (!may_use_entry({folder_info.st_mode, folder_info.st_uid, entry.st_uid, ::geteuid()})) {
      return fail(name,
                  link ? "is another user's link in a folder everyone may write into; name another output"
                       : "is another user's FIFO in a folder everyone may write into; name another output");
    }
    if (!link) return {};
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) return {};
    // A relative target starts from the link's folder: /tmp/a pointing to b leads to /tmp/b.
    current = target.is_absolute() ? target : folder / target;
  }
  return {};
}

}  // namespace base
