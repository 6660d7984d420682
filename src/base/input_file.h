// Where every command reads its input from: a file by its name, or standard
// input when the name is "-", as an output named "-" is standard output.
#pragma once

#include <string>

namespace base {

// Whether `path` names standard input.
inline bool is_standard_input(const std::string& path) { return path == "-"; }

// Opens `path` read-only, or a descriptor of its own on standard input for
// "-", so that closing it leaves standard input open. -1 with errno set when
// it cannot be opened.
int open_input(const std::string& path);

}  // namespace base
