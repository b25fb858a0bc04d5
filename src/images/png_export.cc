// Which element gives each PNG file of icnsunpack -p, and its making; the
// image of a modern element.
#include "png_export.h"

#include <algorithm>

#include "byte_copy.h"
#include "icon_decode.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "jpeg2000.h"
#include "messages.h"
#include "png_write.h"

namespace {

// No element is decoded to an image larger than this, whatever it says.
constexpr uint32_t kMaxPixels = 1024;

const IcnsElement* FirstOfType(const IcnsFraming& framing, IconType type) {
  for (const IcnsElement& element : framing.elements) {
    if (element.type == type) return &element;
  }
  return nullptr;
}

// What became of a candidate element.
enum class Outcome {
  kDecoded,    // Its image is in rgba.
  kPng,        // It is a PNG of the right size, to be copied as it is.
  kOtherSize,  // An element of a type with two sizes, holding the other.
  kProblem,    // It can't give the file, for the reason given.
};

// Whether type may hold an image of either size, and then gives the file of
// the size it holds: icp6.
bool HasTwoSizes(IconType type) {
  int rows = 0;
  for (const IconTypeRow& row : IconTable()) rows += row.type == type;
  return rows > 1;
}

// Decodes a PNG, JPEG 2000 or ARGB element of row into rgba. False with
// errno set where a read fails.
bool DecodeImage(int fd, const IcnsElement& element, const IconTypeRow& row,
                 std::vector<unsigned char>* rgba, Outcome* outcome,
                 std::string* problem) {
  int pixels = row.pixels;
  std::string head;
  if (!ReadElementData(fd, element, kSniffSize, &head)) return false;
  bool png = IsPng(Bytes(head), head.size());
  int width = pixels, height = pixels;
  uint32_t png_width, png_height;
  *outcome = Outcome::kProblem;
  if (png) {
    if (!PngSize(Bytes(head), head.size(), &png_width, &png_height)) {
      *problem = "PNG header is damaged";
      return true;
    }
    width = static_cast<int>(png_width);
    height = static_cast<int>(png_height);
  } else if (IsJpeg2000(Bytes(head), head.size())) {
    std::string error;
    if (!DecodeJpeg2000(fd, element.data_offset(), element.data_length,
                        kMaxPixels, &width, &height, rgba, &error)) {
      *problem = "JPEG 2000 not decoded: " + error;
      return true;
    }
  } else {
    // Never more than an image of this size can use, whatever the length
    // says.
    std::string data;
    if (!ReadElementData(fd, element, MaxRunLengthData(pixels), &data)) {
      return false;
    }
    if (!DecodeArgb(Bytes(data), data.size(), pixels, rgba->data())) {
      *problem = "holds no PNG, JPEG 2000 or ARGB image of " +
                 SizeText(pixels, pixels);
      return true;
    }
  }
  if (width != pixels || height != pixels) {
    if (HasTwoSizes(element.type) && width == height) {
      for (const IconTypeRow& other : IconTable()) {
        if (other.type == element.type && other.pixels == width) {
          *outcome = Outcome::kOtherSize;
          return true;
        }
      }
    }
    *problem = "image is " + SizeText(width, height) + ", not " +
               SizeText(pixels, pixels);
    return true;
  }
  *outcome = png ? Outcome::kPng : Outcome::kDecoded;
  return true;
}

// Decodes a classic or run-length element of row into rgba, opaque. False
// with errno set where a read fails.
bool DecodeOlder(int fd, const IcnsElement& element, const IconTypeRow& row,
                 std::vector<unsigned char>* rgba, Outcome* outcome,
                 std::string* problem) {
  *outcome = Outcome::kProblem;
  int pixels = row.pixels;
  size_t wanted = DataLength(row);
  if (wanted != 0 && element.data_length != wanted) {
    *problem = std::to_string(element.data_length) + " bytes, not the " +
               std::to_string(wanted) + " of a " + SizeText(pixels, pixels) +
               " icon";
    return true;
  }
  std::string data;
  if (!ReadElementData(fd, element,
                       wanted != 0 ? wanted : MaxRunLengthData(pixels),
                       &data)) {
    return false;
  }
  size_t lead = RunLengthLead(row);
  bool decoded = false;
  switch (row.storage) {
    case Storage::kRunLengthRgb:
      decoded = data.size() >= lead &&
                DecodeRunLengthRgb(Bytes(data) + lead, data.size() - lead,
                                   pixels, rgba->data());
      break;
    case Storage::kOneBit:
      decoded = DecodeOneBit(Bytes(data), data.size(), pixels, rgba->data());
      break;
    case Storage::kFourBit:
    case Storage::kEightBit:
      decoded =
          DecodeIndexed(Bytes(data), data.size(), pixels,
                        row.storage == Storage::kFourBit ? 4 : 8, rgba->data());
      break;
    default:
      break;
  }
  if (!decoded) {
    *problem = (row.storage == Storage::kRunLengthRgb ? "run-length data"
                                                      : "its data") +
               std::string(" does not decode to ") + SizeText(pixels, pixels);
    return true;
  }
  *outcome = Outcome::kDecoded;
  return true;
}

// Sets the alpha of rgba from row's mask element, where there is one;
// *problem where it doesn't fit. False with errno set where a read fails.
bool ApplyMaskOf(int fd, const IcnsFraming& framing, const IconTypeRow& row,
                 std::vector<unsigned char>* rgba, std::string* problem) {
  const IcnsElement* mask =
      row.mask == 0 ? nullptr : FirstOfType(framing, row.mask);
  const IconTypeRow* mask_row = FindIconTypeRow(row.mask);
  if (mask == nullptr || mask_row == nullptr) return true;
  size_t size = DataLength(*mask_row);
  std::string data;
  if (!ReadElementData(fd, *mask, size, &data)) return false;
  bool applied =
      mask->data_length == size &&
      (mask_row->storage == Storage::kMask
           ? ApplyMask(Bytes(data), data.size(), row.pixels, rgba->data())
           : ApplyOneBitMask(Bytes(data), data.size(), row.pixels,
                             rgba->data()));
  if (!applied)
    *problem = "its mask is not " + SizeText(row.pixels, row.pixels);
  return true;
}

}  // namespace

