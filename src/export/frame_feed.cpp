/*
 * Stands between the file reader and an export: read() hands this object to the reader, which
 * calls back with the header and then each record. The header has to come first, since both the
 * ring record test and the delays use it. A failure in begin() or take() is kept in status_ and
 * the reading ends.
 */
#include "export/frame_feed.h"

#include "platform/machine/video.h"

namespace exporter {

std::uint32_t picture_width(const pictures::HeaderFacts& header) {
  return header.variant == pictures::Variant::Fli ? static_cast<std::uint32_t>(platform::SCREEN_WIDTH)
                                                  : header.width;
}

std::uint32_t picture_height(const pictures::HeaderFacts& header) {
  return header.variant == pictures::Variant::Fli ? static_cast<std::uint32_t>(platform::SCREEN_HEIGHT)
                                                  : header.height;
}

void FrameFeed::header(const pictures::HeaderFacts& header) { header_ = header; }

bool FrameFeed::record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) {
  // In a file of 10 frames, records 0 to 9 are handed on and 10 ends the reading with status_
  // still good.
  if (!picture || !record.number) return true;
  // Frame record number `frames` is the ring record.
  if (*record.number >= header_.frames) return false;
  const pictures::FrameDelay delay = pictures::frame_delay(header_, record, fps_);
  // Waits for the first picture because begin() needs its delay; a file without frames never gets
  // here.
  if (!begun_) {
    begun_ = true;
    status_ = begin(header_, delay);
    if (!status_) return false;
  }
  const base::Picture frame{picture->indices, picture->width, picture->height, picture->stride,
                            picture->palette};
  status_ = take(frame, durations_.next_ms(delay));
  if (!status_) return false;
  ++frames_;
  if (progress_) progress_(frames_, header_.frames);
  return true;
}

base::Status FrameFeed::read(const std::string& path, ShareResult& result) {
  result.read_status = pictures::read_pictures(path, 1, this).status;
  result.frames_written = frames_;
  result.duration_ms = durations_.total_ms();
  // The export's own error comes first; a fault in the file shows only in read_status.
  if (!status_) return status_;
  if (result.read_status == pictures::STATUS_READ && frames_ == 0)
    return base::fail(path, "the file holds no frame");
  return {};
}

}  // namespace exporter
