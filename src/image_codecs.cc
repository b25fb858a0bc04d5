// The codecs' table, linked in or built into icnsunpack's module.
#include "image_codecs.h"

#include "icon_table.h"
#include "png_write.h"
#include "rgba_image.h"

namespace {

bool LargestImageIsFullBleed(int fd, const IcnsFraming& framing,
                             const IcnsElement** element, bool* full_bleed) {
  *full_bleed = false;
  const IconTypeRow* largest = nullptr;
  for (const IcnsElement& candidate : framing.elements) {
    const IconTypeRow* row = FindIconTypeRow(candidate.type);
    // The comparison is strict, so of two 256-pixel candidates the first in the container stays
    // chosen.
    if (row != nullptr &&
        (row->storage == Storage::kImage || row->storage == Storage::kArgb) &&
        (largest == nullptr || row->pixels > largest->pixels)) {
      *element = &candidate;
      largest = row;
    }
  }
  // Without a candidate *element keeps the caller's value, and that counts as success.
  if (largest == nullptr) return true;
  RgbaImage image;
  std::string problem;
  if (!DecodeSlotImage(
          fd, (*element)->data_offset(), (*element)->data_length, *largest,
          largest->pixels, [](const std::string&) {}, nullptr, &image,
          &problem)) {
    // Only a failed read ends here; an image that doesn't decode leaves its reason in problem and
    // *full_bleed false.
    return false;
  }
  *full_bleed = problem.empty() && HasOpaqueCorners(image);
  return true;
}

// Filled by position, so the order must follow the fields of ImageCodecs.
const ImageCodecs kCodecs = {ExportPng, CanWritePng, LargestImageIsFullBleed};

}  // namespace

extern "C" const ImageCodecs* IcnspackImageCodecs() { return &kCodecs; }

#ifndef ICNSPACK_CODECS_MODULE
// Linked in, the table can't fail to load, so the error string is never set.
const ImageCodecs* LoadImageCodecs(std::string*) { return &kCodecs; }
#endif
