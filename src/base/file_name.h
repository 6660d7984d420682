// The name a title or a status line shows for a file.
#pragma once

#include <string>

namespace base {

// The last part of `path`, the file's name; the path itself when it ends in
// no name.
std::string file_name_of(const std::string& path);

// The extension of `path`'s name with its dot, in lower case: ".png" for
// "A.PNG"; "" when the name has none.
std::string extension_of(const std::string& path);

}  // namespace base
