// The codecs' table, linked in or built into icnsunpack's module.
#include "image_codecs.h"

#include "icon_decode.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "jpeg2000.h"
#include "png_decode.h"
#include "png_write.h"
#include "rgba_image.h"

namespace {

// The image of the element of the largest modern image type in framing,
// decoded into *image, that element in *found; false where there is none
// or it doesn't decode (its own check says why), or with *read_failed
// where a read fails.
bool DecodeLargestImage(int fd, const IcnsFraming& framing, RgbaImage* image,
                        const IcnsElement** found, bool* read_failed) {
  const IcnsElement* largest = nullptr;
  const IconTypeRow* largest_row = nullptr;
  for (const IcnsElement& element : framing.elements) {
    const IconTypeRow* row = FindIconTypeRow(element.type);
    if (row == nullptr ||
        (row->storage != Storage::kImage && row->storage != Storage::kArgb)) {
      continue;
    }
    if (largest_row == nullptr || row->pixels > largest_row->pixels) {
      largest = &element;
      largest_row = row;
    }
  }
  if (largest == nullptr) return false;
  *found = largest;
  std::string data;
  if (!ReadElementData(fd, *largest, largest->data_length, &data)) {
    *read_failed = true;
    return false;
  }
  auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  int pixels = largest_row->pixels;
  std::string error;
  if (IsPng(bytes, data.size())) {
    return DecodePng(
        data, pixels, [](const std::string&) {}, nullptr, image, &error);
  }
  std::vector<unsigned char> rgba(4 * static_cast<size_t>(pixels) * pixels);
  int width = pixels, height = pixels;
  bool decoded =
      IsJpeg2000(bytes, data.size())
          ? DecodeJpeg2000(fd, largest->data_offset(), largest->data_length,
                           static_cast<uint32_t>(pixels), &width, &height,
                           &rgba, &error)
          : DecodeArgb(bytes, data.size(), pixels, rgba.data());
  if (!decoded || rgba.size() != 4 * static_cast<size_t>(width) * height) {
    return false;
  }
  image->width = width;
  image->height = height;
  image->pixels.assign(rgba.begin(), rgba.end());
  return true;
}

bool LargestImageCorners(int fd, const IcnsFraming& framing,
                         const IcnsElement** element, unsigned char* corners,
                         bool* read_failed) {
  RgbaImage image;
  if (!DecodeLargestImage(fd, framing, &image, element, read_failed)) {
    return false;
  }
  size_t row = 4 * static_cast<size_t>(image.width);
  size_t last = image.pixels.size() - row;
  const size_t at[4] = {0, row - 4, last, last + row - 4};
  for (int i = 0; i < 4; ++i) corners[i] = image.pixels[at[i] + 3];
  return true;
}

const ImageCodecs kCodecs = {ExportPng, CanWritePng, LargestImageCorners};

}  // namespace

extern "C" const ImageCodecs* IcnspackImageCodecs() { return &kCodecs; }

#ifndef ICNSPACK_CODECS_MODULE
const ImageCodecs* LoadImageCodecs(std::string*) { return &kCodecs; }
#endif
