#include "formats/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "base/clock.h"
#include "formats/video/yuv.h"

namespace formats::video {

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;
// Timestamps count milliseconds, so no frame's delay is rounded again.
constexpr AVRational MILLISECONDS{1, 1000};

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

base::Result<Container> container_for(const std::string& name) {
  const auto dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "mp4") return Container::Mp4;
  if (extension == "mkv") return Container::Matroska;
  if (extension == "webm") return Container::WebM;
  return base::fail(name, "a video is named .mp4, .mkv or .webm");
}

void quiet_library_messages() { av_log_set_level(AV_LOG_QUIET); }

struct VideoWriter::State {
  base::OutputFile* out = nullptr;
  base::Status write_status;  // the first failed write, which FFmpeg only sees as EIO
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
  std::unique_ptr<AVFrame, FrameDeleter> frame;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  AVStream* stream = nullptr;
  std::uint32_t width = 0, height = 0, scale = 1;
  bool subsampled = true;
  std::int64_t next_pts_ms = 0;
  // Each frame's duration by its timestamp, given to its packet, so that the
  // last frame lasts as long as it should.
  std::map<std::int64_t, std::int64_t> durations_ms;
  std::uint32_t frames = 0;
  bool header_written = false;
  bool finished = false;
  VideoTimes times;

