// The frames an export should hold, as the picture interface gives them: for
// the tests that read exported files back and compare.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture.h"
#include "pictures/pictures.h"

namespace fixture {

struct SourceFrame {
  base::PictureCopy picture;
  double start_ms = 0;  // exact
  double end_ms = 0;
};

// Every frame of the first pass but the ring record, with its exact times
// (a delay of 0 lasts 1/60 s), and the header.
class Collect final : public pictures::PictureSink {
 public:
  void header(const pictures::HeaderFacts& header) override { facts = header; }
  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (!picture || !record.number) return true;
    if (*record.number >= facts.frames) return false;
    const auto delay = pictures::frame_delay(facts, record);
    const double ms = delay.units == 0 ? 1000.0 / 60
                                       : 1000.0 * static_cast<double>(delay.units) /
                                             static_cast<double>(delay.units_per_second);
    const double start = frames.empty() ? 0 : frames.back().end_ms;
    frames.push_back({base::PictureCopy(*picture), start, start + ms});
    return true;
  }
  pictures::HeaderFacts facts;
  std::vector<SourceFrame> frames;
};

// A time in milliseconds, rounded to the nearest whole one.
inline std::int64_t rounded(double ms) { return static_cast<std::int64_t>(ms + 0.5); }

}  // namespace fixture
