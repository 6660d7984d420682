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

  // The PNG of `picture`, width x height, whose palette is the picture's 256
  // colours and whose pixel values are the picture's indices unchanged. Valid
  // until the next call; empty, with `error` set, when it cannot be made.
  const std::vector<unsigned char>& encode(const pictures::Picture& picture, std::string& error);

  // Writes the PNG of `picture` to a new, hidden file beside `path`, whose
  // name is left in `temporary`. Returns an empty string on success, otherwise
  // why the file could not be written (the system's reason where it gives
  // one), with nothing left behind.
  std::string write_temporary(const std::string& path, const pictures::Picture& picture,
                              std::string& temporary);

 private:
  std::unique_ptr<PngBlocks> blocks_;
  std::vector<unsigned char> bytes_;
};

// Writes `picture` as write_temporary does and renames it to `path` once it
// is complete, so that a picture that cannot be written whole leaves nothing
// under `path`. Returns an empty string on success, otherwise why not.
std::string write_indexed_png(PngWriter& writer, const std::string& path, const pictures::Picture& picture);

}  // namespace flitool
