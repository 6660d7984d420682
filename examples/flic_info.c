/* Prints an FLI or FLC file's facts, reads one pass of it, and writes frame N
 * as a PPM picture:
 *
 *   flic_info FILE [N OUT.ppm]
 *
 * Build it against the installed library with
 *
 *   cc -std=c99 -o flic_info flic_info.c $(pkg-config --cflags --libs flic)
 */
#include <flic.h>
#include <stdio.h>
#include <stdlib.h>

static int fail(const char* path, const char* why) {
  fprintf(stderr, "flic_info: %s: %s\n", path, why);
  return 1;
}

static int write_ppm(const char* path, const flic_info* info, const flic_frame* frame) {
  FILE* out = fopen(path, "wb");
  uint32_t x, y;
  int failed;
  if (out == NULL) return -1;
  fprintf(out, "P6\n%u %u\n255\n", (unsigned)info->width, (unsigned)info->height);
  for (y = 0; y < info->height; ++y) {
    const uint8_t* row = frame->pixels + (size_t)y * frame->stride;
    for (x = 0; x < info->width; ++x) fwrite(frame->palette + 3 * (size_t)row[x], 1, 3, out);
  }
  failed = ferror(out);
  return fclose(out) == 0 && !failed ? 0 : -1;
}

int main(int argc, char** argv) {
  flic_file* file = NULL;
  flic_info info;
  flic_frame frame;
  unsigned long frames = 0, duration = 0, wanted = 0;
  char* end = NULL;
  int status;

  if (argc != 2 && argc != 4) {
    fprintf(stderr, "usage: flic_info FILE [N OUT.ppm]\n");
    return 2;
  }
  if (argc == 4) {
    wanted = strtoul(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0') {
      fprintf(stderr, "flic_info: %s is not a frame number\n", argv[2]);
      return 2;
    }
  }
  /* Even a failed open gives a handle for its message (NULL only without memory). */
  if (flic_open(argv[1], &file) != FLIC_OK) {
    status = fail(argv[1], flic_error_message(file));
    flic_close(file);
    return status;
  }
  flic_get_info(file, &info);
  printf("variant %s\n", info.magic == 0xAF11 ? "FLI" : "FLC");
  printf("size    %ux%u\n", (unsigned)info.width, (unsigned)info.height);
  printf("frames  %u\n", (unsigned)info.frames);
  printf("delay   %u ms\n", (unsigned)info.delay_ms);
  printf("aspect  %u:%u\n", (unsigned)info.aspect_x, (unsigned)info.aspect_y);

  while ((status = flic_next_frame(file, &frame)) == FLIC_OK) {
    ++frames;
    duration += frame.delay_ms;
  }
  if (status != FLIC_END) {
    status = fail(argv[1], flic_error_message(file));
    flic_close(file);
    return status;
  }
  printf("pass    %lu frames, %lu ms\n", frames, duration);

  if (argc == 4) {
    if (wanted >= info.frames || flic_seek_frame(file, (uint32_t)wanted) != FLIC_OK ||
        flic_next_frame(file, &frame) != FLIC_OK) {
      status = fail(argv[1], wanted >= info.frames ? "no such frame" : flic_error_message(file));
      flic_close(file);
      return status;
    }
    if (write_ppm(argv[3], &info, &frame) != 0) {
      flic_close(file);
      return fail(argv[3], "cannot write it");
    }
  }
  flic_close(file);
  return 0;
}
