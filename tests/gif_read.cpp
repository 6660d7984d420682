/*
 * Loads a GIF whole through giflib and replays its images in order on one canvas, as a viewer
 * would. After each image is drawn, a copy of the canvas and the image's delay are stored, so the
 * two lists grow together. A failure to open or load returns a result whose `read` is still false.
 */
#include "gif_read.h"

#include <gif_lib.h>

#include <cstring>

Shown decode_gif(const std::string& path) {
  Shown shown;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return shown;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return shown;
  }
  shown.read = true;
  shown.width = gif->SWidth;
  shown.height = gif->SHeight;
  Rgb canvas(static_cast<std::size_t>(shown.width * shown.height), BACKGROUND);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
        shown.loops = true;
      }
    }
    // An image with no graphics control extension keeps these values: no delay, no transparent
    // index and no disposal.
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        canvas[static_cast<std::size_t>((d.Top + y) * shown.width + d.Left + x)] =
            static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 | c.Blue;
      }
    }
    shown.frames.push_back(canvas);
    shown.delays.push_back(control.DelayTime);
    // The copy stored above already holds the drawn image, so clearing its rectangle shows only
    // from the next frame on.
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x)
          canvas[static_cast<std::size_t>((d.Top + y) * shown.width + d.Left + x)] = BACKGROUND;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return shown;
}
