// flitool's help texts: the whole program's and each command's, as printed
// by --help.
#pragma once

namespace flitool {

extern const char* const MAIN_HELP;
extern const char* const INFO_HELP;
extern const char* const CHECK_HELP;
extern const char* const GIF_HELP;
extern const char* const FRAMES_HELP;
extern const char* const PLAY_HELP;
extern const char* const MAKE_HELP;
extern const char* const THUMBNAIL_HELP;
extern const char* const WEBP_HELP;
extern const char* const APNG_HELP;
extern const char* const VIDEO_HELP;
extern const char* const SHEET_HELP;

}  // namespace flitool
