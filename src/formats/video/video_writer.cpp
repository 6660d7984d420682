/*
 * Turns pictures into a compressed video written to an output file, with the encoding done by a
 * separately loaded module reached through a table of C functions. Opening checks the options,
 * loads that module on first use and hands it callbacks that write, seek and size the output. Each
 * added picture is then converted straight into the module's frame buffer and sent with its
 * duration, and finishing drains the encoder. One heap-held state joins the two sides: the
 * module's callbacks get its address, and the first failed write is kept there so that it can be
 * reported instead of the encoder's own complaint.
 */
#include "formats/video/video_writer.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <mutex>
#include <new>

#include "base/clock.h"
#include "formats/video/encoder_module.h"
#include "formats/video/yuv.h"

namespace formats::video {

namespace {

constexpr std::size_t WHY_BYTES = 512;

// Remembers the wish for silence when it comes before the module is loaded; atomic, as is the
// pointer below, because loading and quieting may run on different threads.
std::atomic<bool> quiet_wanted{false};
std::atomic<const FliVideoFunctions*> loaded_functions{nullptr};

// The module's path: beside the program's folder, as installed
// (bin/flitool and lib/<architecture>/flitool/flitool-video.so) and as built.
std::string module_path() {
  char program[PATH_MAX];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return FLI_VIDEO_MODULE_FROM_PROGRAM;
  const std::string path(program, static_cast<std::size_t>(length));
  // Keeps everything through the last slash: /usr/bin/flitool gives /usr/bin/ followed by the
  // constant.
  return path.substr(0, path.rfind('/') + 1) + FLI_VIDEO_MODULE_FROM_PROGRAM;
}

// The module's functions, loaded at the first call and kept for the life of
// the process.
base::Result<const FliVideoFunctions*> module_functions() {
  static std::once_flag once;
  static base::Result<const FliVideoFunctions*> loaded = base::fail("the video module is not loaded");
  // A failed load is kept as well: later calls get the same error and do not try again.
  std::call_once(once, [] {
    const std::string path = module_path();
    // RTLD_NOW resolves the module's functions here, so a missing one is an error now and not a
    // crash in mid-video. RTLD_LOCAL keeps its symbols from serving libraries loaded later. The
    // handle is never closed, so the function pointers stay valid.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      loaded =
          base::fail(std::string("video needs FFmpeg's libraries, which cannot be loaded: ") + dlerror());
      return;
    }
    const auto entry = reinterpret_cast<FliVideoModuleEntry>(dlsym(module, FLI_VIDEO_MODULE_ENTRY));
    const FliVideoFunctions* functions = entry ? entry() : nullptr;
    // The version is the table's first field and is compared before any of its function pointers
    // is used.
    if (!functions || functions->version != FLI_VIDEO_MODULE_VERSION) {
      loaded = base::fail(path, "is not this program's video module");
      return;
    }
    loaded = functions;
    // Stored before quiet_wanted is read, while quiet_library_messages sets the wish before it
    // reads this pointer. In whatever order two threads run, at least one sees the other's store
    // and calls quiet().
    loaded_functions = functions;
    if (quiet_wanted) functions->quiet();
  });
  return loaded;
}

}  // namespace

base::Result<Container> container_for(const std::string& name) {
  // Only what follows the last dot counts, in either case: clip.final.MKV gives mkv. A name
  // without a dot gives an empty extension and is refused.
  const auto dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "mp4") return Container::Mp4;
  if (extension == "mkv") return Container::Matroska;
  if (extension == "webm") return Container::WebM;
  return base::fail(name, "a video is named .mp4, .mkv or .webm");
}

void quiet_library_messages() {
  quiet_wanted = true;
  // At once when the module is loaded; else when it is.
  if (const FliVideoFunctions* functions = loaded_functions) functions->quiet();
}

// Lives on the heap at a fixed address, because the encoder keeps a pointer to it for its
// callbacks; moving a VideoWriter moves only the pointer to it.
struct VideoWriter::State {
  // Borrowed from the caller of open; it must outlive the encoder, whose callbacks use it.
  base::OutputFile* out = nullptr;
  base::Status write_status;  // the first failed write, which the encoder only sees as a failure
  const FliVideoFunctions* functions = nullptr;
  FliVideoEncoder* encoder = nullptr;
  std::uint32_t width = 0, height = 0, scale = 1;
  bool subsampled = true;
  bool lossless = false;
  std::uint32_t frames = 0;
  DurationLimit limit;
  std::int64_t end_ms = 0;  // of the frames added
  bool finished = false;
  VideoTimes times;
  char why[WHY_BYTES] = {};

