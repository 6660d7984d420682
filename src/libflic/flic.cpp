// The C interface (include/flic.h) over the reentrant decoders and the
// encoders. Nothing of C++ crosses it: every call catches what it could
// throw and returns a status, and a handle owns all its state and what it
// hands out.
#include "flic.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "base/picture.h"
#include "base/vga.h"
#include "encode/encoder.h"
#include "encode/flc_encoder.h"
#include "export/frame_durations.h"
#include "flc/decoder.h"
#include "flc/fli_decoder.h"
#include "flc/input.h"
#include "fli/format.h"
#include "fli/records.h"
#include "fli/writer.h"
#include "libflic/inputs.h"
#include "pictures/pictures.h"

// C linkage keeps the names unmangled for C callers, and default visibility exports them even from
// a library built with hidden symbols.
#define FLIC_API extern "C" __attribute__((visibility("default")))

#ifndef FLIC_VERSION
#define FLIC_VERSION "0"
#endif

// After a successful open exactly one of `fli` and `flc` is set. The helpers below test `fli` and
// otherwise use `flc` unchecked, so they may run only on such a handle.
struct flic_file {
  // The open's error, returned by every later call but close.
  int open_status = FLIC_OK;
  std::string message;
  std::optional<flc::FliDecoder> fli;
  std::optional<flc::Decoder> flc;
  // False when the caller's input has no seek function; rewinding and seeking backwards are then
  // refused.
  bool can_seek = true;
  flic_info info{};
  // FLI's speed in 1/70 s.
  std::uint16_t fli_speed = 0;

  // The pass: the next frame's number; a fault that ended it (returned again
  // until a rewind) and its words; whether it is over, and at the ring.
  std::uint32_t next_number = 0;
  int ended_by = FLIC_OK;
  std::string fault_words;
  // Set at the ring, at the file's end and by a fault alike; `at_ring` and `ended_by` tell which
  // it was.
  bool over = false;
  bool at_ring = false;
  // After a rewind through the ring: the picture now is frame 0.
  bool give_current = false;
  // For FLC this holds the delay of the last record read, frame or ring, which is where
  // frame_delay() finds it.
  std::uint32_t ring_delay_ms = 0;
  // Makes the next frame given report the whole picture as changed, as the first of a pass or
  // after a seek must, since the caller has no earlier picture to update.
  bool whole_change = true;
  bool have_previous = false;
  // Fed the delays of a pass in order, including those of frames that a seek passes over, and
  // replaced when a new pass begins.
  exporter::FrameDurations durations;
  // Red, green and blue bytes. A frame's palette pointer leads here, so a later frame can
  // overwrite what the caller sees.
  std::array<std::uint8_t, 768> palette{};
  std::array<std::uint8_t, 768> previous_palette{};
  // The decoder's palette as last converted (FLI's DAC, or FLC's 256
  // colours), and whether it changed since the last frame given.
  std::array<std::uint8_t, 1024> source_palette{};
  // Stays set across rewinds: the converted palette still matches `source_palette`, so an
  // unchanged one need not be converted again.
  bool have_source = false;
  bool palette_changed = false;
};

// After a successful open exactly one encoder is set. It takes the frames as they are added, and
// the output file is not created until flic_writer_finish.
struct flic_writer {
  int open_status = FLIC_OK;
  std::string message;
  int variant = FLIC_FLC;
  std::uint32_t width = 0, height = 0;
  std::uint32_t delay_ms = 0;
  // The output as checked at open; flic_writer_finish moves it out and empties this.
  std::optional<base::OutputTarget> target;
  std::optional<fli::encode::Encoder> fli;
  std::optional<fli::encode::FlcEncoder> flc;
  std::size_t added = 0;
  bool finished = false;
};

