/*
 * Turns what the inspection of a file finds into text or JSON, and errors into messages and exit
 * statuses. For the listing, print_info_listing hands a TextListing to inspect_file, which calls
 * it back as header, records and chunks are read; finish then adds totals from the completed
 * result. The JSON is built in one pass from such a result, with no callbacks. Both outputs name
 * chunks through chunk_type_name, so they agree on every type.
 */
#include "report.h"

#include <cstdio>

#include "base/json_string.h"
#include "export/frame_durations.h"
#include "fli/records.h"
#include "progress.h"
#include "standard_output.h"

namespace flitool {

namespace {

// Prints the listing as the loop goes, so that after a fault the last line
// shows the record and chunk where the player stopped, right above the
// player's message.
class TextListing final : public pictures::PictureSink {
 public:
  // Keeps a reference to the caller's flag, which must outlive this object; the path is copied.
  TextListing(const std::string& path, bool& listed_before) : path_(path), listed_before_(listed_before) {}

  void header(const HeaderFacts& h) override {
    // Listings of several files are a blank line apart.
    if (listed_before_) std::printf("\n");
    // Set only once a header arrives, so a file that fails before this leaves the flag alone and
    // the next listing gets no stray blank line.
    listed_before_ = true;
    variant_ = h.variant;
    std::printf("file    %s\n", path_.c_str());
    std::printf("magic   %x\n", static_cast<unsigned>(h.magic));
    std::printf("frames  %u (%s)\n", static_cast<unsigned>(h.frames),
                count_of(h.record_count, "record").c_str());
    std::printf("width   %u\n", static_cast<unsigned>(h.width));
    std::printf("height  %u\n", static_cast<unsigned>(h.height));
    // Kept for print_own_delays, which compares each record's delay with the header's after
    // reading has ended.
    header_ = h;
    std::printf("speed   %s\n", timing_of(h).c_str());
    if (h.variant == Variant::Fli) {
      std::printf("\n");
    } else {
      // A zero on either side makes no ratio, so 0:1 is printed as not known.
      if (h.aspect_dx != 0 && h.aspect_dy != 0) {
        std::printf("aspect  %u:%u\n\n", static_cast<unsigned>(h.aspect_dx),
                    static_cast<unsigned>(h.aspect_dy));
      } else {
        std::printf("aspect  not known\n\n");
      }
    }
    std::printf("record    offset    size  chunks  chunk types and sizes\n");
    flush_output();
  }

  void record_started(const RecordFacts& r) override {
    // A record without a number is no frame record: a dash stands in the number column and blanks
    // in the chunks column, which keeps the offsets and sizes aligned.
    if (!r.number) {
      std::printf("%6s  %8llu  %6u  %6s  skipped: ", "-", static_cast<unsigned long long>(r.file_offset),
                  static_cast<unsigned>(r.size), "");
      if (r.magic == fli::PREFIX_TYPE) {
        std::printf("prefix record (type %x)", static_cast<unsigned>(r.magic));
      } else {
        std::printf("record of type %x", static_cast<unsigned>(r.magic));
      }
    } else {
      std::printf("%6u  %8llu  %6u  %6u", static_cast<unsigned>(*r.number),
                  static_cast<unsigned long long>(r.file_offset), static_cast<unsigned>(r.size),
                  static_cast<unsigned>(r.chunk_count));
    }
    // The line stays open for chunk_started to append to. Until record_read closes it, a fault can
    // strike in the middle, and end_line uses this flag to know that a newline is owed.
    line_open_ = true;
    flush_output();
  }

  void chunk_started(const RecordFacts&, const ChunkFacts& c) override {
    // Relies on header having set variant_, since the same type word can have another name in the
    // other variant.
    std::printf("  %s %u", chunk_type_name(c.type, variant_).c_str(), static_cast<unsigned>(c.size));
    flush_output();
  }

  void chunk_read(const RecordFacts&, const ChunkFacts& c) override {
    // Shown only where decoding used another number of bytes than the chunk declares: size 100
    // with 98 read prints "100 (read 98)".
    if (c.length_bytes != c.size) std::printf(" (read %u)", static_cast<unsigned>(c.length_bytes));
  }

  bool record_read(const RecordFacts&, const pictures::Picture*) override {
    std::printf("\n");
    line_open_ = false;
    return true;
  }

  // Ends the line a fault left open, before the fault's message.
  void end_line() {
    if (line_open_) std::printf("\n");
    line_open_ = false;
  }

  // Totals follow only a reading that ran to its end; after a fault just the open line is closed,
  // so the message comes right below it.
  void finish(const exporter::InspectResult& result) {
    end_line();
    if (result.status != pictures::STATUS_READ || !result.header_read) return;
    std::uint64_t records = 0, skipped = 0, chunks = 0;
    for (const RecordFacts& r : result.records) {
      (r.number ? records : skipped) += 1;
      chunks += r.chunks.size();
    }
    std::printf("\n%s, %s", count_of(records, "record").c_str(), count_of(chunks, "chunk").c_str());
    if (skipped > 0) std::printf(", %s skipped", count_of(skipped, "other record").c_str());
    // With 12 records promised and 10 found, this adds "the file ends after 10 of 12 records".
    // Skipped records don't count towards the 10.
    if (records < result.header.record_count) {
      std::printf(" (the file ends after %llu of %u records)", static_cast<unsigned long long>(records),
                  static_cast<unsigned>(result.header.record_count));
    }
    std::printf("\n");
    print_own_delays(result);
  }

