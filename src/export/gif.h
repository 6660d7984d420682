// The gif exporter: every frame of a file's first pass as one animated GIF.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "export/exporter.h"
#include "export/frame_durations.h"
#include "export/upscale.h"
#include "formats/gif/gif_writer.h"

namespace exporter {

struct GifRequest {
  std::uint32_t scale = 1;
  std::optional<std::uint8_t> transparent;
  bool once = false;
};

// Writes into one output, the GIF, as frames come; the GIF loops by itself,
// so the ring record is left out. Delays are rounded to 1/100 s
// (GifDelays); delays_raised() tells of a file faster than a GIF shows
// everywhere.
class GifExporter final : public Exporter {
 public:
  explicit GifExporter(const GifRequest& request) : request_(request) {}
  ~GifExporter() override;

  base::Result<Reading> begin(const FileFacts& facts, Outputs outputs) override;
  base::Result<Reading> frame(const base::Picture& picture, const FrameTime& time) override;
  base::Status end(Outputs outputs) override;
  std::uint32_t frames_done() const override { return frames_; }
  void release_outputs() override { writer_.reset(); }

  bool delays_raised() const { return delays_.raised(); }

 private:
  // The user's line: the output named once, with the reason.
  base::Error failed(const base::Error& error) const;

  GifRequest request_;
  std::string out_;
  GifDelays delays_;
  std::uint32_t frames_ = 0;
  Upscaler upscale_;
  std::unique_ptr<formats::GifWriter> writer_;
};

}  // namespace exporter
