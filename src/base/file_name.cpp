#include "base/file_name.h"

#include <filesystem>

namespace base {

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace base
