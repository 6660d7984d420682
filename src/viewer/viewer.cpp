#include "viewer/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "base/file_name.h"
#include "platform/views/keys.h"
#include "viewer/schedule.h"

namespace viewer {
namespace {

using base::SteadyNanoseconds;
using platform::Key;

constexpr SteadyNanoseconds FOREVER = std::numeric_limits<SteadyNanoseconds>::max();

// Passes one reading plays before the file is read again from its start. A
// reading is stopped from a record, so a file whose later passes hold none
// (an FLI file of one record) must still come back to one.
constexpr std::uint64_t PASSES_PER_READING = std::uint64_t{1} << 20;

// Reads the file's pictures and shows them in the view, pacing them by the
// schedule and taking the keys between them. A step back or Home stops the
// reading; the next one decodes from the file's start to the frame wanted,
// showing nothing before it. Keys are acted on one by one, in the order they
// came, however many arrive together; between records that show nothing the
// view is asked for keys too, so that no reading keeps them waiting.
class Playback final : public pictures::PictureSink {
 public:
  Playback(const std::string& path, const PlayOptions& options, const ViewOpener& open_view)
      : name_(base::file_name_of(path)), options_(options), open_view_(open_view) {}

  void header(const pictures::HeaderFacts& header) override {
    header_ = header;
    // The size the pictures are drawn at, whatever an FLI header says.
    const pictures::ShownSize size = pictures::shown_size(header);
    header_.width = static_cast<std::uint16_t>(size.width);
    header_.height = static_cast<std::uint16_t>(size.height);
    if (view_ || no_view_) return;
    view_ = open_view_(header_);
    if (!view_) {
      no_view_ = true;
      return;
    }
    // Every record of a file counts its delay in the same unit.
    schedule_ = Schedule(pictures::frame_delay(header_, {}, options_.fps).units_per_second);
  }

  bool record_read(const pictures::RecordFacts& record, const pictures::Picture* picture) override {
    if (!view_) return false;
    if (!note_where_reading_is(record)) return false;
    if (!picture || !record.number) return take_keys_while_reading();
    const std::uint32_t number = *record.number;
    const std::uint32_t frames = frame_count();
    // The ring record ends a pass: played once, the file is done.
    if (options_.once && number >= frames) {
      ended_ = true;
      return false;
    }
    if (seeking_to_) {
      if (number != *seeking_to_) return take_keys_while_reading();
      seeking_to_.reset();
      seek_carried_ = false;
    }
    shown_frame_ = number % frames;
    delay_units_ = pictures::frame_delay(header_, record, options_.fps).units;
    show(*picture);
    return wait_for_next();
  }

  // A reading begins. A seek it carries that it does not reach (a fault
  // stopped it) is given up after it.
  void reading_begins() {
    seek_carried_ = seeking_to_.has_value();
    last_record_offset_.reset();
    frame_in_pass_ = false;
  }
  void reading_ended() {
    if (seek_carried_) seeking_to_.reset();
    seek_carried_ = false;
  }

  bool no_view() const { return no_view_; }
  // Reading met the file's end, or read every pass asked for, having found
  // no frame record.
  bool no_frames() const { return no_frames_ || (!frame_found_ && !quit_); }
  // A step back or Home stopped the reading: read again.
  bool seeking() const { return seeking_to_.has_value(); }
  bool ended() const { return ended_ || quit_; }
  bool showed_any() const { return showed_any_; }

 private:
  // What happens when a key is acted on.
  enum class Action { WaitOn, ShowNext, StopReading };

  // Notes the record reading has come to. A record at or before the one read
  // last starts a pass again: the file's end has been met, and the frames
  // found are the frames, whatever the header says. False when the reading
  // must stop: a whole pass held no frame record.
  bool note_where_reading_is(const pictures::RecordFacts& record) {
    if (last_record_offset_ && record.file_offset <= *last_record_offset_) {
      if (!frame_in_pass_) {
        no_frames_ = true;
        return false;
      }
      end_met_ = true;
      // A frame sought past the end is the last there is.
      if (seeking_to_ && *seeking_to_ >= frame_count()) seeking_to_ = frame_count() - 1;
      frame_in_pass_ = false;
    }
    last_record_offset_ = record.file_offset;
    if (record.number) {
      frame_in_pass_ = true;
      frame_found_ = true;
      if (!end_met_) records_found_ = std::max(records_found_, std::uint64_t{*record.number} + 1);
    }
    return true;
  }

  void show(const pictures::Picture& picture) {
    const SteadyNanoseconds now = view_->now();
    // The first frame, and the first after a step back or Home, starts the
    // schedule; others keep its origin, unless they come far too late.
    if (!showed_any_ || restart_on_show_) {
      schedule_.restart(now);
    } else {
      schedule_.shown_at(now);
    }
    restart_on_show_ = false;
    showed_any_ = true;
    view_->show(
        base::Picture{picture.indices, picture.width, picture.height, picture.stride, picture.palette},
        status());
  }

  // An FLI file of 0 frames holds one record, with no ring record. A file
  // that ends before the records its header counts holds the frames found.
  std::uint32_t frame_count() const {
    if (end_met_ && records_found_ < header_.record_count) return static_cast<std::uint32_t>(records_found_);
    return std::max<std::uint32_t>(header_.frames, 1);
  }

  std::string status() const {
    return status_text(name_, shown_frame_ + 1, frame_count(), schedule_.frames_per_second(delay_units_),
                       paused_);
  }

