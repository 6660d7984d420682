#include "export/gif.h"

#include <memory>
#include <optional>
#include <utility>

#include "base/output_file.h"
#include "export/outputs.h"
#include "formats/gif/gif_writer.h"

namespace exporter {
namespace {

// Writes each frame of the first pass but the ring record to a GIF.
class GifExport final : public pictures::PictureSink {
 public:
  GifExport(GifSummary& summary, base::OutputTarget target, const GifRequest& request,
            const Progress& progress)
      : summary_(summary),
        out_(target.name()),
        target_(std::move(target)),
        request_(request),
        progress_(progress) {}

  void header(const pictures::HeaderFacts& header) override { header_ = header; }

  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (!picture || !record.number) return true;
    // Frame record number `frames` is the ring record; the GIF loops by itself.
    if (*record.number >= header_.frames) return false;
    // Delays in the file's own units, so that no rounding accumulates.
    const pictures::FrameDelay delay = pictures::frame_delay(header_, record, request_.fps);
    // The first before anything is written.
    if (base::Status held = formats::check_duration(
            formats::GIF_DURATION_LIMIT, formats::ms_rounded_up(delay.units, delay.units_per_second), 0);
        !held) {
      failed(held.error());
      return false;
    }
    if (!writer_ && !open(*picture)) return false;
    if (!delays_) delays_.emplace(delay.units_per_second);
    const base::Picture frame{picture->indices, picture->width, picture->height, picture->stride,
                              picture->palette};
    if (base::Status added = writer_->add_frame(frame, delays_->next(delay.units)); !added) {
      failed(added.error());
      return false;
    }
    ++summary_.frames_written;
    if (progress_) progress_(summary_.frames_written, header_.frames);
    return true;
  }

  // Ends the GIF and gives the file its name once every frame is in.
  base::Status finish() {
    if (!failure_) {
      if (!writer_) {
        failure_ = base::fail("cannot write " + out_ + ": the file holds no frame");
      } else if (base::Status ended = writer_->finish(); !ended) {
        failed(ended.error());
      } else if (base::Status committed = file_->commit(); !committed) {
        failed(committed.error());
      }
    }
    summary_.delays_raised = delays_ && delays_->raised();
    if (failure_) return *failure_;
    return {};
  }

 private:
  // The writer first, which checks the GIF's size, then the file it writes into.
  bool open(const pictures::Picture& picture) {
    const formats::GifOptions options{
        .scale = request_.scale, .transparent = request_.transparent, .loop = !request_.once};
    base::Result<std::unique_ptr<formats::GifWriter>> writer = formats::GifWriter::create(
        [this](std::span<const std::uint8_t> bytes) { return file_->write(bytes.data(), bytes.size()); },
        static_cast<int>(picture.width), static_cast<int>(picture.height), options);
    if (!writer) {
      failed(writer.error());
      return false;
    }
    base::Result<base::OutputFile> file = base::OutputFile::create(std::move(target_));
    if (!file) {
      failed(file.error());
      return false;
    }
    file_.emplace(std::move(file).value());
    writer_ = std::move(writer).value();
    return true;
  }

  // The user's line: the output named once, with the reason.
  void failed(const base::Error& error) { failure_ = base::fail("cannot write " + out_ + ": " + error.what); }

  GifSummary& summary_;
  std::string out_;
  base::OutputTarget target_;  // checked before reading, opened at the first picture
  GifRequest request_;
  const Progress& progress_;
  pictures::HeaderFacts header_;
  std::optional<formats::GifDelays> delays_;
  std::optional<base::Error> failure_;
  // The file outlives the writer, which may still hand it bytes as it goes;
  // a file not committed is removed with its temporary name.
  std::optional<base::OutputFile> file_;
  std::unique_ptr<formats::GifWriter> writer_;
};

}  // namespace

base::Result<GifSummary> export_gif(const std::string& path, const std::string& out,
                                    const GifRequest& request, const Progress& progress) {
  // Where the GIF goes is checked before the file is read, and it may not be
  // the file read.
  base::Result<base::OutputTarget> target = base::check_output(out);
  if (!target) return target.error();
  if (base::Status distinct = check_output_is_not_an_input(out, {path}); !distinct) return distinct.error();
  GifSummary summary;
  GifExport gif(summary, std::move(target).value(), request, progress);
  summary.status = pictures::read_pictures(path, 1, &gif).status;
  // After a fault the unfinished GIF is removed with its file.
  if (summary.status != pictures::STATUS_READ) return summary;
  if (base::Status finished = gif.finish(); !finished) return finished.error();
  return summary;
}

}  // namespace exporter
