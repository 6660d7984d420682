// Pictures as indexed-colour PNG files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pictures/pictures.h"

namespace flitool {

// Memory kept from one picture to the next (png_writer.cpp).
struct PngBlocks;

// Writes pictures as 8-bit indexed-colour PNG files, one after another. The
// memory libpng and zlib ask for is kept from one picture to the next: a new
// compressor state for every picture costs more than compressing a small
// picture does. One writer is used by one thread at a time.
class PngWriter {
 public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Writes the PNG of `picture` to a new, hidden file beside `path`, whose
  // name is left in `temporary`: width x height, 8-bit indexed colour, the
  // picture's 256 colours as its palette and its indices unchanged as the
  // pixel values. Returns an empty string on success, otherwise why the file
  // could not be written (the system's reason where it gives one), with
  // nothing left behind. The caller renames it once earlier pictures stand.
  std::string write_temporary(const std::string& path, const pictures::Picture& picture,
                              std::string& temporary);

 private:
  // The PNG of `picture`, valid until the next call; empty, with `error`
  // set, when it cannot be made.
  const std::vector<unsigned char>& encode(const pictures::Picture& picture, std::string& error);

  std::unique_ptr<PngBlocks> blocks_;
  std::vector<unsigned char> bytes_;
};

}  // namespace flitool
