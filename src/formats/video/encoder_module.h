// The boundary between the video writer and FFmpeg's libraries. FFmpeg and
// the hundred libraries it depends on cost every program that links them
// about 50 ms at start, spent by the dynamic loader; so they are linked into
// a module of their own (flitool-video.so), which the writer loads when a
// video is made, and the programs start without them. The boundary is plain
// C, so that the module holds no copy of the project's own code.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Raised whenever a function or a field below changes meaning.
#define FLI_VIDEO_MODULE_VERSION 3
// The function the module exports.
#define FLI_VIDEO_MODULE_ENTRY "fli_video_module"

enum FliVideoContainer { FLI_VIDEO_MP4 = 0, FLI_VIDEO_MATROSKA = 1, FLI_VIDEO_WEBM = 2 };

struct FliVideoSettings {
  int container;      // an FliVideoContainer
  int width, height;  // of the video, after scaling
  int full_chroma;    // 4:4:4 when not 0, else 4:2:0
  int crf;            // already within the encoder's range
  int aspect_across, aspect_down;
  int nominal_units, nominal_units_per_second;  // a typical frame's delay
  int stream;                                   // not 0 when the output cannot be sought in
  // Not 0 for FFV1 in Matroska, every pixel exact: its one plane (y below)
  // holds 4 bytes a pixel, blue, green, red and one unused; crf and
  // full_chroma are unused.
  int lossless;
};

// Where the module writes. write returns 0 when every byte went; seek is as
// lseek's (returning the new offset, or -errno), size the file's size or
// -errno. None is called for a stream but write.
struct FliVideoOutput {
  void* opaque;
  int (*write)(void* opaque, const std::uint8_t* bytes, std::size_t count);
  std::int64_t (*seek)(void* opaque, std::int64_t offset, int whence);
  std::int64_t (*size)(void* opaque);
};

// The frame the module encodes next, written by the caller.
struct FliVideoPlanes {
  std::uint8_t* y;
  std::uint8_t* cb;
  std::uint8_t* cr;
  std::size_t y_stride;
  std::size_t chroma_stride;
};

struct FliVideoEncoder;

// Each call that can fail returns FLI_VIDEO_DONE, or another outcome with
// one line of why in `why` (`why_size` bytes at the most, its end included).
// FLI_VIDEO_NO_MEMORY is an allocation that failed, in FFmpeg or an encoder.
enum FliVideoOutcome { FLI_VIDEO_DONE = 0, FLI_VIDEO_FAILED = 1, FLI_VIDEO_NO_MEMORY = 2 };

struct FliVideoFunctions {
  int version;  // FLI_VIDEO_MODULE_VERSION
  // Stops the libraries writing their own notes to standard error.
  void (*quiet)();
  // Sets `encoder` when it is done.
  int (*open)(const FliVideoSettings* settings, const FliVideoOutput* output, FliVideoEncoder** encoder,
              char* why, std::size_t why_size);
  // The planes of the next frame, writable.
  int (*planes)(FliVideoEncoder* encoder, FliVideoPlanes* planes, char* why, std::size_t why_size);
  // Encodes the planes as a frame shown for `duration_ms` (at least 1).
  int (*send)(FliVideoEncoder* encoder, std::int64_t duration_ms, char* why, std::size_t why_size);
  // Drains the encoder and ends the container.
  int (*finish)(FliVideoEncoder* encoder, char* why, std::size_t why_size);
  void (*close)(FliVideoEncoder* encoder);
};

using FliVideoModuleEntry = const FliVideoFunctions* (*)();

}  // extern "C"