bool ExportPng(int fd, const IcnsFraming& framing, const std::string& name,
               PngExport* result, std::vector<std::string>* warnings) {
  *result = PngExport();
  std::vector<unsigned char> rgba;
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name == nullptr || name != row.png_name) continue;
    const IcnsElement* element = FirstOfType(framing, row.type);
    if (element == nullptr) continue;
    rgba.assign(4 * static_cast<size_t>(row.pixels) * row.pixels, 0xff);
    Outcome outcome;
    std::string problem;
    bool modern = row.storage == Storage::kImage ||
                  row.storage == Storage::kSmallImage ||
                  row.storage == Storage::kArgb;
    if (!(modern ? DecodeImage : DecodeOlder)(fd, *element, row, &rgba,
                                              &outcome, &problem)) {
      return false;
    }
    if (outcome == Outcome::kPng) {
      result->copy = element;
      return true;
    }
    if (outcome == Outcome::kDecoded) {
      if (!ApplyMaskOf(fd, framing, row, &rgba, &problem)) return false;
      if (problem.empty()) {
        result->png = EncodePng(rgba.data(), row.pixels, row.pixels);
        if (!result->png.empty()) return true;
        problem = "its PNG could not be made";
      }
    }
    if (outcome != Outcome::kOtherSize) {
      warnings->push_back(ElementPlace(element->offset, element->type) +
                          ": passed over for " + name + ", " + problem);
    }
  }
  return true;
}

bool DecodeSlotImage(int fd, uint64_t offset, uint64_t size,
                     const IconTypeRow& row, int max_pixels,
                     const std::function<void(const std::string&)>& warn,
                     const ProfileConversion& convert, RgbaImage* image,
                     std::string* problem) {
  problem->clear();
  std::string data(static_cast<size_t>(size), '\0');
  ssize_t got = ReadAt(fd, offset, &data[0], data.size());
  if (got < 0) return false;
  data.resize(static_cast<size_t>(got));
  if (IsPng(Bytes(data), data.size())) {
    DecodePng(data, max_pixels, warn, convert, image, problem);
    return true;
  }
  std::vector<unsigned char> rgba;
  int width = row.pixels, height = row.pixels;
  bool argb = row.storage == Storage::kArgb;
  if (IsJpeg2000(Bytes(data), data.size())) {
    if (!DecodeJpeg2000(fd, offset, size, static_cast<uint32_t>(max_pixels),
                        &width, &height, &rgba, problem)) {
      *problem = "JPEG 2000 not decoded: " + *problem;
      return true;
    }
  } else {
    if (argb) rgba.resize(4 * static_cast<size_t>(width) * height);
    if (!argb ||
        !DecodeArgb(Bytes(data), data.size(), row.pixels, rgba.data())) {
      const char* format = SniffFormat(Bytes(data), data.size());
      *problem = std::string("holds ") +
                 (format != nullptr ? format : "other") + " data, not " +
                 (argb ? "PNG, JPEG 2000 or ARGB" : "PNG or JPEG 2000");
      return true;
    }
  }
  image->width = width;
  image->height = height;
  image->pixels.assign(rgba.begin(), rgba.end());
  return true;
}