  ~State() {
    // The encoder is null when open failed, and then there is nothing to close.
    if (encoder) functions->close(encoder);
  }

  // The encoder's failure, or the write's that caused it. An allocation that
  // failed in the module is thrown as one that failed here, which flitool
  // reports as such.
  base::Error failure(int outcome) const {
    // The write's error goes first, since the module knows it only as a general input/output
    // failure.
    if (!write_status) return write_status.error();
    if (outcome == FLI_VIDEO_NO_MEMORY) throw std::bad_alloc();
    return base::fail(out->name(), why);
  }

  static int write_bytes(void* opaque, const std::uint8_t* bytes, std::size_t count) {
    auto* state = static_cast<State*>(opaque);
    // After one failed write nothing more reaches the file, and the first error is not
    // overwritten.
    if (!state->write_status) return -1;
    state->write_status = state->out->write(bytes, count);
    return state->write_status ? 0 : -1;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const off_t at =
        lseek(static_cast<State*>(opaque)->out->descriptor(), static_cast<off_t>(offset), whence);
    return at < 0 ? -errno : static_cast<std::int64_t>(at);
  }

  static std::int64_t size(void* opaque) {
    struct stat facts {};
    if (fstat(static_cast<State*>(opaque)->out->descriptor(), &facts) != 0) return -errno;
    return static_cast<std::int64_t>(facts.st_size);
  }
};

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::VideoWriter(VideoWriter&&) noexcept = default;
VideoWriter& VideoWriter::operator=(VideoWriter&&) noexcept = default;
VideoWriter::~VideoWriter() = default;

std::uint32_t VideoWriter::scale() const { return state_->scale; }
std::uint32_t VideoWriter::frames_added() const { return state_->frames; }
const VideoTimes& VideoWriter::times() const { return state_->times; }

base::Result<VideoWriter> VideoWriter::open(base::OutputFile& out, std::uint32_t width, std::uint32_t height,
                                            const VideoOptions& options) {
  const bool h264 = options.container != Container::WebM;
  const char* encoder_name = h264 ? "libx264" : "libvpx-vp9";
  if (options.lossless && options.container != Container::Matroska) {
    return base::fail(out.name(), "a lossless video is FFV1 in Matroska (.mkv)");
  }
  auto state = std::make_unique<State>();
  State& s = *state;
  s.out = &out;
  s.limit = duration_limit(options.container);
  s.width = width;
  s.height = height;
  s.lossless = options.lossless;
  s.subsampled = !options.yuv444 && !options.lossless;
  // With no scale given, 4:2:0 doubles the picture: each pixel then covers the 2x2 block that
  // shares one chroma sample, and both sides come out even, 321x199 becoming 642x398.
  s.scale = options.scale != 0 ? options.scale : s.subsampled ? 2 : 1;
  // Multiplied in 64 bits, so that a huge scale cannot wrap round to a size that passes the limit
  // below.
  const std::uint64_t video_width = std::uint64_t{width} * s.scale;
  const std::uint64_t video_height = std::uint64_t{height} * s.scale;
  if (width == 0 || height == 0) return base::fail(out.name(), "the pictures are empty");
  // Both encoders take sides of at most 16384 pixels.
  if (video_width > 16384 || video_height > 16384) {
    return base::fail(out.name(), "a video of " + std::to_string(video_width) + "x" +
                                      std::to_string(video_height) +
                                      " is larger than the encoders take (16384 on a side)");
  }
  // Reached by an odd side with an odd scale: 321 at scale 3 is 963.
  if (s.subsampled && (video_width % 2 != 0 || video_height % 2 != 0)) {
    return base::fail(out.name(), "4:2:0 video needs an even size, not " + std::to_string(video_width) + "x" +
                                      std::to_string(video_height) + ": scale it by 2 or keep full chroma");
  }
  const int crf = options.crf.value_or(h264 ? X264_DEFAULT_CRF : VP9_DEFAULT_CRF);
  const int most_crf = h264 ? X264_MOST_CRF : VP9_MOST_CRF;
  const int least_crf = h264 ? X264_LEAST_CRF : 0;
  if (!options.lossless && (crf < least_crf || crf > most_crf)) {
    return base::fail(out.name(), std::string("the crf of ") + encoder_name + " is " +
                                      std::to_string(least_crf) + " to " + std::to_string(most_crf) +
                                      ", not " + std::to_string(crf));
  }

  // Loaded only after the options have passed, so a refused request does not pay for loading
  // FFmpeg.
  const base::Result<const FliVideoFunctions*> functions = module_functions();
  if (!functions) return base::fail(out.name(), functions.error().message());
  s.functions = *functions;

  // The module divides by the units to get a nominal frame rate, so a delay without positive parts
  // becomes 1/60 second. Timestamps come from the durations given to add, not from this.
  const base::FrameDelay nominal =
      options.nominal_delay.units > 0 && options.nominal_delay.units_per_second > 0 ? options.nominal_delay
                                                                                    : base::FrameDelay{1, 60};
  const FliVideoSettings settings{
      .container = options.container == Container::Mp4        ? FLI_VIDEO_MP4
                   : options.container == Container::Matroska ? FLI_VIDEO_MATROSKA
                                                              : FLI_VIDEO_WEBM,
      .width = static_cast<int>(video_width),
      .height = static_cast<int>(video_height),
      .full_chroma = s.subsampled ? 0 : 1,
      .crf = crf,
      .aspect_across = options.sample_aspect.across,
      .aspect_down = options.sample_aspect.down,
      .nominal_units = static_cast<int>(nominal.units),
      .nominal_units_per_second = static_cast<int>(nominal.units_per_second),
      .stream = out.streams() ? 1 : 0,
      .lossless = s.lossless ? 1 : 0,
  };
  // The module copies this table, so it may be a local; `s` itself must stay. The callbacks can
  // already run during open, when the container's header is written.
  const FliVideoOutput output{&s, &State::write_bytes, &State::seek, &State::size};
  if (const int outcome = s.functions->open(&settings, &output, &s.encoder, s.why, sizeof s.why))
    return s.failure(outcome);
  return VideoWriter(std::move(state));
}

