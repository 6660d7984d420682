/*
 * Takes names and extensions from the path's text alone; the file need not exist.
 */
#include "base/file_name.h"

#include <cctype>
#include <filesystem>

namespace base {

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

std::string extension_of(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Without the unsigned cast, a negative char would be undefined behaviour in tolower.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

}  // namespace base
