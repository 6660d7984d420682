// flitool's commands as the command line runs them: each calls its job in
// the library and reports the outcome, returning the exit status.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace flitool {

int run_info(const std::vector<std::string>& paths, bool json);
int run_check(const std::vector<std::string>& paths, const CheckOptions& options);
int run_frames(const std::string& path, const std::string& directory, bool force);
int run_gif(const std::string& path, const std::string& out, const exporter::GifRequest& request);
int run_make(const std::vector<std::string>& operands, const fli::encode::MakeOptions& options);

// Each in its own file, over the whole request.
int run_thumbnail(const Request& request);
int run_webp(const Request& request);
int run_video(const Request& request);
int run_sheet(const Request& request);

}  // namespace flitool
