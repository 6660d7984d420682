/* A program outside the project that uses libflic as any other would: C99,
 * the installed header and the flags pkg-config gives.
 *
 *   flic_check list FILE...     each file's facts and frames, one line each,
 *                               read by path; the same reading from memory
 *                               and through a callback of 7 bytes a call
 *                               with no seek must give the same lines
 *   flic_check threads FILE...  the same readings on four threads at once,
 *                               equal to one thread's
 *   flic_check write FOLDER     a 640x480 FLC written and read back exact
 *
 * Every frame's changed area and palette flag are checked against the frame
 * before. Exits 0 when every check holds, else 1 with a line saying why. */
#define _POSIX_C_SOURCE 200809L

#include <flic.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A growing text. */
typedef struct {
  /* NULL until the first append, so a reader must check it before using it as a string; the owner
     of the listing frees it. */
  char* text;
  /* `length` leaves out the closing zero, while `capacity` has to have room for it. */
  size_t length, capacity;
} listing;

/* Adds at the end, doubling the room as often as needed: with 4000 characters held and 200 to add,
   4201 bytes are wanted and 4096 grows to 8192. Running out of memory ends the program, so callers
   need no check. */
static void append(listing* out, const char* text) {
  const size_t n = strlen(text);
  if (out->length + n + 1 > out->capacity) {
    size_t capacity = out->capacity ? out->capacity * 2 : 4096;
    while (capacity < out->length + n + 1) capacity *= 2;
    out->text = realloc(out->text, capacity);
    if (!out->text) {
      fprintf(stderr, "flic_check: out of memory\n");
      exit(1);
    }
    out->capacity = capacity;
  }
  /* One byte more than the length takes the closing zero along, so the text is a whole string
     after each append. */
  memcpy(out->text + out->length, text, n + 1);
  out->length += n;
}

/* Formats one line of at most 1023 characters; what is longer is cut by vsnprintf. */
static void add(listing* out, const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  append(out, line);
}

/* Takes the hash so far and returns it carried on, so a picture can be fed row by row without the
   bytes between its rows. The result is the same as for the packed picture. */
