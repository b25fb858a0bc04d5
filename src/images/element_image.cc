// Decoding any element to pixels, by the one dispatch FormatOf gives.
#include "element_image.h"

#include <vector>

#include "byte_copy.h"
#include "icon_decode.h"
#include "image_sniff.h"
#include "jpeg2000.h"
#include "messages.h"

namespace {

const IcnsElement* FirstOfType(const IcnsFraming& framing, IconType type) {
  for (const IcnsElement& element : framing.elements) {
    if (element.type == type) return &element;
  }
  return nullptr;
}

// Decodes the run-length or classic data of row into rgba, opaque; *problem
// where it doesn't. False with errno set where a read fails.
bool DecodeStored(int fd, const IcnsElement& element, const IconTypeRow& row,
                  unsigned char* rgba, std::string* problem) {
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
                                   pixels, rgba);
      break;
    case Storage::kOneBit:
      decoded = DecodeOneBit(Bytes(data), data.size(), pixels, rgba);
      break;
    case Storage::kFourBit:
    case Storage::kEightBit:
      decoded = DecodeIndexed(Bytes(data), data.size(), pixels,
                              row.storage == Storage::kFourBit ? 4 : 8, rgba);
      break;
    default:
      break;
  }
  if (!decoded) {
    *problem = (row.storage == Storage::kRunLengthRgb ? "run-length data"
                                                      : "its data") +
               std::string(" does not decode to ") + SizeText(pixels, pixels);
  }
  return true;
}

// Sets the alpha of rgba from row's mask element, where framing has one;
// *problem where it doesn't fit. False with errno set where a read fails.
bool ApplyMaskOf(int fd, const IcnsFraming& framing, const IconTypeRow& row,
                 unsigned char* rgba, std::string* problem) {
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
           ? ApplyMask(Bytes(data), data.size(), row.pixels, rgba)
           : ApplyOneBitMask(Bytes(data), data.size(), row.pixels, rgba));
  if (!applied) {
    *problem = "its mask is not " + SizeText(row.pixels, row.pixels);
  }
  return true;
}

}  // namespace

bool DecodeElement(int fd, const IcnsFraming& framing,
                   const IcnsElement& element, const IconTypeRow& row,
                   int max_pixels,
                   const std::function<void(const std::string&)>& warn,
                   const ProfileConversion& convert, RgbaImage* image,
                   std::string* problem) {
  problem->clear();
  std::string head;
  if (!ReadElementData(fd, element, kSniffSize, &head)) return false;
  int pixels = row.pixels;
  std::vector<unsigned char> rgba;
  switch (FormatOf(row, Bytes(head), head.size())) {
    case ElementFormat::kPng: {
      std::string data;
      if (!ReadElementData(fd, element, element.data_length, &data)) {
        return false;
      }
      DecodePng(data, max_pixels, warn, convert, image, problem);
      return true;
    }
    case ElementFormat::kJpeg2000: {
      int width, height;
      if (!DecodeJpeg2000(fd, element.data_offset(), element.data_length,
                          static_cast<uint32_t>(max_pixels), &width, &height,
                          &rgba, problem)) {
        *problem = "JPEG 2000 not decoded: " + *problem;
        return true;
      }
      image->width = width;
      image->height = height;
      image->pixels.assign(rgba.begin(), rgba.end());
      return true;
    }
    case ElementFormat::kArgb: {
      // Never more than an image of this size can use, whatever the
      // length says.
      std::string data;
      if (!ReadElementData(fd, element, MaxRunLengthData(pixels), &data)) {
        return false;
      }
      rgba.resize(4 * static_cast<size_t>(pixels) * pixels);
      if (!DecodeArgb(Bytes(data), data.size(), pixels, rgba.data())) {
        *problem = "holds no PNG, JPEG 2000 or ARGB image of " +
                   SizeText(pixels, pixels);
        return true;
      }
      break;
    }
    case ElementFormat::kStorage:
      rgba.assign(4 * static_cast<size_t>(pixels) * pixels, 0xff);
      if (!DecodeStored(fd, element, row, rgba.data(), problem) ||
          (problem->empty() &&
           !ApplyMaskOf(fd, framing, row, rgba.data(), problem))) {
        return false;
      }
      if (!problem->empty()) return true;
      break;
    case ElementFormat::kOther: {
      const char* format = SniffFormat(Bytes(head), head.size());
      *problem = std::string("holds ") +
                 (format != nullptr ? format : "other") +
                 " data, not PNG or JPEG 2000";
      return true;
    }
  }
  image->width = image->height = pixels;
  image->pixels.assign(rgba.begin(), rgba.end());
  return true;
}
