/*
 * Packs bytes into a zlib stream and restores them; the original length is not kept with them, so
 * the caller must size `out` by it.
 */
#include "export/packed.h"

#include <zlib.h>

namespace exporter {

base::Result<std::vector<std::uint8_t>> pack(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(bytes.size())));
  uLongf length = static_cast<uLongf>(out.size());
  if (compress2(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED) != Z_OK)
    return base::fail("out of memory");
  out.resize(length);
  out.shrink_to_fit();
  return out;
}

base::Status unpack(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out) {
  uLongf length = static_cast<uLongf>(out.size());
  // A stream that ends before `out` is full still gives Z_OK, so the length is compared too.
  if (uncompress(out.data(), &length, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      length != out.size())
    return base::fail("a frame held in memory could not be read back");
  return {};
}

}  // namespace exporter