namespace {

const char OUT_OF_MEMORY[] = "out of memory";

// Returns the status it is given, so that a caller can store the words and leave in one statement.
int fail(flic_file* file, int status, std::string message) {
  file->message = std::move(message);
  return status;
}

int fail(flic_writer* writer, int status, std::string message) {
  writer->message = std::move(message);
  return status;
}

// Runs `body`, turning what it throws into a status; a handle is given its
// message.
template <class Handle, class Body>
int guarded(Handle* handle, Body body) {
  // bad_alloc has to be caught first: it derives from std::exception, whose handler would report
  // it as an argument error. The handle may be null, and then just the status is returned.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    if (handle) handle->message = OUT_OF_MEMORY;
    return FLIC_ERR_MEMORY;
  } catch (const std::exception& e) {
    if (handle) handle->message = e.what();
    return FLIC_ERR_ARGUMENT;
  } catch (...) {
    if (handle) handle->message = "unexpected failure";
    return FLIC_ERR_ARGUMENT;
  }
}

// Reads `info`, so the size, frame count and magic must be filled in first. For FLI the aspect
// fields keep their defaults.
pictures::HeaderFacts facts_of(const flic_file& file) {
  pictures::HeaderFacts facts;
  facts.variant = file.flc ? pictures::Variant::Flc : pictures::Variant::Fli;
  facts.magic = file.info.magic;
  facts.frames = static_cast<std::uint16_t>(file.info.frames);
  facts.width = static_cast<std::uint16_t>(file.info.width);
  facts.height = static_cast<std::uint16_t>(file.info.height);
  if (file.flc) {
    facts.aspect_dx = file.flc->header().aspect_dx;
    facts.aspect_dy = file.flc->header().aspect_dy;
  }
  return facts;
}

// Opens the decoder of `input`'s variant, as flitool tells them apart: FLC
// when the magic word says so, else FLI (whose reading refuses any other).
int open_input(flic_file* file, std::unique_ptr<flc::Input> source) {
  // The wrapper keeps the header bytes it reads, so the variant can be told from them and the same
  // input still be passed on to the decoder.
  std::unique_ptr<libflic::HeaderKept> input;
  try {
    input = std::make_unique<libflic::HeaderKept>(std::move(source), fli::FLI_HEADER_BYTES);
  } catch (const flc::InputFailure& failure) {
    return fail(file, FLIC_ERR_IO, base::system_reason(failure.error_number));
  }
  const std::vector<std::uint8_t> head = input->kept();
  // A short input fills just the start of the header field, the rest staying zero. The test avoids
  // handing memcpy the possibly null pointer of an empty vector.
  if (!head.empty()) std::memcpy(file->info.header, head.data(), head.size());
  // Six bytes are the 4-byte file size and the 2-byte magic word. Anything shorter goes to the FLI
  // decoder.
  const bool is_flc =
      head.size() >= 6 && fli::read_u16(head.data() + fli::header_at::MAGIC) == fli::FLC_MAGIC;
  // Tells a failed read from bad contents, which the decoder reports through the same kind of
  // error.
  bool input_failed = false;
  if (is_flc) {
    base::Result<flc::Decoder> opened = flc::Decoder::from_input(std::move(input), &input_failed);
    if (!opened) return fail(file, input_failed ? FLIC_ERR_IO : FLIC_ERR_FORMAT, opened.error().what);
    file->flc.emplace(std::move(*opened));
    const flc::Header& h = file->flc->header();
    file->info.width = h.width;
    file->info.height = h.height;
    file->info.frames = h.frames;
    file->info.magic = h.magic;
    file->info.delay_ms = h.speed_ms;
  } else {
    base::Result<flc::FliDecoder> opened = flc::FliDecoder::from_input(std::move(input), &input_failed);
    if (!opened) return fail(file, input_failed ? FLIC_ERR_IO : FLIC_ERR_FORMAT, opened.error().what);
    file->fli.emplace(std::move(*opened));
    const fli::FliHeader& h = file->fli->header();
    // Kept beside the millisecond value because that one is whole: a speed of 5 is 5/70 s, about
    // 71.4 ms.
    file->fli_speed = h.speed;
    file->info.width = flc::FliDecoder::WIDTH;
    file->info.height = flc::FliDecoder::HEIGHT;
    file->info.frames = h.frames;
    file->info.magic = h.magic;
    file->info.delay_ms = static_cast<std::uint32_t>(fli::ticks_to_ms(file->fli_speed));
  }
  // Comes last because facts_of() needs the fields set by either branch.
  const base::PixelAspect aspect = pictures::pixel_aspect(facts_of(*file));
  file->info.aspect_x = static_cast<std::uint32_t>(aspect.across);
  file->info.aspect_y = static_cast<std::uint32_t>(aspect.down);
  return FLIC_OK;
}