 private:
  // FLC frames that give their own delays make the header's timing wrong:
  // their sum is what play and the exports take.
  void print_own_delays(const exporter::InspectResult& result) const {
    std::uint32_t frames = 0;
    bool own = false;
    exporter::FrameDurations durations;
    for (const RecordFacts& r : result.records) {
      // Only shown frames count: with 10 frames in the header, a record numbered 10 or above is
      // left out, so its delay neither lengthens the sum nor triggers the line.
      if (!r.number || *r.number >= header_.frames) continue;
      // One differing frame is enough, but the loop goes on because the sum needs the delays of
      // all frames.
      own = own || r.delay_ms != header_.delay_ms;
      // Called for its effect on the running total, which total_ms gives after the loop.
      durations.next_ms(pictures::frame_delay(header_, r));
      ++frames;
    }
    if (!own) return;
    std::printf("frames give their own delays: %.2f s for %s\n",
                static_cast<double>(durations.total_ms()) / 1000, count_of(frames, "frame").c_str());
  }

  HeaderFacts header_;
  std::string path_;
  bool& listed_before_;
  Variant variant_ = Variant::Fli;
  // True from record_started until record_read or end_line writes the newline.
  bool line_open_ = false;
};

}  // namespace

// Standard output is flushed first, so that the listing so far appears above the message when both
// streams reach one terminal.
void report(const base::Error& error) {
  flush_output();
  leave_progress_line();
  std::fprintf(stderr, "flitool: %s\n", error.message().c_str());
  std::fflush(stderr);
}

int end_command(const base::Status& outcome) {
  if (outcome) return base::STATUS_DONE;
  report(outcome.error());
  return base::exit_status(outcome.error().kind);
}

// Can be folded over many files starting from 0: 0 and 255 give 255, then 255 and 1 give 1. Of two
// other non-zero statuses the first is kept.
int worse_status(int a, int b) {
  if (a == base::STATUS_FAILED || b == base::STATUS_FAILED) return base::STATUS_FAILED;
  return a != 0 ? a : b;
}

std::string timing_of(const HeaderFacts& h) {
  const std::string speed = std::to_string(h.speed);
  // Answered before the division below, as this speed has no frame rate to state.
  if (h.speed == 0) return speed + ": as fast as shown (one frame a refresh)";
  // A made-up record carrying the header's own delay, so that frame_delay yields the nominal time
  // of a frame.
  RecordFacts frame;
  frame.delay_ms = h.delay_ms;
  const pictures::FrameDelay delay = pictures::frame_delay(h, frame);
  // Divided as doubles, since whole numbers would lose the fraction: 7 units at 70 a second are
  // 0.1 s, giving 10.00 frames/s and 5.00 s for 50 frames.
  const double frame_seconds = static_cast<double>(delay.units) / static_cast<double>(delay.units_per_second);
  char text[160];
  std::snprintf(text, sizeof text, "%s: %.2f frames/s, %.2f s for %s",
                h.variant == Variant::Fli
                    ? (speed + " (1/" + std::to_string(fli::TICKS_PER_SECOND) + " s)").c_str()
                    : (speed + " ms").c_str(),
                1 / frame_seconds, frame_seconds * h.frames, count_of(h.frames, "frame").c_str());
  return text;
}

// Only 1 is singular, so 0 gives "0 records". The s goes at the end, which lets a phrase such as
// "other record" work as the noun.
std::string count_of(std::uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// An unknown 0x0163 comes out as "0x0163" for FLC but as "0x63" for FLI, where the high byte is
// dropped.
std::string chunk_type_name(std::uint16_t type, Variant variant) {
  if (variant == Variant::Flc) {
    // FLC readers match the whole type word.
    switch (type) {
      case fli::FLC_COLOR_256:
        return "FLI_COLOR256";
      case fli::FLC_WORD_DELTA:
        return "FLI_SS2";
      case fli::FLC_THUMBNAIL:
        return "FLI_PSTAMP";
      case fli::FLI_COLOR:
      case fli::FLI_LC:
      case fli::FLI_BLACK:
      case fli::FLI_BRUN:
      case fli::FLI_COPY:
        // Recurses once at most, as the FLI branch never calls back.
        return chunk_type_name(type, Variant::Fli);
      default:
        break;
    }
    // Room for "0x", four digits and the terminator, the longest a 16-bit type needs.
    char code[8];
    std::snprintf(code, sizeof code, type > 0xFF ? "0x%04x" : "0x%02x", static_cast<unsigned>(type));
    return code;
  }
  switch (static_cast<std::uint8_t>(type & 0xFF)) {
    case fli::FLI_COLOR:
      return "FLI_COLOR";
    case fli::FLI_LC:
      return "FLI_LC";
    case fli::FLI_BLACK:
      return "FLI_BLACK";
    case fli::FLI_BRUN:
      return "FLI_BRUN";
    case fli::FLI_COPY:
      return "FLI_COPY";
    default:
      break;
  }
  char code[8];
  std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(type & 0xFF));
  return code;
}

// Built by hand: strings pass through json_quote, while numbers are written as plain decimals.
std::string info_json(const std::string& path, const exporter::InspectResult& result) {
  std::string out = "{\n  \"file\": " + base::json_quote(path) + ",\n  \"header\": ";
  const Variant variant = result.header.variant;
  const auto number = [](std::uint64_t value) { return std::to_string(value); };
  if (result.header_read) {
    const HeaderFacts& h = result.header;
    out += "{\"size\": " + number(h.size) + ", \"magic\": " + number(h.magic) +
           ", \"frames\": " + number(h.frames) + ", \"records\": " + number(h.record_count) +
           ", \"width\": " + number(h.width) + ", \"height\": " + number(h.height) +
           ", \"speed\": " + number(h.speed);
    // These keys are absent for FLI, as is each record's delay_ms below.
    if (h.variant == Variant::Flc) {
      out += ", \"aspect_dx\": " + number(h.aspect_dx) + ", \"aspect_dy\": " + number(h.aspect_dy);
    }
    out += "}";
  } else {
    out += "null";
  }
  out += ",\n  \"records\": [";
  std::uint64_t records_decoded = 0, chunks_decoded = 0;
  for (std::size_t i = 0; i < result.records.size(); ++i) {
    const RecordFacts& r = result.records[i];
    records_decoded += r.decoded ? 1 : 0;
    // The comma goes before each entry but the first, so none trails after the last, whichever
    // branch writes it.
    out += i == 0 ? "\n    " : ",\n    ";
    if (!r.number) {
      out += "{\"record\": null, \"offset\": " + number(r.file_offset) + ", \"size\": " + number(r.size) +
             ", \"magic\": " + number(r.magic) + ", \"skipped\": true}";
      continue;
    }
    out += "{\"record\": " + number(*r.number) + ", \"offset\": " + number(r.file_offset) +
           ", \"size\": " + number(r.size) + ", \"magic\": " + number(r.magic) +
           ", \"chunk_count\": " + number(r.chunk_count);
    if (variant == Variant::Flc) out += ", \"delay_ms\": " + number(r.delay_ms);
    out += std::string(", \"decoded\": ") + (r.decoded ? "true" : "false") + ", \"chunks\": [";
    for (std::size_t j = 0; j < r.chunks.size(); ++j) {
      const ChunkFacts& c = r.chunks[j];
      chunks_decoded += c.decoded ? 1 : 0;
      out += j == 0 ? "" : ", ";
      // A chunk that was not decoded has a null length, to keep it apart from one that read 0
      // bytes.
      out += "{\"type\": " + number(c.type) +
             ", \"name\": " + base::json_quote(chunk_type_name(c.type, variant)) +
             ", \"offset\": " + number(c.file_offset) + ", \"size\": " + number(c.size) +
             ", \"length\": " + (c.decoded ? number(c.length_bytes) : "null") +
             ", \"decoded\": " + (c.decoded ? "true" : "false") + "}";
    }
    out += "]}";
  }
  out += result.records.empty() ? "]" : "\n  ]";
  // A file whose frame records end before its header's count ends early:
  // the player stops there as at its ring record, without a fault.
  std::uint64_t frame_records = 0;
  for (const RecordFacts& r : result.records) frame_records += r.number ? 1u : 0u;
  // Requires a reading without a fault: 8 of 10 records then give ends_early true and complete
  // false, while a fault after 8 leaves both false.
  const bool ends_early = result.header_read && result.status == pictures::STATUS_READ &&
                          frame_records < result.header.record_count;
  // A fault's words, as the message on standard error gives them.
  const bool has_fault = result.error && result.error->kind == base::ErrorKind::Fault;
  out += ",\n  \"records_decoded\": " + number(records_decoded) +
         ",\n  \"chunks_decoded\": " + number(chunks_decoded) +
         ",\n  \"complete\": " + (result.status == pictures::STATUS_READ && !ends_early ? "true" : "false") +
         ",\n  \"ends_early\": " + (ends_early ? "true" : "false") +
         ",\n  \"fault\": " + (has_fault ? base::json_quote(result.error->what) : "null") + "\n}\n";
  return out;
}

base::Status print_info_listing(const std::string& path, bool& listed_before) {
  TextListing listing(path, listed_before);
  const exporter::InspectResult result = exporter::inspect_file(path, &listing);
  // Runs before the error is returned, so an open record line is ended by the time the caller
  // reports it.
  listing.finish(result);
  if (result.error) return *result.error;
  return {};
}

}  // namespace flitool