static uint64_t fnv(uint64_t hash, const uint8_t* bytes, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

/* A flag, not a count: it goes to 1 at the first failed check, stays there, and becomes the exit
   status. */
static int failures = 0;
static void failed(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fputs("flic_check: ", stderr);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
  failures = 1;
}

/* The lines of one reading of an open handle: its facts, then a line per
 * frame (number, pixels' and palette's hashes, delay), then how the pass
 * ended. The changed area and palette flag are checked on the way. */
static void list_file(flic_file* file, int status, const char* name, listing* out) {
  flic_info info;
  flic_frame frame;
  uint8_t* previous = NULL;
  uint8_t previous_palette[768];
  uint32_t expected = 0;
  /* `status` is what the open returned. A failed open is listed in one line and is no failed
     check, so that different ways of reading can be compared on bad files too. */
  if (status != FLIC_OK) {
    if (status == FLIC_ERR_FORMAT) {
      add(out, "fault %s\n", flic_error_message(file));
    } else {
      add(out, "io\n");
    }
    return;
  }
  if (flic_get_info(file, &info) != FLIC_OK) {
    failed("%s: no facts from an open file", name);
    return;
  }
  add(out, "info %lu %lu %lu %x %lu %lu:%lu\n", (unsigned long)info.width, (unsigned long)info.height,
      (unsigned long)info.frames, (unsigned)info.magic, (unsigned long)info.delay_ms, (unsigned long)info.aspect_x,
      (unsigned long)info.aspect_y);
  /* The picture before, packed without the stride. The cast makes the product a size_t before it
     can overflow 32 bits. */
  previous = malloc((size_t)info.width * info.height);
  if (!previous) {
    failed("out of memory");
    return;
  }
  for (;;) {
    uint64_t pixels = 0xcbf29ce484222325ULL;
    uint32_t y;
    status = flic_next_frame(file, &frame);
    if (status != FLIC_OK) break;
    /* Numbers must run from 0 without gaps. The comparison has already raised `expected`, hence
       the 1 taken off in the message. */
    if (frame.number != expected++) failed("%s: frame %lu numbered %lu", name, (unsigned long)(expected - 1),
                                           (unsigned long)frame.number);
    for (y = 0; y < info.height; ++y) {
      const uint8_t* row = frame.pixels + (size_t)y * frame.stride;
      uint8_t* kept = previous + (size_t)y * info.width;
      pixels = fnv(pixels, row, info.width);
      /* Frame 0 has nothing before it, and `previous` is still unset then. */
      if (frame.number > 0) {
        uint32_t x;
        for (x = 0; x < info.width; ++x) {
          /* The first comparison keeps the unsigned subtraction from wrapping, and no sum of
             position and width is formed that could overflow. For an area at 7 and 4 wide, x = 10
             gives 3 < 4 and is inside; x = 11 gives 4 and is outside. */
          const int inside = x >= frame.changed_x && x - frame.changed_x < frame.changed_width &&
                             y >= frame.changed_y && y - frame.changed_y < frame.changed_height;
          if (!inside && row[x] != kept[x]) {
            failed("%s: frame %lu changed (%lu, %lu) outside its changed area", name, (unsigned long)frame.number,
                   (unsigned long)x, (unsigned long)y);
            /* Leaves this row only, so a bad frame gives at most one message per row and the rest
               is still hashed. */
            break;
          }
        }
      }
      /* Must come after the comparison, which needs the old row. */
      memcpy(kept, row, info.width);
    }
    if (frame.number == 0 && (frame.changed_width != info.width || frame.changed_height != info.height)) {
      failed("%s: frame 0's changed area is not the whole picture", name);
    }
    /* Checked one way: a change without the flag fails, a flag without a change passes. On frame 0
       the kept palette is still unset, so it is left out. */
    if (frame.number > 0 && !frame.palette_changed && memcmp(previous_palette, frame.palette, 768) != 0) {
      failed("%s: frame %lu's palette changed unannounced", name, (unsigned long)frame.number);
    }
    memcpy(previous_palette, frame.palette, 768);
    add(out, "frame %lu %016llx %016llx %lu\n", (unsigned long)frame.number, (unsigned long long)pixels,
        (unsigned long long)fnv(0xcbf29ce484222325ULL, frame.palette, 768), (unsigned long)frame.delay_ms);
  }
  free(previous);
  if (status == FLIC_END) {
    add(out, "end\n");
    /* The end must be lasting, so one more call has to give it again; the same goes for a fault
       below. */
    if (flic_next_frame(file, &frame) != FLIC_END) failed("%s: no FLIC_END again after the end", name);
  } else if (status == FLIC_ERR_FORMAT) {
    add(out, "fault %s\n", flic_error_message(file));
    if (flic_next_frame(file, &frame) != FLIC_ERR_FORMAT) failed("%s: the fault not given again", name);
  } else {
    add(out, "io\n");
  }
}

/* Expects a handle even when the open fails, since list_file asks it for the fault's words. No
   handle at all counts as a failed check. */
static void list_by_path(const char* path, listing* out) {
  flic_file* file = NULL;
  const int status = flic_open(path, &file);
  if (!file) {
    failed("%s: no handle: %s", path, flic_error_message(NULL));
    return;
  }
  list_file(file, status, path, out);
  flic_close(file);
}

/* Reads to the end without asking for the size first. The caller frees the result. An empty file
   gives a buffer and size 0, because room is made before the first read. */
static uint8_t* whole_file(const char* path, size_t* size) {
  FILE* stream = fopen(path, "rb");
  uint8_t* bytes = NULL;
  size_t capacity = 0;
  *size = 0;
  if (!stream) return NULL;
  for (;;) {
    size_t got;
    /* Room is doubled when it is full, from 65536 to 131072 and on, so fread is never asked for 0
       bytes and a result of 0 means that nothing more came. */
    if (*size == capacity) {
      capacity = capacity ? 2 * capacity : 65536;
      bytes = realloc(bytes, capacity);
      if (!bytes) break;
    }
    got = fread(bytes + *size, 1, capacity - *size, stream);
    *size += got;
    if (got == 0) break;
  }
  fclose(stream);
  return bytes;
}

typedef struct {
  const uint8_t* bytes;
  /* `at` never passes `size`, so what is left cannot go below zero; the bytes stay the caller's. */
  size_t size, at;
} trickle;

/* At most 7 bytes a call. */
static ptrdiff_t read_trickle(void* user, void* buffer, size_t size) {
  trickle* t = user;
  size_t n = t->size - t->at;
  /* The smallest of what is left, 7 and the room offered. At the end this is 0, which tells the
     library that the input is over. */
  if (n > 7) n = 7;
  if (n > size) n = size;
  memcpy(buffer, t->bytes + t->at, n);
  t->at += n;
  return (ptrdiff_t)n;
}

static void list_from_memory(const uint8_t* bytes, size_t size, const char* name, listing* out) {
  flic_file* file = NULL;
  /* A missing buffer is replaced by a pointer that is not null, so the call is not refused for its
     pointer when the size is 0. */
  const int status = flic_open_memory(bytes ? (const void*)bytes : (const void*)"", size, &file);
  if (!file) {
    failed("%s: no handle", name);
    return;
  }
  list_file(file, status, name, out);
  flic_close(file);
}

static void list_through_callback(const uint8_t* bytes, size_t size, const char* name, listing* out) {
  flic_io io;
  /* Lives on this function's stack while the library reads through it, so the handle must be
     closed before returning. */
  trickle t;
  flic_file* file = NULL;
  int status;
  io.read = read_trickle;
  io.seek = NULL;
  t.bytes = bytes;
  t.size = size;
  t.at = 0;
  status = flic_open_io(&io, &t, &file);
  if (!file) {
    failed("%s: no handle", name);
    return;
  }
  list_file(file, status, name, out);
  /* Tried after the listing, as a rewind would disturb the pass. A failed open is left out because
     its handle answers with its own error. */
  if (status == FLIC_OK && flic_rewind(file) != FLIC_ERR_UNSUPPORTED) {
    failed("%s: a stream without seek rewound", name);
  }
  flic_close(file);
}

/* Lists each path into `out`. With `all_ways` the file is also read from memory and by callback
   into listings of their own, which are compared and dropped, so `out` holds the reading by path
   either way. */
static int list_files(int count, char** paths, int all_ways, listing* out) {
  int i;
  for (i = 0; i < count; ++i) {
    listing by_path = {0, 0, 0};
    add(out, "file %s\n", paths[i]);
    list_by_path(paths[i], &by_path);
    if (by_path.text) append(out, by_path.text);
    if (all_ways) {
      size_t size = 0;
      uint8_t* bytes = whole_file(paths[i], &size);
      listing memory = {0, 0, 0}, callback = {0, 0, 0};
      /* No buffer but a size above 0 means that memory ran out partway through the file, so there
         is nothing whole to compare. */
      if (!bytes && size != 0) {
        failed("%s: cannot read it", paths[i]);
      } else {
        list_from_memory(bytes, size, paths[i], &memory);
        list_through_callback(bytes, size, paths[i], &callback);
        /* The null checks come first because strcmp needs two strings, and a listing without lines
           has none. */
        if (!memory.text || !by_path.text || strcmp(memory.text, by_path.text) != 0) {
          failed("%s: read from memory differs from read by path", paths[i]);
        }
        if (!callback.text || !by_path.text || strcmp(callback.text, by_path.text) != 0) {
          failed("%s: read 7 bytes a call differs from read by path", paths[i]);
        }
      }
      free(bytes);
      free(memory.text);
      free(callback.text);
    }
    free(by_path.text);
  }
  return failures;
}

typedef struct {
  int count;
  char** paths;
  listing out;
} job;

/* Writes into the job's own listing, which the starting thread reads after joining. */
static void* run_job(void* argument) {
  job* j = argument;
  list_files(j->count, j->paths, 0, &j->out);
  return NULL;
}

static int threads(int count, char** paths) {
  listing alone = {0, 0, 0};
  job jobs[4];
  pthread_t ids[4];
  int i;
  /* The measure for the others, taken before a second thread exists. */
  list_files(count, paths, 0, &alone);
  for (i = 0; i < 4; ++i) {
    jobs[i].count = count;
    jobs[i].paths = paths;
    jobs[i].out.text = NULL;
    jobs[i].out.length = jobs[i].out.capacity = 0;
    if (pthread_create(&ids[i], NULL, run_job, &jobs[i]) != 0) {
      failed("cannot start a thread");
      return 1;
    }
  }
  for (i = 0; i < 4; ++i) {
    /* The join has to come before the comparison, since until then the thread may still be growing
       or moving its text. */
    pthread_join(ids[i], NULL);
    if (!jobs[i].out.text || !alone.text || strcmp(jobs[i].out.text, alone.text) != 0) {
      failed("thread %d read differently from one thread alone", i);
    }
    free(jobs[i].out.text);
  }
  free(alone.text);
  return failures;
}

enum { W = 640, H = 480, PICTURES = 6 };

/* Picture k: moving stripes and a square, in a palette that turns. */
static void make_picture(int k, uint8_t* pixels, uint8_t* palette) {
  int x, y, i;
  for (y = 0; y < H; ++y) {
    for (x = 0; x < W; ++x) {
      /* At x = 80, y = 32, k = 2 this is 10 + 2 + 6 = 18. The largest value is 79 + 29 + 15 = 123,
         below the square's 200 and up, so the square stands out from the stripes. */
      uint8_t v = (uint8_t)((x / 8 + y / 16 + k * 3) & 0xFF);
      /* The square is 100 by 100 and moves 20 to the right per picture; at k = 5 it ends at x =
         300, well within the width. */
      if (x >= 100 + 20 * k && x < 200 + 20 * k && y >= 50 && y < 150) v = (uint8_t)(200 + k);
      pixels[(size_t)y * W + (size_t)x] = v;
    }
  }
  for (i = 0; i < 256; ++i) {
    /* Levels wrap at 256: with k = 1, entry 250 gets red 257, held as 1. Red and blue move with k
       and green stays, so each picture needs new colours. */
    palette[3 * i] = (uint8_t)(i + 7 * k);
    palette[3 * i + 1] = (uint8_t)(255 - i);
    palette[3 * i + 2] = (uint8_t)(i * 3 + k);
  }
}

static int write_and_read(const char* folder) {
  char path[4096];
  flic_writer* writer = NULL;
  flic_file* file = NULL;
  flic_info info;
  flic_frame frame;
  uint8_t* pixels = malloc((size_t)W * H);
  uint8_t palette[768];
  int k, status;
  if (!pixels) return 1;
  snprintf(path, sizeof path, "%s/written.flc", folder);
  if (flic_writer_open(path, FLIC_FLC, W, H, 40, &writer) != FLIC_OK) {
    failed("cannot write %s: %s", path, flic_writer_error_message(writer));
    /* A writer that failed to open is closed as well, after its message has been read. */
    flic_writer_close(writer);
    free(pixels);
    return 1;
  }
  for (k = 0; k < PICTURES; ++k) {
    make_picture(k, pixels, palette);
    if (flic_writer_add(writer, pixels, W, palette) != FLIC_OK) {
      failed("picture %d: %s", k, flic_writer_error_message(writer));
    }
  }
  /* Finishing comes before closing, because a writer closed unfinished leaves no file to read
     back. */
  if (flic_writer_finish(writer) != FLIC_OK) failed("finishing: %s", flic_writer_error_message(writer));
  flic_writer_close(writer);

  status = flic_open(path, &file);
  if (status != FLIC_OK || flic_get_info(file, &info) != FLIC_OK) {
    failed("cannot read %s back: %s", path, flic_error_message(file));
  } else {
    /* The frame count must be the pictures added, without the ring record. */
    if (info.width != W || info.height != H || info.frames != PICTURES || info.magic != 0xAF12 ||
        info.delay_ms != 40) {
      failed("%s: facts %lux%lu, %lu frames, magic %x, %lu ms", path, (unsigned long)info.width,
             (unsigned long)info.height, (unsigned long)info.frames, (unsigned)info.magic,
             (unsigned long)info.delay_ms);
    }
    for (k = 0; k < PICTURES; ++k) {
      int y;
      if (flic_next_frame(file, &frame) != FLIC_OK) {
        failed("%s: frame %d: %s", path, k, flic_error_message(file));
        break;
      }
      /* Made anew from k instead of being kept, which works because make_picture depends on
         nothing else; the buffers used for writing are free again. */
      make_picture(k, pixels, palette);
      for (y = 0; y < H; ++y) {
        /* Compared row by row since the frame's rows may lie further apart than the width. */
        if (memcmp(frame.pixels + (size_t)y * frame.stride, pixels + (size_t)y * W, W) != 0) {
          failed("%s: frame %d row %d differs from the picture written", path, k, y);
          break;
        }
      }
      if (memcmp(frame.palette, palette, 768) != 0) failed("%s: frame %d's palette differs", path, k);
      if (frame.delay_ms != 40) failed("%s: frame %d shows %lu ms", path, k, (unsigned long)frame.delay_ms);
    }
    if (flic_next_frame(file, &frame) != FLIC_END) failed("%s: no end after the last frame", path);
  }
  flic_close(file);
  free(pixels);
  return failures;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "list") == 0) {
    listing out = {0, 0, 0};
    list_files(argc - 2, argv + 2, 1, &out);
    /* The lines are printed even when checks failed, as the messages go to stderr; without files
       there is no text. */
    if (out.text) fputs(out.text, stdout);
    free(out.text);
    return failures;
  }
  if (argc >= 2 && strcmp(argv[1], "threads") == 0) return threads(argc - 2, argv + 2);
  if (argc == 3 && strcmp(argv[1], "write") == 0) return write_and_read(argv[2]);
  fprintf(stderr, "usage: flic_check list|threads FILE... | write FOLDER\n");
  /* 2 keeps a wrong call apart from a failed check, which gives 1. */
  return 2;
}