// Hands out a handle even when opening fails, so that the caller can read its message; that handle
// must still be closed. Running out of memory is the exception: the handle is deleted and the
// caller's pointer stays null.
template <class MakeInput>
int open_with(flic_file** out, bool can_seek, MakeInput make_input) {
  if (!out) return FLIC_ERR_ARGUMENT;
  *out = nullptr;
  // The nothrow form is needed because this allocation is outside guarded(), and an exception must
  // not reach a C caller.
  flic_file* file = new (std::nothrow) flic_file;
  if (!file) return FLIC_ERR_MEMORY;
  file->can_seek = can_seek;
  const int status = guarded(file, [&]() -> int { return make_input(file); });
  if (status == FLIC_ERR_MEMORY) {
    delete file;
    return status;
  }
  file->open_status = status;
  *out = file;
  return status;
}

// What a call on `file` must return before it does anything: the open's
// error, or an argument missing.
int refused(const flic_file* file) {
  if (!file) return FLIC_ERR_ARGUMENT;
  // The handle's message is left alone, so the words of a failed open can still be read after
  // later calls are refused.
  return file->open_status;
}

// One record of the pass read: FLIC_OK when it was a frame (its number is
// file->next_number), FLIC_END when the pass is over (at the ring record or
// where the file ends), or the error that ended it.
int read_record(flic_file* file) {
  // The public calls clear the message first, so the stored words are put back each time the fault
  // is returned.
  if (file->ended_by != FLIC_OK) return fail(file, file->ended_by, file->fault_words);
  if (file->over) return FLIC_END;
  const auto end_with = [file](int status, const std::string& words) -> int {
    file->over = true;
    file->ended_by = status;
    file->fault_words = words;
    return fail(file, status, words);
  };
  if (file->fli) {
    const base::Result<bool> read = file->fli->next();
    if (!read) return end_with(file->fli->input_failed() ? FLIC_ERR_IO : FLIC_ERR_FORMAT, read.error().what);
    // The file stopped without a ring record. `at_ring` stays false, which makes the next pass
    // start from the file's beginning.
    if (!*read) {
      file->over = true;
      return FLIC_END;
    }
    // Frames count from 0, so the record numbered with the frame count is the ring: with 3 frames,
    // records 0 to 2 are frames and record 3 leads back to frame 0.
    if (file->fli->record() == file->info.frames) {
      file->over = true;
      file->at_ring = true;
      file->ring_delay_ms = file->info.delay_ms;
      return FLIC_END;
    }
    return FLIC_OK;
  }
  flc::Record record;
  while (true) {
    const base::Result<bool> read = file->flc->next(record);
    if (!read) return end_with(file->flc->input_failed() ? FLIC_ERR_IO : FLIC_ERR_FORMAT, read.error().what);
    if (!*read) {
      file->over = true;
      return FLIC_END;
    }
    // FLC files can hold records that are no frames; these are passed over without ending the call
    // or being counted.
    if (!record.frame) continue;
    if (*record.frame == file->info.frames) {
      file->over = true;
      file->at_ring = true;
      file->ring_delay_ms = record.delay_ms;
      return FLIC_END;
    }
    file->ring_delay_ms = record.delay_ms;  // the frame's own, for its delay
    return FLIC_OK;
  }
}

// The delay of the frame just read, or of frame 0 given again.
pictures::FrameDelay frame_delay(const flic_file& file) {
  // Given as a fraction of a second rather than as info.delay_ms, which has already lost the part
  // below a millisecond.
  if (file.fli) return {file.fli_speed, fli::TICKS_PER_SECOND};
  // After a rewind through the ring this is the ring record's delay, the last one read_record()
  // stored, and frame 0 is given with it.
  return {file.ring_delay_ms, 1000};
}

