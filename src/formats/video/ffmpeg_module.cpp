// The video module: FFmpeg's encoder and muxer behind the plain boundary of
// encoder_module.h. Built alone into flitool-video.so, with nothing of the
// project's but that header.
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "formats/video/encoder_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;
// Timestamps count milliseconds, so no frame's delay is rounded again.
constexpr AVRational MILLISECONDS{1, 1000};

std::string av_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Fills `why` with `what` and returns FLI_VIDEO_FAILED, for the calls that fail.
int say(const std::string& what, char* why, std::size_t why_size) {
  if (why_size > 0) std::snprintf(why, why_size, "%s", what.c_str());
  return FLI_VIDEO_FAILED;
}

int no_memory(char* why, std::size_t why_size) {
  say("out of memory", why, why_size);
  return FLI_VIDEO_NO_MEMORY;
}

// FFmpeg's code for a failure, or x264's, which only logs that an allocation
// failed: the allocation left ENOMEM in errno, which each call of the
// boundary clears when it starts.
int say(const std::string& what, int code, char* why, std::size_t why_size) {
  if (code == AVERROR(ENOMEM) || errno == ENOMEM) return no_memory(why, why_size);
  return say(what + ": " + av_reason(code), why, why_size);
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

struct FliVideoEncoder {
  FliVideoOutput output{};
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
  std::unique_ptr<AVFrame, FrameDeleter> frame;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  AVStream* stream = nullptr;
  std::int64_t next_pts_ms = 0;
  // Each frame's duration by its timestamp, given to its packet, so that the
  // last frame lasts as long as it should.
  std::map<std::int64_t, std::int64_t> durations_ms;

  ~FliVideoEncoder() {
    if (format) avformat_free_context(format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  static int write_bytes(void* opaque, std::uint8_t* bytes, int count) {
    const FliVideoOutput& out = static_cast<FliVideoEncoder*>(opaque)->output;
    return out.write(out.opaque, bytes, static_cast<std::size_t>(count)) == 0 ? count : AVERROR(EIO);
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const FliVideoOutput& out = static_cast<FliVideoEncoder*>(opaque)->output;
    // The output's -errno is FFmpeg's AVERROR(errno).
    if (whence & AVSEEK_SIZE) return out.size(out.opaque);
    return out.seek(out.opaque, offset, whence & ~AVSEEK_FORCE);
  }

  // Sends `frame` (null to drain) and writes every packet that comes out.
  int encode(const AVFrame* picture, char* why, std::size_t why_size) {
    int code = avcodec_send_frame(codec.get(), picture);
    if (code < 0) return say("the encoder refuses a frame", code, why, why_size);
    for (;;) {
      code = avcodec_receive_packet(codec.get(), packet.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 0;
      if (code < 0) return say("the encoder fails", code, why, why_size);
      const auto duration = durations_ms.find(packet->pts);
      if (duration != durations_ms.end()) {
        packet->duration = duration->second;
        durations_ms.erase(duration);
      }
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_interleaved_write_frame(format, packet.get());
      if (code < 0) return say("the video cannot be written", code, why, why_size);
    }
  }
};

namespace {

void quiet_messages() { av_log_set_level(AV_LOG_QUIET); }

int open_encoder(const FliVideoSettings* settings, const FliVideoOutput* output, FliVideoEncoder** opened,
                 char* why, std::size_t why_size) {
  errno = 0;
  const bool lossless = settings->lossless != 0;
  const bool h264 = !lossless && settings->container != FLI_VIDEO_WEBM;
  const char* encoder_name = lossless ? "ffv1" : h264 ? "libx264" : "libvpx-vp9";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (!encoder) {
    return say(std::string("this system's FFmpeg has no ") + encoder_name + " encoder, which " +
                   (lossless ? "lossless video"
                    : h264   ? "H.264 in MP4 and MKV"
                             : "VP9 in WebM") +
                   " needs",
               why, why_size);
  }
  auto e = std::make_unique<FliVideoEncoder>();
  e->output = *output;

  const char* muxer = settings->container == FLI_VIDEO_MP4        ? "mp4"
                      : settings->container == FLI_VIDEO_MATROSKA ? "matroska"
                                                                  : "webm";
  int code = avformat_alloc_output_context2(&e->format, nullptr, muxer, nullptr);
  if (code < 0 || !e->format) {
    return say(std::string("this system's FFmpeg has no ") + muxer + " muxer", why, why_size);
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
  if (!buffer) {
    return no_memory(why, why_size);
  }
  e->io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, e.get(), nullptr, &FliVideoEncoder::write_bytes,
                             settings->stream ? nullptr : &FliVideoEncoder::seek);
  if (!e->io) {
    av_free(buffer);
    return no_memory(why, why_size);
  }
  e->io->seekable = settings->stream ? 0 : AVIO_SEEKABLE_NORMAL;
  e->format->pb = e->io;
  e->format->flags |= AVFMT_FLAG_CUSTOM_IO;

  e->codec.reset(avcodec_alloc_context3(encoder));
  if (!e->codec) {
    return no_memory(why, why_size);
  }
  AVCodecContext& c = *e->codec;
  c.width = settings->width;
  c.height = settings->height;
  c.pix_fmt = lossless ? AV_PIX_FMT_BGR0 : settings->full_chroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
  c.time_base = MILLISECONDS;
  c.thread_count = 0;  // as many as the machine has
  c.framerate = av_d2q(
      static_cast<double>(settings->nominal_units_per_second) / static_cast<double>(settings->nominal_units),
      100000);
  c.sample_aspect_ratio = AVRational{settings->aspect_across, settings->aspect_down};
  av_reduce(&c.sample_aspect_ratio.num, &c.sample_aspect_ratio.den, c.sample_aspect_ratio.num,
            c.sample_aspect_ratio.den, 1 << 16);
  if (lossless) {
    // The pictures' own red, green and blue, as sRGB.
    c.colorspace = AVCOL_SPC_RGB;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_IEC61966_2_1;
    c.color_range = AVCOL_RANGE_JPEG;
  } else {
    c.colorspace = AVCOL_SPC_BT709;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
  }
  // Each chroma sample is the mean of its own block.
  c.chroma_sample_location = AVCHROMA_LOC_CENTER;
  if (e->format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  if (lossless) {
    // Version 3 codes slices on threads of their own and checks each slice.
    c.level = 3;
    av_dict_set(&options, "slicecrc", "1", 0);
  } else if (h264) {
    av_dict_set_int(&options, "crf", settings->crf, 0);
    av_dict_set(&options, "preset", "medium", 0);
  } else {
    av_dict_set_int(&options, "crf", settings->crf, 0);
    // Constant quality: the crf alone, no bit rate aimed at.
    c.bit_rate = 0;
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set(&options, "cpu-used", "4", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  }
  errno = 0;
  code = avcodec_open2(&c, encoder, &options);
  // What the encoder did not take is left in the dictionary.
  const AVDictionaryEntry* unused = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  const std::string unused_name = unused ? unused->key : "";
  av_dict_free(&options);
  if (code < 0) {
    return say(std::string("the ") + encoder_name + " encoder refuses the settings", code, why, why_size);
  }
  if (!unused_name.empty()) {
    return say(std::string("the ") + encoder_name + " encoder has no setting " + unused_name, why, why_size);
  }

  e->stream = avformat_new_stream(e->format, nullptr);
  if (!e->stream) {
    return no_memory(why, why_size);
  }
  e->stream->time_base = MILLISECONDS;
  e->stream->sample_aspect_ratio = c.sample_aspect_ratio;
  code = avcodec_parameters_from_context(e->stream->codecpar, &c);
  if (code < 0) {
    return say("the stream cannot be described", code, why, why_size);
  }

  AVDictionary* muxer_options = nullptr;
  // MP4 counts in the stream's own milliseconds, not the sixteen times finer
  // unit FFmpeg would choose, so that its offsets hold frames sixteen times
  // as long (MP4_MAX_FRAME_MS).
  if (settings->container == FLI_VIDEO_MP4) av_dict_set(&muxer_options, "video_track_timescale", "1000", 0);
  // A stream cannot be sought back into, so the MP4 index goes in fragments.
  if (settings->container == FLI_VIDEO_MP4 && settings->stream) {
    av_dict_set(&muxer_options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
  }
  code = avformat_write_header(e->format, &muxer_options);
  av_dict_free(&muxer_options);
  if (code < 0) {
    return say("the video cannot be started", code, why, why_size);
  }

  e->frame.reset(av_frame_alloc());
  e->packet.reset(av_packet_alloc());
  if (!e->frame || !e->packet) {
    return no_memory(why, why_size);
  }
  e->frame->format = c.pix_fmt;
  e->frame->width = c.width;
  e->frame->height = c.height;
  code = av_frame_get_buffer(e->frame.get(), 0);
  if (code < 0) {
    return say("no memory for a frame", code, why, why_size);
  }
  *opened = e.release();
  return 0;
}

int frame_planes(FliVideoEncoder* e, FliVideoPlanes* planes, char* why, std::size_t why_size) {
  errno = 0;
  // The encoder may still hold the last frame's planes.
  const int code = av_frame_make_writable(e->frame.get());
  if (code < 0) return say("no memory for a frame", code, why, why_size);
  const AVFrame& f = *e->frame;
  *planes = {f.data[0], f.data[1], f.data[2], static_cast<std::size_t>(f.linesize[0]),
             static_cast<std::size_t>(f.linesize[1])};
  return 0;
}

int send_frame(FliVideoEncoder* e, std::int64_t duration_ms, char* why, std::size_t why_size) {
  errno = 0;
  AVFrame& f = *e->frame;
  const AVCodecContext& c = *e->codec;
  f.pts = e->next_pts_ms;
  f.sample_aspect_ratio = c.sample_aspect_ratio;
  f.colorspace = c.colorspace;
  f.color_primaries = c.color_primaries;
  f.color_trc = c.color_trc;
  f.color_range = c.color_range;
  f.chroma_location = c.chroma_sample_location;
  e->durations_ms[e->next_pts_ms] = duration_ms;
  e->next_pts_ms += duration_ms;
  return e->encode(&f, why, why_size);
}

int finish_video(FliVideoEncoder* e, char* why, std::size_t why_size) {
  errno = 0;
  if (const int failed = e->encode(nullptr, why, why_size)) return failed;
  const int code = av_write_trailer(e->format);
  if (code < 0) return say("the video cannot be ended", code, why, why_size);
  avio_flush(e->io);
  return e->io->error < 0 ? say("the video cannot be written", e->io->error, why, why_size) : 0;
}

void close_encoder(FliVideoEncoder* e) { delete e; }

constexpr FliVideoFunctions FUNCTIONS{FLI_VIDEO_MODULE_VERSION,
                                      quiet_messages,
                                      open_encoder,
                                      frame_planes,
                                      send_frame,
                                      finish_video,
                                      close_encoder};

}  // namespace

extern "C" __attribute__((visibility("default"))) const FliVideoFunctions* fli_video_module() {
  return &FUNCTIONS;
}