  // Waits until the next frame is due (true: read on) or the reading must
  // stop (false), doing what the keys ask meanwhile.
  bool wait_for_next() {
    SteadyNanoseconds due = schedule_.next_due(delay_units_);
    for (;;) {
      if (pending_.empty()) {
        const std::vector<Key> keys = view_->wait_for_keys(paused_ ? FOREVER : due);
        if (keys.empty()) {
          if (paused_) continue;
          return true;
        }
        pending_.insert(pending_.end(), keys.begin(), keys.end());
      }
      const Key key = pending_.front();
      pending_.pop_front();
      switch (act(key, due)) {
        case Action::WaitOn:
          break;
        case Action::ShowNext:
          return true;
        case Action::StopReading:
          return false;
      }
    }
  }

  // Between records that show nothing: the keys waiting are acted on at
  // once, up to a step on, which waits for the frame being sought or read to
  // show. False when the reading must stop.
  bool take_keys_while_reading() {
    const std::vector<Key> keys = view_->wait_for_keys(0);
    pending_.insert(pending_.end(), keys.begin(), keys.end());
    SteadyNanoseconds due = 0;
    while (!pending_.empty() && pending_.front() != Key::StepOn) {
      const Key key = pending_.front();
      pending_.pop_front();
      if (act(key, due) == Action::StopReading) return false;
    }
    return true;
  }

  // Does what `key` asks; `due` is when the next frame is due.
  Action act(Key key, SteadyNanoseconds& due) {
    switch (key) {
      case Key::Pause:
        paused_ = !paused_;
        if (!paused_) due = restart_schedule();
        view_->set_status(status());
        return Action::WaitOn;
      case Key::StepOn:
        // The next frame shows at once and stays.
        return paused_ ? Action::ShowNext : Action::WaitOn;
      case Key::StepBack:
        if (const std::optional<std::uint32_t> previous = previous_frame()) return seek(*previous);
        return Action::WaitOn;
      case Key::Home:
        return seek(0);
      case Key::Faster:
      case Key::Slower:
        if (key == Key::Faster) {
          schedule_.faster(view_->now());
        } else {
          schedule_.slower(view_->now());
        }
        due = schedule_.next_due(delay_units_);
        view_->set_status(status());
        return Action::WaitOn;
      case Key::Fullscreen:
        view_->toggle_fullscreen();
        return Action::WaitOn;
      case Key::IntegerScale:
        view_->toggle_integer_scale();
        return Action::WaitOn;
      case Key::Quit:
        quit_ = true;
        return Action::StopReading;
    }
    return Action::WaitOn;
  }

  SteadyNanoseconds restart_schedule() {
    schedule_.restart(view_->now());
    return schedule_.next_due(delay_units_);
  }

  // The frame before the one shown, or before the one sought; from the
  // first, the last, unless the file plays once.
  std::optional<std::uint32_t> previous_frame() const {
    const std::uint32_t from = seeking_to_.value_or(shown_frame_);
    if (from > 0) return from - 1;
    if (options_.once) return std::nullopt;
    return frame_count() - 1;
  }

  Action seek(std::uint32_t frame) {
    seeking_to_ = frame;
    // The next reading carries it.
    seek_carried_ = false;
    restart_on_show_ = true;
    return Action::StopReading;
  }

  std::string name_;
  PlayOptions options_;
  const ViewOpener& open_view_;
  std::unique_ptr<platform::PictureView> view_;
  bool no_view_ = false;
  pictures::HeaderFacts header_;
  Schedule schedule_{1};
  std::int64_t delay_units_ = 0;
  std::uint32_t shown_frame_ = 0;
  std::deque<Key> pending_;  // keys taken from the view, not yet acted on
  std::optional<std::uint32_t> seeking_to_;
  bool seek_carried_ = false;
  std::optional<std::uint64_t> last_record_offset_;  // in this reading
  bool frame_in_pass_ = false;
  bool frame_found_ = false;
  bool end_met_ = false;
  std::uint64_t records_found_ = 0;  // frame records before the end was met
  bool no_frames_ = false;
  bool restart_on_show_ = false;
  bool showed_any_ = false;
  bool paused_ = false;
  bool quit_ = false;
  bool ended_ = false;
};

}  // namespace

std::string status_text(const std::string& name, std::uint32_t frame, std::uint32_t frames,
                        double frames_per_second, bool paused) {
  char speed[32];
  if (frames_per_second <= 0) {
    std::snprintf(speed, sizeof speed, "every refresh");
  } else if (std::abs(frames_per_second - std::round(frames_per_second)) < 0.05 || frames_per_second >= 100) {
    std::snprintf(speed, sizeof speed, "%.0f fps", frames_per_second);
  } else if (frames_per_second >= 1) {
    std::snprintf(speed, sizeof speed, "%.1f fps", frames_per_second);
  } else {
    std::snprintf(speed, sizeof speed, "%.2f fps", frames_per_second);
  }
  std::string text = name + "  " + std::to_string(frame) + "/" + std::to_string(frames) + "  " + speed;
  if (paused) text += "  paused";
  return text;
}

base::Status play(const std::string& path, const PlayOptions& options, const ViewOpener& open_view) {
  Playback playback(path, options, open_view);
  for (;;) {
    playback.reading_begins();
    const pictures::ReadResult result =
        pictures::read_pictures(path, options.once ? 1 : PASSES_PER_READING, &playback);
    playback.reading_ended();
    if (result.error) return *result.error;
    if (playback.no_view()) return base::fail(path, "no window system and no terminal to play it in");
    if (playback.no_frames()) return base::fault(path, "no frames");
    // A step back or Home: the file again from its start, to the frame wanted.
    if (playback.seeking()) continue;
    if (playback.ended() || options.once) return {};
    // The passes of one reading played out: the file again from its start.
    // One that showed nothing would show nothing again.
    if (!playback.showed_any()) return {};
  }
}

}  // namespace viewer