// Describes the decoder's current picture. It uses up the change range, the one-time flags and one
// step of `durations`, so it must run once for each frame given. Pixels and palette are passed as
// pointers, not copies.
void fill_frame(flic_file* file, flic_frame* frame, std::uint32_t number) {
  frame->number = number;
  if (file->fli) {
    // Expanded only when the DAC changed: most frames keep their palette.
    const std::uint8_t* dac = file->fli->dac();
    // FLI uses the first 768 bytes of `source_palette`, three per colour; FLC below uses all 1024,
    // four per colour.
    if (!file->have_source || std::memcmp(dac, file->source_palette.data(), 768) != 0) {
      std::memcpy(file->source_palette.data(), dac, 768);
      for (std::size_t i = 0; i < file->palette.size(); ++i) file->palette[i] = base::expand_six_bit(dac[i]);
      file->have_source = true;
      file->palette_changed = true;
    }
    frame->pixels = file->fli->window();
    frame->stride = flc::FliDecoder::WIDTH;
    std::uint32_t begin = 0, end = 0;
    file->fli->take_changed(begin, end);
    constexpr std::uint32_t W = flc::FliDecoder::WIDTH, H = flc::FliDecoder::HEIGHT;
    // The decoder reports one run of pixel offsets, `end` not included. It is cut to the picture's
    // 320 x 200 before being turned into a rectangle.
    end = std::min(end, W * H);
    if (begin >= end) {
      frame->changed_x = frame->changed_y = frame->changed_width = frame->changed_height = 0;
    } else if (begin / W == (end - 1) / W) {
      // The run stays in one row: 650 to 660 is row 2, from x 10, 10 pixels wide.
      frame->changed_x = begin % W;
      frame->changed_y = begin / W;
      frame->changed_width = end - begin;
      frame->changed_height = 1;
    } else {
      // A run over several rows is widened to full rows: 650 to 1000 touches rows 2 and 3, giving
      // y 2 and height 2. Using `end - 1` keeps a run that stops at a row's end from taking in the
      // next row.
      frame->changed_x = 0;
      frame->changed_y = begin / W;
      frame->changed_width = W;
      frame->changed_height = (end - 1) / W - begin / W + 1;
    }
  } else {
    const std::array<std::uint32_t, 256>& colours = file->flc->palette();
    if (!file->have_source || std::memcmp(colours.data(), file->source_palette.data(), 1024) != 0) {
      std::memcpy(file->source_palette.data(), colours.data(), 1024);
      for (std::size_t i = 0; i < colours.size(); ++i) {
        file->palette[3 * i] = static_cast<std::uint8_t>(colours[i] >> 16);
        file->palette[3 * i + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
        file->palette[3 * i + 2] = static_cast<std::uint8_t>(colours[i]);
      }
      file->have_source = true;
      file->palette_changed = true;
    }
    frame->pixels = file->flc->indices();
    frame->stride = file->flc->stride();
    file->flc->take_changed(frame->changed_x, frame->changed_y, frame->changed_width, frame->changed_height);
  }
  // Overrides the rectangle only after take_changed() has run, so the decoder's range is used up
  // here too and does not leak into the next frame.
  if (file->whole_change) {
    frame->changed_x = frame->changed_y = 0;
    frame->changed_width = file->info.width;
    frame->changed_height = file->info.height;
    file->whole_change = false;
  }
  frame->palette = file->palette.data();
  // A conversion may give the same colours (values FLI's DAC cuts alike).
  frame->palette_changed =
      !file->have_previous || (file->palette_changed && file->palette != file->previous_palette);
  // The palette alters only in a conversion, so without one the earlier copy is still equal to it.
  if (file->palette_changed) file->previous_palette = file->palette;
  file->palette_changed = false;
  file->have_previous = true;
  frame->delay_ms = static_cast<std::uint32_t>(file->durations.next_ms(frame_delay(*file)));
}

// Takes the decoder's pending change range and drops it, for when the next frame given will be
// reported as wholly changed.
void discard_changes(flic_file* file) {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
  if (file->fli) {
    file->fli->take_changed(a, b);
  } else {
    file->flc->take_changed(a, b, c, d);
  }
}

// Starts the pass again: through the ring record when the pass read it
// (the picture now is frame 0, as later passes show it), else from the
// file's start.
void begin_pass(flic_file* file) {
  // The ring record has already turned the last picture into frame 0, so the decoder can go on
  // from there without decoding that frame again.
  if (file->at_ring && file->ended_by == FLIC_OK) {
    if (file->fli) {
      file->fli->restart();
    } else {
      file->flc->restart();
    }
    // With no frames in the file there is no frame 0 to give, and the next call reads a record
    // instead.
    file->give_current = file->info.frames > 0;
  } else {
    if (file->fli) {
      file->fli->start_over();
    } else {
      file->flc->start_over();
    }
    file->give_current = false;
  }
  discard_changes(file);
  file->next_number = 0;
  file->over = false;
  file->at_ring = false;
  file->ended_by = FLIC_OK;
  file->fault_words.clear();
  // From here the pass counts as new: the first frame reports a full change and a changed palette,
  // whatever the caller saw before.
  file->whole_change = true;
  file->have_previous = false;
  file->durations = exporter::FrameDurations();
}

int rewind_file(flic_file* file) {
  // Refused even before the first frame has been read, when there would be nothing to go back
  // over.
  if (!file->can_seek) {
    return fail(file, FLIC_ERR_UNSUPPORTED, "the input cannot seek: a pass can only be read to its end");
  }
  // Mid-pass, the pass is read on to its ring record, whose picture is
  // frame 0 of the next; a fault on the way starts the file over instead.
  while (file->ended_by == FLIC_OK && !file->over) {
    const int read = read_record(file);
    // A failing input ends the rewind. A format fault also sets `ended_by`, but that just stops
    // the loop and leads to a fresh start below.
    if (read == FLIC_ERR_IO) return read;
    if (read == FLIC_OK) file->durations.next_ms(frame_delay(*file));
  }
  // Reached when an earlier call met the input failure. It is not cleared, so the handle keeps
  // returning it.
  if (file->ended_by == FLIC_ERR_IO) return fail(file, FLIC_ERR_IO, file->fault_words);
  begin_pass(file);
  return FLIC_OK;
}

}  // namespace

