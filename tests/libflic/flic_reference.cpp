// flitool's own reading of files (the picture interface: the player's loop
// for FLI, the FLC decoder for FLC), listed in the lines that
// outside/flic_check.c gives for the C library's, so that the two can be
// compared whole: the facts, each frame of the first pass but the ring
// picture (its pixels' and palette's hashes, its delay as the exports carry
// it), and how the pass ended, with a fault's words.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "export/frame_durations.h"
#include "pictures/pictures.h"

namespace {

std::uint64_t fnv(std::uint64_t hash, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

constexpr std::uint64_t FNV_START = 0xcbf29ce484222325ULL;

class Listing final : public pictures::PictureSink {
 public:
  void header(const pictures::HeaderFacts& header) override {
    header_ = header;
    const bool fli = header.variant == pictures::Variant::Fli;
    const base::PixelAspect aspect = pictures::pixel_aspect(header);
    std::printf("info %u %u %u %x %u %d:%d\n", fli ? 320u : header.width, fli ? 200u : header.height,
                static_cast<unsigned>(header.frames), static_cast<unsigned>(header.magic),
                static_cast<unsigned>(header.delay_ms), aspect.across, aspect.down);
  }

  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (!picture || !record.number) return true;
    // The ring picture is no frame of the C library's passes.
    if (*record.number == header_.frames) return true;
    std::uint64_t pixels = FNV_START;
    for (std::uint32_t y = 0; y < picture->height; ++y) pixels = fnv(pixels, picture->row(y), picture->width);
    std::uint8_t rgb[768];
    for (std::size_t i = 0; i < 256; ++i) {
      rgb[3 * i] = static_cast<std::uint8_t>(picture->palette[i] >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(picture->palette[i] >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(picture->palette[i]);
    }
    const std::int64_t delay = durations_.next_ms(pictures::frame_delay(header_, record));
    std::printf("frame %u %016" PRIx64 " %016" PRIx64 " %lld\n", static_cast<unsigned>(frames_++), pixels,
                fnv(FNV_START, rgb, sizeof rgb), static_cast<long long>(delay));
    return true;
  }

 private:
  pictures::HeaderFacts header_;
  exporter::FrameDurations durations_;
  std::uint32_t frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("file %s\n", argv[i]);
    Listing listing;
    const pictures::ReadResult read = pictures::read_pictures(argv[i], 1, &listing);
    if (read.status == pictures::STATUS_FAULT) {
      std::printf("fault %s\n", read.error->what.c_str());
    } else if (read.status == pictures::STATUS_UNREADABLE) {
      std::printf("io\n");
    } else {
      std::printf("end\n");
    }
  }
  return 0;
}
