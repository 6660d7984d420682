// Pictures as indexed-colour PNG files.
#pragma once

#include <string>

#include "pictures/pictures.h"

namespace flitool {

// Writes `picture`, width x height, as an 8-bit indexed-colour PNG whose
// palette is the picture's 256 colours. The pixel values are the picture's
// indices unchanged. Returns an empty string on success, otherwise why the
// file could not be written.
std::string write_indexed_png(const std::string& path, const pictures::Picture& picture);

}  // namespace flitool