FLIC_API const char* flic_version_string(void) { return FLIC_VERSION; }

FLIC_API int flic_open(const char* path, flic_file** file) {
  if (!path) {
    // Cleared here as well because open_with(), which otherwise does it, is not reached.
    if (file) *file = nullptr;
    return FLIC_ERR_ARGUMENT;
  }
  return open_with(file, true, [path](flic_file* f) -> int {
    std::FILE* stream = std::fopen(path, "rbe");
    // fopen need not set errno on every system, so a general input error stands in when it is 0.
    if (!stream) return fail(f, FLIC_ERR_IO, base::system_reason(errno != 0 ? errno : EIO));
    return open_input(f, flc::stream_input(stream));
  });
}

FLIC_API int flic_open_memory(const void* data, std::size_t size, flic_file** file) {
  // A null pointer with size 0 is accepted as an empty input, which then fails in the decoder's
  // own open.
  if (!data && size != 0) {
    if (file) *file = nullptr;
    return FLIC_ERR_ARGUMENT;
  }
  return open_with(file, true, [data, size](flic_file* f) -> int {
    return open_input(f, flc::memory_input({static_cast<const std::uint8_t*>(data), size}));
  });
}

FLIC_API int flic_open_io(const flic_io* io, void* user, flic_file** file) {
  // Reading is required and seeking optional: without it the file can still be read forwards once.
  if (!io || !io->read) {
    if (file) *file = nullptr;
    return FLIC_ERR_ARGUMENT;
  }
  const flic_io copy = *io;
  return open_with(file, copy.seek != nullptr, [&copy, user](flic_file* f) -> int {
    return open_input(f, libflic::callback_input(copy, user));
  });
}

