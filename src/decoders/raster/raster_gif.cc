// GIF for icnsmake-raster, through giflib: the first image, on its screen,
// its transparent colour clear.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "raster_read.h"
#include "reduction.h"

namespace {

// GIF, through giflib: the first image, on its screen, its transparent
// colour clear.
struct GifSource {
  const std::string* bytes;
  size_t at;
};

std::string GifText(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "its GIF data is damaged";
}

int ReadGifBytes(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t count =
      std::min(static_cast<size_t>(size), source->bytes->size() - source->at);
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

// Reads past the rest of an extension's sub-blocks, extension being the
// last read; a broken one ends it, for the next read to report.
void SkipSubBlocks(GifFileType* gif, GifByteType* extension) {
  while (extension != nullptr &&
         DGifGetExtensionNext(gif, &extension) != GIF_ERROR) {
  }
}

}  // namespace

bool ReadGif(const std::string& bytes, Read* read, std::string* error) {
  GifSource source = {&bytes, 0};
  int failure = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(
      DGifOpen(&source, ReadGifBytes, &failure),
      [](GifFileType* file) { DGifCloseFile(file, nullptr); });
  if (!gif) {
    *error = GifText(failure);
    return false;
  }
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* extension;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr &&
          extension[0] >= 4 && (extension[1] & 1) != 0) {
        transparent = extension[4];
      }
      SkipSubBlocks(gif.get(), extension);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      break;
    }
    const GifImageDesc& desc = gif->Image;
    int width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0 || desc.Left < 0 || desc.Top < 0 ||
        desc.Width <= 0 || desc.Height <= 0 || desc.Left + desc.Width > width ||
        desc.Top + desc.Height > height) {
      *error = "a GIF image outside its screen";
      return false;
    }
    if (TooLargeMaster(width, height)) {
      *error = "";
      read->image.width = width;
      read->image.height = height;
      return false;
    }
    const ColorMapObject* colours =
        desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) {
      *error = "a GIF image with no colours";
      return false;
    }
    std::vector<GifPixelType> line(desc.Width);
    RgbaImage& image = read->image;
    image.width = width;
    image.height = height;
    image.pixels.assign(4 * static_cast<size_t>(width) * height, 0);
    // An interlaced image's rows come in four passes.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    std::vector<int> order;
    for (int pass = 0; pass < (desc.Interlace ? 4 : 1); ++pass) {
      for (int y = desc.Interlace ? kStart[pass] : 0; y < desc.Height;
           y += desc.Interlace ? kStep[pass] : 1) {
        order.push_back(y);
      }
    }
    for (int y : order) {
      if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
        *error = GifText(gif->Error);
        return false;
      }
      unsigned char* out =
          &image.pixels[4 * (static_cast<size_t>(desc.Top + y) * width +
                             desc.Left)];
      for (int x = 0; x < desc.Width; ++x, out += 4) {
        int index = line[x];
        if (index == transparent || index >= colours->ColorCount) continue;
        out[0] = colours->Colors[index].Red;
        out[1] = colours->Colors[index].Green;
        out[2] = colours->Colors[index].Blue;
        out[3] = 255;
      }
    }
    // Anything after the first image is more frames.
    GifRecordType next = TERMINATE_RECORD_TYPE;
    while (DGifGetRecordType(gif.get(), &next) != GIF_ERROR &&
           next == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* extension;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) break;
      SkipSubBlocks(gif.get(), extension);
    }
    if (next == IMAGE_DESC_RECORD_TYPE) {
      SendWarning("it is animated: only its first frame is used");
    }
    return true;
  }
  *error = gif->Error != 0 ? GifText(gif->Error) : "a GIF of no image";
  return false;
}
