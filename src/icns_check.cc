#include "icns_check.h"

#include <cstring>
#include <map>

#include "icon_decode.h"
#include "jpeg2000.h"

namespace {

constexpr IconType kTableOfContents = IconTypeOf("TOC ");
constexpr unsigned char kPngSignature[] = {0x89, 'P',  'N',  'G',
                                           '\r', '\n', 0x1a, '\n'};
constexpr size_t kPngHeadSize = 33;  // Signature, IHDR chunk with its CRC.

// Elements whose kind their type alone gives.
const struct {
  IconType type;
  ElementKind kind;
  int pixels;
} kLegacyTypes[] = {
    {IconTypeOf("ic04"), ElementKind::kArgb, 16},
    {IconTypeOf("ic05"), ElementKind::kArgb, 32},
    {IconTypeOf("is32"), ElementKind::kRunLengthRgb, 16},
    {IconTypeOf("il32"), ElementKind::kRunLengthRgb, 32},
    {IconTypeOf("ih32"), ElementKind::kRunLengthRgb, 48},
    {IconTypeOf("it32"), ElementKind::kRunLengthRgb, 128},
    {IconTypeOf("s8mk"), ElementKind::kMask, 16},
    {IconTypeOf("l8mk"), ElementKind::kMask, 32},
    {IconTypeOf("h8mk"), ElementKind::kMask, 48},
    {IconTypeOf("t8mk"), ElementKind::kMask, 128},
};

bool StartsWith(const unsigned char* data, size_t size, const void* prefix,
                size_t prefix_size) {
  return size >= prefix_size && std::memcmp(data, prefix, prefix_size) == 0;
}

uint32_t Crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

// The problem of a PNG that its type says is pixels wide, or "".
std::string PngProblem(const unsigned char* head, size_t size, int pixels) {
  uint32_t width, height;
  if (!PngSize(head, size, &width, &height)) return "PNG header is damaged";
  if (width != height)
    return "PNG is " + PixelSize(width, height) + ", not square";
  if (width != static_cast<uint32_t>(pixels)) {
    return "PNG is " + PixelSize(width, height) + ", not " +
           PixelSize(pixels, pixels);
  }
  return "";
}

// The problem of one element's data, or ""; false with errno set where a
// read fails.
bool CheckData(int fd, const IcnsElement& element, std::string* problem) {
  int pixels;
  ElementKind kind = KindOf(element.type, &pixels);
  if (kind == ElementKind::kOther) return true;
  size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
  if (kind == ElementKind::kMask) {
    if (element.data_length != count) {
      *problem = "mask of " + std::to_string(element.data_length) +
                 " bytes, not " + std::to_string(count);
    }
    return true;
  }
  // Never more than an image of this size can use, whatever the length says.
  size_t wanted = std::min<size_t>(
      element.data_length,
      kind == ElementKind::kImage ? kPngHeadSize : MaxRunLengthData(pixels));
  std::string data;
  if (!ReadElementData(fd, element, wanted, &data)) return false;
  auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  if (IsPng(bytes, size)) {
    *problem = PngProblem(bytes, size, pixels);
    return true;
  }
  if (IsJpeg2000(bytes, size)) return true;
  switch (kind) {
    case ElementKind::kArgb:
      if (!DecodeArgb(bytes, size, pixels, nullptr)) {
        *problem = "ARGB data does not decode to " + PixelSize(pixels, pixels);
      }
      break;
    case ElementKind::kRunLengthRgb: {
      size_t lead = element.type == IconTypeOf("it32") ? 4 : 0;
      if (size < lead ||
          !DecodeRunLengthRgb(bytes + lead, size - lead, pixels, nullptr)) {
        *problem = "run-length RGB data does not decode to " +
                   PixelSize(pixels, pixels);
      }
      break;
    }
    default:
      break;
  }
  return true;
}

// The problem of a table of contents, which lists the type and length of
// every other element in order, or "".
bool CheckTableOfContents(int fd, const IcnsFraming& framing,
                          const IcnsElement& toc, std::string* problem) {
  std::vector<const IcnsElement*> others;
  for (const IcnsElement& element : framing.elements) {
    if (&element != &toc) others.push_back(&element);
  }
  if (toc.data_length != others.size() * 8) {
    *problem = "table of contents of " + std::to_string(toc.data_length) +
               " bytes, not 8 for each of the " +
               std::to_string(others.size()) + " other elements";
    return true;
  }
  for (size_t i = 0; i < others.size(); ++i) {
    unsigned char entry[8];
    ssize_t got = ReadAt(fd, toc.data_offset() + 8 * i, entry, sizeof(entry));
    if (got < 0) return false;
    const IcnsElement& other = *others[i];
    if (got != sizeof(entry) || ReadUint32(entry) != other.type ||
        ReadUint32(entry + 4) != other.data_length + kElementHeaderSize) {
      *problem = "table of contents entry " + std::to_string(i + 1) +
                 " disagrees with the element at " +
                 ElementPlace(other.offset, other.type);
      return true;
    }
  }
  return true;
}

}  // namespace