FLIC_API int flic_get_info(const flic_file* file, flic_info* info) {
  if (const int status = refused(file); status != FLIC_OK) return status;
  if (!info) return FLIC_ERR_ARGUMENT;
  *info = file->info;
  return FLIC_OK;
}

FLIC_API int flic_next_frame(flic_file* file, flic_frame* frame) {
  if (const int status = refused(file); status != FLIC_OK) return status;
  if (!frame) return fail(file, FLIC_ERR_ARGUMENT, "no frame to fill");
  return guarded(file, [&]() -> int {
    file->message.clear();
    // Frame 0 is already in the decoder after a rewind through the ring; reading a record here
    // would skip it and give frame 1.
    if (file->give_current) {
      file->give_current = false;
      fill_frame(file, frame, file->next_number++);
      return FLIC_OK;
    }
    const int read = read_record(file);
    if (read != FLIC_OK) return read;
    // The number moves on only after a successful read, so an end or a fault leaves it at the
    // count of frames passed.
    fill_frame(file, frame, file->next_number++);
    return FLIC_OK;
  });
}

FLIC_API int flic_rewind(flic_file* file) {
  if (const int status = refused(file); status != FLIC_OK) return status;
  return guarded(file, [&]() -> int {
    file->message.clear();
    return rewind_file(file);
  });
}

// Places the pass so that the next flic_next_frame gives `frame`; nothing is handed out here.
// Frames build on those before them, so those between are decoded, not jumped over.
FLIC_API int flic_seek_frame(flic_file* file, std::uint32_t frame) {
  if (const int status = refused(file); status != FLIC_OK) return status;
  return guarded(file, [&]() -> int {
    file->message.clear();
    if (frame >= file->info.frames) {
      return fail(
          file, FLIC_ERR_ARGUMENT,
          "frame " + std::to_string(frame) + " is past the file's " + std::to_string(file->info.frames));
    }
    // With frame 5 next, seeking to 7 reads 5 and 6 and seeking to 5 reads nothing. Seeking to 3
    // rewinds, then passes over 0 to 2.
    const bool ahead = file->ended_by == FLIC_OK && !file->over && frame >= file->next_number;
    if (!ahead) {
      if (!file->can_seek) {
        return fail(file, FLIC_ERR_UNSUPPORTED,
                    "the input cannot seek: it cannot go back to frame " + std::to_string(frame));
      }
      if (const int rewound = rewind_file(file); rewound != FLIC_OK) return rewound;
    }
    // Frames before it are read and passed over, their delays counted.
    while (file->next_number < frame) {
      // Frame 0 is passed over without a read, since the ring has already decoded it.
      if (file->give_current) {
        file->give_current = false;
      } else {
        const int read = read_record(file);
        // The header can announce more frames than the file holds, so a number that passed the
        // first check may still not be reached.
        if (read == FLIC_END) {
          return fail(file, FLIC_ERR_ARGUMENT,
                      "the file ends before frame " + std::to_string(frame) + " (after " +
                          std::to_string(file->next_number) + ")");
        }
        if (read != FLIC_OK) return read;
      }
      file->durations.next_ms(frame_delay(*file));
      ++file->next_number;
    }
    discard_changes(file);
    // The ranges just dropped covered frames the caller never saw, so a partial rectangle would
    // leave its picture out of date.
    file->whole_change = true;
    file->have_previous = false;
    return FLIC_OK;
  });
}

FLIC_API const char* flic_error_message(const flic_file* file) {
  // A null handle is what an open leaves when memory runs out, hence these words. Otherwise the
  // text belongs to the handle and changes with later calls on it.
  return file ? file->message.c_str() : OUT_OF_MEMORY;
}

FLIC_API void flic_close(flic_file* file) { delete file; }

