/* libflic: reading and writing FLI and FLC animations.
 *
 * A file is read a frame at a time through an opaque handle: by path, from
 * memory, or through read (and optionally seek) callbacks. Every call returns
 * a status; a handle's messages, pictures and palettes stay valid until the
 * next call on it. Handles are independent: threads may each use their own at
 * once. The library never ends the process, never writes to standard output
 * or error and installs no signal handler.
 *
 * Within soname libflic.so.0 functions may be added; none of these changes
 * its signature or meaning, and the three structs keep their layout. */
#ifndef FLIC_H
#define FLIC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { FLIC_OK = 0, FLIC_END = 1, FLIC_ERR_IO = -1, FLIC_ERR_FORMAT = -2, FLIC_ERR_MEMORY = -3,
       FLIC_ERR_ARGUMENT = -4, FLIC_ERR_UNSUPPORTED = -5 };
enum { FLIC_FLI = 1, FLIC_FLC = 2 };
typedef struct flic_file flic_file;
typedef struct flic_writer flic_writer;
typedef struct flic_io {          /* copied at open */
  ptrdiff_t (*read)(void* user, void* buffer, size_t size);  /* bytes read (may be fewer), 0 at the end, -1 on error */
  int (*seek)(void* user, uint64_t offset);                  /* from the first byte read; 0 or -1; NULL: cannot seek */
} flic_io;
typedef struct flic_info {
  uint32_t width, height;         /* 320x200 for FLI, whatever its header says */
  uint32_t frames;                /* as the header says */
  uint16_t magic;                 /* 0xAF11 or 0xAF12 */
  uint32_t delay_ms;              /* the header's speed in milliseconds, rounded */
  uint32_t aspect_x, aspect_y;    /* the shape of a pixel as play shows it: 5:6 for 320x200 */
  uint8_t header[128];            /* the header as stored, for the fields engines keep their own data in */
} flic_info;
typedef struct flic_frame {
  uint32_t number;                /* from 0 in each pass */
  const uint8_t* pixels;          /* width x height colour indices, rows `stride` bytes apart */
  size_t stride;
  const uint8_t* palette;         /* 256 x red, green, blue, 0-255, as flitool's PNG frames hold them */
  int palette_changed;            /* differs from the frame before */
  uint32_t delay_ms;              /* as the exports carry it: the running sum of delays rounded to ms, less the previous end */
  uint32_t changed_x, changed_y, changed_width, changed_height;  /* where indices may differ from the frame before */
} flic_frame;

/* The library's version, such as "0.2.0". */
const char* flic_version_string(void);

/* An open gives a handle even when it fails, for flic_error_message and
 * flic_close (every other call on it returns the open's error); only when
 * memory runs out is *file NULL, and flic_error_message(NULL) says so. */
int flic_open(const char* path, flic_file** file);
int flic_open_memory(const void* data, size_t size, flic_file** file);   /* not copied; kept until close */
int flic_open_io(const flic_io* io, void* user, flic_file** file);
int flic_get_info(const flic_file* file, flic_info* info);
/* The next frame of the pass: FLIC_OK with *frame set; after the last frame
 * the ring record is read and FLIC_END returned, again until a rewind. A fault
 * in the file is FLIC_ERR_FORMAT, its words in flic_error_message. */
int flic_next_frame(flic_file* file, flic_frame* frame);
/* The next frame is frame 0 as later passes show it (through the ring record
 * when there is one). FLIC_ERR_UNSUPPORTED on a stream that cannot seek. */
int flic_rewind(flic_file* file);
/* The next frame is frame `frame`, whole. FLIC_ERR_ARGUMENT at or past the
 * header's frames; going back on a stream that cannot seek,
 * FLIC_ERR_UNSUPPORTED. */
int flic_seek_frame(flic_file* file, uint32_t frame);
const char* flic_error_message(const flic_file* file);    /* why the last call failed; "" when none */
void flic_close(flic_file* file);                          /* NULL is fine */

/* A new file at `path`, FLIC_FLI (320x200 only) or FLIC_FLC, written whole
 * and renamed into place by flic_writer_finish. */
int flic_writer_open(const char* path, int variant, uint32_t width, uint32_t height, uint32_t delay_ms,
                     flic_writer** writer);
int flic_writer_add(flic_writer* writer, const uint8_t* pixels, size_t stride, const uint8_t palette[768]);
int flic_writer_finish(flic_writer* writer);               /* writes the ring record and commits the file */
const char* flic_writer_error_message(const flic_writer* writer);
void flic_writer_close(flic_writer* writer);               /* frees; an unfinished file is discarded */

#ifdef __cplusplus
}
#endif

#endif /* FLIC_H */