  ~State() {
    if (format) avformat_free_context(format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  base::Error failure(const std::string& what, int code) const {
    if (!write_status) return write_status.error();
    return base::fail(out->name(), what + ": " + av_reason(code));
  }

  static int write_bytes(void* opaque, std::uint8_t* bytes, int count) {
    auto* state = static_cast<State*>(opaque);
    if (!state->write_status) return AVERROR(EIO);
    state->write_status = state->out->write(bytes, static_cast<std::size_t>(count));
    return state->write_status ? count : AVERROR(EIO);
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* state = static_cast<State*>(opaque);
    const int fd = state->out->descriptor();
    if (whence & AVSEEK_SIZE) {
      struct stat facts {};
      return fstat(fd, &facts) == 0 ? static_cast<std::int64_t>(facts.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
  }

  // Sends `frame` (null to drain) and writes every packet that comes out.
  base::Status encode(const AVFrame* picture) {
    int code = avcodec_send_frame(codec.get(), picture);
    if (code < 0) return failure("the encoder refuses a frame", code);
    for (;;) {
      code = avcodec_receive_packet(codec.get(), packet.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
      if (code < 0) return failure("the encoder fails", code);
      const auto duration = durations_ms.find(packet->pts);
      if (duration != durations_ms.end()) {
        packet->duration = duration->second;
        durations_ms.erase(duration);
      }
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_interleaved_write_frame(format, packet.get());
      if (code < 0) return failure("the video cannot be written", code);
    }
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
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (!encoder) {
    return base::fail(out.name(), std::string("this system's FFmpeg has no ") + encoder_name +
                                      " encoder, which " + (h264 ? "H.264 in MP4 and MKV" : "VP9 in WebM") +
                                      " needs");
  }

  auto state = std::make_unique<State>();
  State& s = *state;
  s.out = &out;
  s.width = width;
  s.height = height;
  s.subsampled = !options.yuv444;
  s.scale = options.scale != 0 ? options.scale : s.subsampled ? 2 : 1;
  const std::uint64_t video_width = std::uint64_t{width} * s.scale;
  const std::uint64_t video_height = std::uint64_t{height} * s.scale;
  if (width == 0 || height == 0) return base::fail(out.name(), "the pictures are empty");
  // Both encoders take sides of at most 16384 pixels.
  if (video_width > 16384 || video_height > 16384) {
    return base::fail(out.name(), "a video of " + std::to_string(video_width) + "x" +
                                      std::to_string(video_height) +
                                      " is larger than the encoders take (16384 on a side)");
  }
  if (s.subsampled && (video_width % 2 != 0 || video_height % 2 != 0)) {
    return base::fail(out.name(), "4:2:0 video needs an even size, not " + std::to_string(video_width) + "x" +
                                      std::to_string(video_height) + ": scale it by 2 or keep full chroma");
  }

  const char* muxer = options.container == Container::Mp4        ? "mp4"
                      : options.container == Container::Matroska ? "matroska"
                                                                 : "webm";
  int code = avformat_alloc_output_context2(&s.format, nullptr, muxer, nullptr);
  if (code < 0 || !s.format)
    return base::fail(out.name(), std::string("this system's FFmpeg has no ") + muxer + " muxer");

  auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
  if (!buffer) return base::fail("out of memory");
  s.io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, &s, nullptr, &State::write_bytes,
                            out.streams() ? nullptr : &State::seek);
  if (!s.io) {
    av_free(buffer);
    return base::fail("out of memory");
  }
  s.io->seekable = out.streams() ? 0 : AVIO_SEEKABLE_NORMAL;
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  s.codec.reset(avcodec_alloc_context3(encoder));
  if (!s.codec) return base::fail("out of memory");
  AVCodecContext& c = *s.codec;
  c.width = static_cast<int>(video_width);
  c.height = static_cast<int>(video_height);
  c.pix_fmt = s.subsampled ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
  c.time_base = MILLISECONDS;
  c.thread_count = 0;  // as many as the machine has
  const pictures::FrameDelay nominal =
      options.nominal_delay.units > 0 && options.nominal_delay.units_per_second > 0
          ? options.nominal_delay
          : pictures::FrameDelay{1, 60};
  c.framerate =
      av_d2q(static_cast<double>(nominal.units_per_second) / static_cast<double>(nominal.units), 100000);
  c.sample_aspect_ratio = AVRational{options.sample_aspect.across, options.sample_aspect.down};
  av_reduce(&c.sample_aspect_ratio.num, &c.sample_aspect_ratio.den, c.sample_aspect_ratio.num,
            c.sample_aspect_ratio.den, 1 << 16);
  c.colorspace = AVCOL_SPC_BT709;
  c.color_primaries = AVCOL_PRI_BT709;
  c.color_trc = AVCOL_TRC_BT709;
  c.color_range = AVCOL_RANGE_MPEG;
  // Each chroma sample is the mean of its own block.
  c.chroma_sample_location = AVCHROMA_LOC_CENTER;
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* settings = nullptr;
  const int crf = options.crf.value_or(h264 ? X264_DEFAULT_CRF : VP9_DEFAULT_CRF);
  const int most_crf = h264 ? X264_MOST_CRF : VP9_MOST_CRF;
  if (crf < 0 || crf > most_crf) {
    return base::fail(out.name(), std::string("the crf of ") + encoder_name + " is 0 to " +
                                      std::to_string(most_crf) + ", not " + std::to_string(crf));
  }
  av_dict_set_int(&settings, "crf", crf, 0);
  if (h264) {
    av_dict_set(&settings, "preset", "medium", 0);
  } else {
    // Constant quality: the crf alone, no bit rate aimed at.
    c.bit_rate = 0;
    av_dict_set(&settings, "deadline", "good", 0);
    av_dict_set(&settings, "cpu-used", "4", 0);
    av_dict_set(&settings, "row-mt", "1", 0);
  }
  code = avcodec_open2(&c, encoder, &settings);
  // What the encoder did not take is left in the dictionary.
  const AVDictionaryEntry* unused = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const std::string unused_name = unused ? unused->key : "";
  av_dict_free(&settings);
  if (code < 0) return s.failure(std::string("the ") + encoder_name + " encoder refuses the settings", code);
  if (!unused_name.empty()) {
    return base::fail(out.name(),
                      std::string("the ") + encoder_name + " encoder has no setting " + unused_name);
  }

  s.stream = avformat_new_stream(s.format, nullptr);
  if (!s.stream) return base::fail("out of memory");
  s.stream->time_base = MILLISECONDS;
  s.stream->sample_aspect_ratio = c.sample_aspect_ratio;
  code = avcodec_parameters_from_context(s.stream->codecpar, &c);
  if (code < 0) return s.failure("the stream cannot be described", code);

  AVDictionary* raw_muxer_settings = nullptr;
  // A stream cannot be sought back into, so the MP4 index goes in fragments.
  if (options.container == Container::Mp4 && out.streams()) {
    av_dict_set(&raw_muxer_settings, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  }
  code = avformat_write_header(s.format, &raw_muxer_settings);
  av_dict_free(&raw_muxer_settings);
  if (code < 0) return s.failure("the video cannot be started", code);
  s.header_written = true;

  s.frame.reset(av_frame_alloc());
  s.packet.reset(av_packet_alloc());
  if (!s.frame || !s.packet) return base::fail("out of memory");
  s.frame->format = c.pix_fmt;
  s.frame->width = c.width;
  s.frame->height = c.height;
  code = av_frame_get_buffer(s.frame.get(), 0);
  if (code < 0) return s.failure("no memory for a frame", code);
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

  const base::SteadyNanoseconds started = base::steady_now_ns();
  // The encoder may still hold the last frame's planes.
  const int code = av_frame_make_writable(s.frame.get());
  if (code < 0) return s.failure("no memory for a frame", code);
  AVFrame& f = *s.frame;
  picture_to_yuv(picture, s.scale, s.subsampled,
                 YuvPlanes{f.data[0], f.data[1], f.data[2], static_cast<std::size_t>(f.linesize[0]),
                           static_cast<std::size_t>(f.linesize[1])});
  f.pts = s.next_pts_ms;
  f.sample_aspect_ratio = s.codec->sample_aspect_ratio;
  f.colorspace = s.codec->colorspace;
  f.color_primaries = s.codec->color_primaries;
  f.color_trc = s.codec->color_trc;
  f.color_range = s.codec->color_range;
  f.chroma_location = s.codec->chroma_sample_location;
  const base::SteadyNanoseconds converted = base::steady_now_ns();
  s.times.conversion_ns += converted - started;

  s.durations_ms[s.next_pts_ms] = duration_ms;
  s.next_pts_ms += duration_ms;
  base::Status status = s.encode(&f);
  s.times.encoding_ns += base::steady_now_ns() - converted;
  if (status) ++s.frames;
  return status;
}

base::Status VideoWriter::finish() {
  State& s = *state_;
  if (s.finished) return base::fail(s.out->name(), "the video is already ended");
  if (s.frames == 0) return base::fail(s.out->name(), "the video holds no frame");
  s.finished = true;
  const base::SteadyNanoseconds started = base::steady_now_ns();
  if (base::Status drained = s.encode(nullptr); !drained) return drained;
  const int code = av_write_trailer(s.format);
  if (code < 0) return s.failure("the video cannot be ended", code);
  avio_flush(s.io);
  if (!s.write_status) return s.write_status;
  s.times.encoding_ns += base::steady_now_ns() - started;
  return {};
}

}  // namespace formats::video
