// flitool's commands that write no export (exports.h has those), as the
// command line runs them: each calls its job in the library and reports the
// outcome, returning the exit status.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace flitool {

int run_info(const std::vector<std::string>& paths, bool json);
int run_check(const std::vector<std::string>& paths, const CheckOptions& options);
int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options);

}  // namespace flitool
