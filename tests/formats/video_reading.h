// Videos read back with FFmpeg's own demuxers and decoders, and compared with
// the pictures that went in: Y'CbCr to RGB by BT.709's plain formulas in
// limited range, each picture scaled back down by averaging.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/picture.h"

namespace share_test {

// Decodes a video's best video stream from start to end, handing each frame to the caller's check
// as it comes out, and returns the stream's declared format and colour tags with the frame times
// in milliseconds. A check can score its frame with psnr_against, which undoes the colour
// conversion and the upscaling before comparing it with the source picture. Trouble on the way is
// reported as a test failure through GoogleTest, not in the result.
struct DecodedVideo {
  std::string codec;
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  AVRational sample_aspect{0, 1};
  AVColorSpace colour_space = AVCOL_SPC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  int width = 0, height = 0;
  std::vector<std::int64_t> pts_ms;
};

// Each decoded frame in presentation order, with its number from 0.
using FrameCheck = std::function<void(std::size_t, const AVFrame&)>;

// `check` runs during decoding, and the frame it gets is released right after it returns, so it
// must copy whatever it wants to keep.
inline DecodedVideo decode_video(const std::string& path, const FrameCheck& check) {
  DecodedVideo video;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "FFmpeg cannot open " << path;
    return video;
  }
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  const AVCodec* decoder = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    ADD_FAILURE() << "no video stream in " << path;
    avformat_close_input(&format);
    return video;
  }
  AVStream* stream = format->streams[index];
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(context, stream->codecpar);
  EXPECT_GE(avcodec_open2(context, decoder, nullptr), 0);
  video.codec = decoder->name;
  // These come from the stream's parameters, not from the decoded frames.
  video.pixel_format = static_cast<AVPixelFormat>(stream->codecpar->format);
  video.sample_aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  video.colour_space = stream->codecpar->color_space;
  video.primaries = stream->codecpar->color_primaries;
  video.transfer = stream->codecpar->color_trc;
  video.range = stream->codecpar->color_range;
  video.width = stream->codecpar->width;
  video.height = stream->codecpar->height;

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet may yield no frame or several, so this takes frames until the decoder wants more
  // input or has ended.
  auto receive = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      // With a time base of 1/12800, a timestamp of 512 becomes 40 ms.
      video.pts_ms.push_back(
          av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 1000}));
      // The time is pushed first, so the size less one is this frame's number.
      check(video.pts_ms.size() - 1, *frame);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      EXPECT_GE(avcodec_send_packet(context, packet), 0);
      receive();
    }
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input is over; without it the frames it still holds
  // back for reordering would be lost.
  avcodec_send_packet(context, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return video;
}

// The PSNR in dB of `frame`, turned to RGB and each scale x scale block
// averaged, against `picture`.
inline double psnr_against(const AVFrame& frame, const base::Picture& picture, std::uint32_t scale) {
  // Any other format is read as having chroma planes of full size. The samples are taken as 8-bit,
  // in separate Y', Cb and Cr planes.
  const bool subsampled = frame.format == AV_PIX_FMT_YUV420P;
  double squared_error = 0;
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (std::uint32_t dy = 0; dy < scale; ++dy) {
        for (std::uint32_t dx = 0; dx < scale; ++dx) {
          const std::uint32_t vx = x * scale + dx, vy = y * scale + dy;
          // In 4:2:0 each 2 x 2 block of pixels shares a chroma sample: columns 4 and 5 both read
          // column 2.
          const std::uint32_t cx = subsampled ? vx / 2 : vx, cy = subsampled ? vy / 2 : vy;
          // Limited range puts black at 16 and white at 235, here 0 and 1. Rows are linesize bytes
          // apart, which can be more than the width.
          const double luma =
              (frame.data[0][vy * static_cast<std::uint32_t>(frame.linesize[0]) + vx] - 16.0) / 219.0;
          // Chroma is centred on 128, so 16 to 240 becomes -0.5 to 0.5.
          const double pb =
              (frame.data[1][cy * static_cast<std::uint32_t>(frame.linesize[1]) + cx] - 128.0) / 224.0;
          const double pr =
              (frame.data[2][cy * static_cast<std::uint32_t>(frame.linesize[2]) + cx] - 128.0) / 224.0;
          const double r = luma + 2 * (1 - 0.2126) * pr;
          const double b = luma + 2 * (1 - 0.0722) * pb;
          // Green is what remains of luma once red and blue have their weighted shares, so it
          // needs both first. With neutral chroma all three equal luma.
          const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
          // Clamped for each pixel before averaging, so values out of range cannot offset others
          // in the block.
          sum[0] += std::clamp(r, 0.0, 1.0) * 255;
          sum[1] += std::clamp(g, 0.0, 1.0) * 255;
          sum[2] += std::clamp(b, 0.0, 1.0) * 255;
        }
      }
      const std::uint32_t colour = picture.colour(x, y);
      const double source[3] = {static_cast<double>((colour >> 16) & 0xFF),
                                static_cast<double>((colour >> 8) & 0xFF),
                                static_cast<double>(colour & 0xFF)};
      for (int i = 0; i < 3; ++i) {
        const double error = sum[i] / (scale * scale) - source[i];
        squared_error += error * error;
      }
    }
  }
  const double mean = squared_error / (3.0 * static_cast<double>(picture.pixel_count()));
  // An exact match would divide by zero, so it counts as 99 dB. A mean squared error of 65.025
  // gives 10 * log10(1000) = 30 dB.
  return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

}  // namespace share_test
