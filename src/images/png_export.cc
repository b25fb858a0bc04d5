// Which element gives each PNG file of icnsunpack -p.
#include "png_export.h"

#include "element_image.h"
#include "image_sniff.h"
#include "messages.h"

namespace {

// No element is decoded to an image larger than this, whatever it says.
constexpr int kMaxPixels = 1024;

const IcnsElement* FirstOfType(const IcnsFraming& framing, IconType type) {
  for (const IcnsElement& element : framing.elements) {
    if (element.type == type) return &element;
  }
  return nullptr;
}

// Whether an image of width x height in an element of type gives another
// of its rows, not this one: icp6 holds 48 or 64 pixels.
bool GivesOtherRow(IconType type, int pixels, int width, int height) {
  if (width != height || width == pixels) return false;
  for (const IconTypeRow& other : IconTable()) {
    if (other.type == type && other.pixels == width) return true;
  }
  return false;
}

}  // namespace

bool ExportPng(int fd, const IcnsFraming& framing, const std::string& name,
               PngExport* result, std::vector<std::string>* warnings) {
  *result = PngExport();
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name == nullptr || name != row.png_name) continue;
    const IcnsElement* element = FirstOfType(framing, row.type);
    if (element == nullptr) continue;
    std::string head, problem;
    if (!ReadElementData(fd, *element, kSniffSize, &head)) return false;
    int width = 0, height = 0;
    if (IsPng(Bytes(head), head.size())) {
      // PNG data goes out as it is, so its header alone is read.
      uint32_t png_width, png_height;
      if (!PngSize(Bytes(head), head.size(), &png_width, &png_height)) {
        problem = "PNG header is damaged";
      } else {
        width = static_cast<int>(png_width);
        height = static_cast<int>(png_height);
      }
    } else if (!DecodeElement(fd, framing, *element, row, kMaxPixels, nullptr,
                              nullptr, &result->image, &problem)) {
      return false;
    } else if (problem.empty()) {
      width = result->image.width;
      height = result->image.height;
    }
    if (problem.empty() && GivesOtherRow(row.type, row.pixels, width, height)) {
      result->image = RgbaImage();
      continue;
    }
    if (problem.empty() && (width != row.pixels || height != row.pixels)) {
      problem = "image is " + SizeText(width, height) + ", not " +
                SizeText(row.pixels, row.pixels);
    }
    if (problem.empty()) {
      if (result->image.width == 0) result->copy = element;
      return true;
    }
    result->image = RgbaImage();
    warnings->push_back(ElementPlace(element->offset, element->type) +
                        ": passed over for " + name + ", " + problem);
  }
  return true;
}