std::string PixelSize(uint32_t width, uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

bool IsPng(const unsigned char* data, size_t size) {
  return StartsWith(data, size, kPngSignature, sizeof(kPngSignature));
}

bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height) {
  if (size < kPngHeadSize || ReadUint32(data + 8) != 13 ||
      std::memcmp(data + 12, "IHDR", 4) != 0 ||
      Crc32(data + 12, 17) != ReadUint32(data + 29)) {
    return false;
  }
  *width = ReadUint32(data + 16);
  *height = ReadUint32(data + 20);
  return *width != 0 && *height != 0 && *width <= INT32_MAX &&
         *height <= INT32_MAX;
}

ElementKind KindOf(IconType type, int* pixels) {
  if (const IconTypeEntry* entry = FindStandardType(type)) {
    *pixels = entry->pixels;
    return ElementKind::kImage;
  }
  for (const auto& legacy : kLegacyTypes) {
    if (legacy.type == type) {
      *pixels = legacy.pixels;
      return legacy.kind;
    }
  }
  *pixels = 0;
  return ElementKind::kOther;
}

std::string DescribeData(IconType type, const unsigned char* head,
                         size_t size) {
  uint32_t width, height;
  if (IsPng(head, size)) {
    return PngSize(head, size, &width, &height)
               ? "PNG " + PixelSize(width, height)
               : "PNG, damaged header";
  }
  if (IsJpeg2000(head, size)) return "JPEG 2000";
  if (StartsWith(head, size, "ARGB", 4)) return "ARGB";
  if (type == kTableOfContents) return "table of contents";
  if (StartsWith(head, size, "bplist", 6) ||
      StartsWith(head, size, "<?xml", 5)) {
    return "property list";
  }
  int pixels;
  switch (KindOf(type, &pixels)) {
    case ElementKind::kRunLengthRgb:
      return "run-length RGB";
    case ElementKind::kMask:
      return "8-bit mask";
    default:
      return "other";
  }
}

bool CheckElements(int fd, const IcnsFraming& framing,
                   std::vector<std::string>* problems) {
  std::map<IconType, uint32_t> first_of_type;
  for (const IcnsElement& element : framing.elements) {
    std::string place = ElementPlace(element.offset, element.type) + ": ";
    auto first = first_of_type.emplace(element.type, element.offset);
    if (!first.second) {
      problems->push_back(place + "type repeats the element at offset " +
                          std::to_string(first.first->second));
    }
    std::string problem;
    if (!CheckData(fd, element, &problem)) return false;
    if (element.type == kTableOfContents &&
        !CheckTableOfContents(fd, framing, element, &problem)) {
      return false;
    }
    if (!problem.empty()) problems->push_back(place + problem);
  }
  return true;
}