FLIC_API int flic_writer_open(const char* path, int variant, std::uint32_t width, std::uint32_t height,
                              std::uint32_t delay_ms, flic_writer** out) {
  if (!out) return FLIC_ERR_ARGUMENT;
  *out = nullptr;
  flic_writer* writer = new (std::nothrow) flic_writer;
  if (!writer) return FLIC_ERR_MEMORY;
  const int status = guarded(writer, [&]() -> int {
    writer->variant = variant;
    writer->width = width;
    writer->height = height;
    writer->delay_ms = delay_ms;
    if (!path) return fail(writer, FLIC_ERR_ARGUMENT, "no path given");
    if (variant == FLIC_FLI) {
      if (width != fli::PICTURE_WIDTH || height != fli::PICTURE_HEIGHT) {
        return fail(
            writer, FLIC_ERR_ARGUMENT,
            std::to_string(width) + "x" + std::to_string(height) + ": an FLI file's pictures are 320x200");
      }
      // The speed in ticks of 1/70 s, rounded, at least 1.
      const std::uint64_t ticks = fli::ms_to_ticks(delay_ms);
      // 100 ms is 7 ticks and 0 ms becomes 1. The upper bound is what the header's 16-bit speed
      // field can hold.
      writer->fli.emplace(static_cast<std::uint16_t>(std::clamp<std::uint64_t>(ticks, 1, 0xFFFF)));
    } else if (variant == FLIC_FLC) {
      // Each side has to fit the header's 16-bit fields, to which flic_writer_finish casts it.
      if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF ||
          std::uint64_t{width} * height > flc::MAX_PICTURE_PIXELS) {
        return fail(writer, FLIC_ERR_ARGUMENT,
                    std::to_string(width) + "x" + std::to_string(height) +
                        " is past FLC's pictures of 1 to 65535 pixels a side and at most " +
                        std::to_string(flc::MAX_PICTURE_PIXELS) + " pixels");
      }
      writer->flc.emplace(width, height);
    } else {
      return fail(writer, FLIC_ERR_ARGUMENT, "the variant is FLIC_FLI or FLIC_FLC");
    }
    // "-" is a file of that name here: the library never writes to standard
    // output, which flitool's outputs take "-" for.
    const std::string name = std::strcmp(path, "-") == 0 ? "./-" : path;
    // Checked before any frame is taken, so an unusable path is reported at open and not after the
    // encoding.
    base::Result<base::OutputTarget> target = base::check_output(name);
    if (!target) return fail(writer, FLIC_ERR_IO, target.error().message());
    writer->target.emplace(std::move(*target));
    return FLIC_OK;
  });
  // Follows open_with(): other failures still hand out the handle, for its message, and it must be
  // closed.
  if (status == FLIC_ERR_MEMORY) {
    delete writer;
    return status;
  }
  writer->open_status = status;
  *out = writer;
  return status;
}

FLIC_API int flic_writer_add(flic_writer* writer, const std::uint8_t* pixels, std::size_t stride,
                             const std::uint8_t palette[768]) {
  if (!writer) return FLIC_ERR_ARGUMENT;
  if (writer->open_status != FLIC_OK) return writer->open_status;
  return guarded(writer, [&]() -> int {
    writer->message.clear();
    if (writer->finished) return fail(writer, FLIC_ERR_ARGUMENT, "the file is already finished");
    if (!pixels || !palette) return fail(writer, FLIC_ERR_ARGUMENT, "no pixels or no palette given");
    // A larger stride is fine, as rows may be padded; a smaller one would make them overlap.
    if (stride < writer->width) return fail(writer, FLIC_ERR_ARGUMENT, "the stride is less than the width");
    if (writer->added > fli::encode::MAX_FRAMES) {
      return fail(writer, FLIC_ERR_UNSUPPORTED,
                  "a file holds at most " + std::to_string(fli::encode::MAX_FRAMES) + " frames");
    }
    // Packs the caller's byte triples into opaque 0xFFRRGGBB words: 10 20 30 becomes 0xFF102030.
    base::Palette colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = 0xFF000000u | std::uint32_t{palette[3 * i]} << 16 |
                   std::uint32_t{palette[3 * i + 1]} << 8 | palette[3 * i + 2];
    }
    // Refers to the caller's pixels and the local palette without copying them, so the picture
    // must not be used after this call.
    const base::Picture picture{pixels, writer->width, writer->height, stride, colours.data()};
    if (writer->fli) {
      const fli::encode::RecordSummary summary = writer->fli->add(picture);
      // An FLI frame that does not compress well enough can outgrow its record, which is known
      // only once it has been encoded.
      if (!summary.fits()) {
        return fail(writer, FLIC_ERR_UNSUPPORTED,
                    "frame " + std::to_string(writer->added) + " needs " +
                        std::to_string(summary.data_bytes) + " bytes; a frame record holds at most " +
                        std::to_string(fli::MAX_FRAME_DATA_BYTES));
      }
    } else {
      writer->flc->add(picture);
    }
    ++writer->added;
    return FLIC_OK;
  });
}