base::Status VideoWriter::add(const base::Picture& picture, std::int64_t duration_ms) {
  State& s = *state_;
  if (s.finished) return base::fail(s.out->name(), "the video is already ended");
  if (picture.width != s.width || picture.height != s.height) {
    return base::fail(s.out->name(), "a picture of " + std::to_string(picture.width) + "x" +
                                         std::to_string(picture.height) + " in a video of " +
                                         std::to_string(s.width) + "x" + std::to_string(s.height));
  }
  if (duration_ms < 1) return base::fail(s.out->name(), "a video frame lasts at least 1 ms");
  // Tests both this frame's length and the end the video would reach, before anything is changed.
  if (base::Status held = check_duration(s.limit, duration_ms, s.end_ms + duration_ms); !held)
    return base::fail(s.out->name(), held.error().what);

  const base::SteadyNanoseconds started = base::steady_now_ns();
  // Asked for again for each frame, since the module may move to a new buffer while the encoder
  // still holds the last one.
  FliVideoPlanes planes{};
  if (const int outcome = s.functions->planes(s.encoder, &planes, s.why, sizeof s.why))
    return s.failure(outcome);
  if (s.lossless) {
    picture_to_bgr0(picture, s.scale, planes.y, planes.y_stride);
  } else {
    picture_to_yuv(picture, s.scale, s.subsampled,
                   YuvPlanes{planes.y, planes.cb, planes.cr, planes.y_stride, planes.chroma_stride});
  }
  const base::SteadyNanoseconds converted = base::steady_now_ns();
  s.times.conversion_ns += converted - started;

  const int failed = s.functions->send(s.encoder, duration_ms, s.why, sizeof s.why);
  s.times.encoding_ns += base::steady_now_ns() - converted;
  if (failed != 0) return s.failure(failed);
  // Counted only once the encoder has accepted the frame.
  s.end_ms += duration_ms;
  ++s.frames;
  return {};
}

base::Status VideoWriter::finish() {
  State& s = *state_;
  if (s.finished) return base::fail(s.out->name(), "the video is already ended");
  if (s.frames == 0) return base::fail(s.out->name(), "the video holds no frame");
  // Set before the module is called, so that after a failed ending neither add nor finish can
  // reach the encoder again.
  s.finished = true;
  const base::SteadyNanoseconds started = base::steady_now_ns();
  if (const int outcome = s.functions->finish(s.encoder, s.why, sizeof s.why)) return s.failure(outcome);
  // Catches a failed write even if the module reports success.
  if (!s.write_status) return s.write_status;
  s.times.encoding_ns += base::steady_now_ns() - started;
  return {};
}

}  // namespace formats::video