FLIC_API int flic_writer_finish(flic_writer* writer) {
  if (!writer) return FLIC_ERR_ARGUMENT;
  if (writer->open_status != FLIC_OK) return writer->open_status;
  return guarded(writer, [&]() -> int {
    writer->message.clear();
    if (writer->finished) return fail(writer, FLIC_ERR_ARGUMENT, "the file is already finished");
    if (writer->added == 0) return fail(writer, FLIC_ERR_ARGUMENT, "no frame was added");
    // The encoder's own count is what is checked and what goes into the FLC header, not the number
    // of calls in `added`.
    const std::size_t frames = writer->fli ? writer->fli->frames() : writer->flc->frames(true);
    if (frames > fli::encode::MAX_FRAMES) {
      return fail(writer, FLIC_ERR_UNSUPPORTED,
                  "a file holds at most " + std::to_string(fli::encode::MAX_FRAMES) + " frames");
    }
    fli::writer::Bytes file;
    if (writer->fli) {
      file = writer->fli->finish();
    } else {
      fli::writer::FlcHeader header;
      header.frames = static_cast<std::uint16_t>(frames);
      header.width = static_cast<std::uint16_t>(writer->width);
      header.height = static_cast<std::uint16_t>(writer->height);
      header.speed_ms = writer->delay_ms;
      // The shape readers show such pictures at, as the header states it:
      // aspect_dx pixels across as long as aspect_dy down.
      const base::PixelAspect shape = pictures::pixel_aspect(
          {.variant = pictures::Variant::Flc, .width = header.width, .height = header.height});
      // The two are crosswise because a wider pixel needs fewer to cover a length: for pixels 5
      // wide and 6 tall, 6 across are as long as 5 down, so aspect_dx is 6 and aspect_dy is 5.
      header.aspect_dx = static_cast<std::uint16_t>(shape.down);
      header.aspect_dy = static_cast<std::uint16_t>(shape.across);
      file = fli::writer::flc_file(header, writer->flc->finish(true));
    }
    // Set once the bytes are built but before the output is touched. The target is moved away
    // next, so a failed create, write or commit cannot be tried again on this handle.
    writer->finished = true;
    base::Result<base::OutputFile> out = base::OutputFile::create(std::move(*writer->target));
    writer->target.reset();
    if (!out) return fail(writer, FLIC_ERR_IO, out.error().message());
    if (base::Status written = out->write(file.data(), file.size()); !written) {
      return fail(writer, FLIC_ERR_IO, written.error().message());
    }
    if (base::Status committed = out->commit(); !committed) {
      return fail(writer, FLIC_ERR_IO, committed.error().message());
    }
    return FLIC_OK;
  });
}

FLIC_API const char* flic_writer_error_message(const flic_writer* writer) {
  return writer ? writer->message.c_str() : OUT_OF_MEMORY;
}

// Does not finish the file: closing before flic_writer_finish drops the frames added. A null
// handle is accepted, as delete ignores it.
FLIC_API void flic_writer_close(flic_writer* writer) { delete writer; }
