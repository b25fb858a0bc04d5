// Telling what data is from its first bytes, and PNG's CRC.
#include "image_sniff.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "byte_copy.h"
#include "icns_format.h"
#include "icon_names.h"

namespace {

constexpr unsigned char kPngSignature[] = {0x89, 'P',  'N',  'G',
                                           '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJp2Signature[] = {0,   0,   0,    0x0c, 'j',  'P',
                                           ' ', ' ', '\r', '\n', 0x87, '\n'};
constexpr unsigned char kCodestreamStart[] = {0xff, 0x4f, 0xff, 0x51};

struct Signature {
  const char* format;
  size_t at;
  const char* bytes;
  size_t size;
};

const Signature kSignatures[] = {
    {"PNG", 0, reinterpret_cast<const char*>(kPngSignature), 8},
    {"JPEG 2000", 0, reinterpret_cast<const char*>(kJp2Signature), 12},
    {"JPEG 2000", 0, reinterpret_cast<const char*>(kCodestreamStart), 4},
    {"JPEG", 0, "\xff\xd8\xff", 3},
    {"GIF", 0, "GIF8", 4},
    {"TIFF", 0, "II*\0", 4},
    {"TIFF", 0, "MM\0*", 4},
    {"WebP", 8, "WEBP", 4},
    {"BMP", 0, "BM", 2},
    {"ICNS", 0, "icns", 4},
    {"ARGB", 0, "ARGB", 4},
    {"property list", 0, "bplist", 6},
    {"XML", 0, "<?xml", 5},
    {"SVG", 0, "<svg", 4},
    {"PDF", 0, "%PDF", 4},
};

bool HasAt(const unsigned char* data, size_t size, size_t at, const void* bytes,
           size_t length) {
  return size >= at + length && std::memcmp(data + at, bytes, length) == 0;
}

}  // namespace

bool IsPng(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, kPngSignature, sizeof(kPngSignature));
}

bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height) {
  if (size < kSniffSize || !IsPng(data, size) || ReadUint32(data + 8) != 13 ||
      std::memcmp(data + 12, "IHDR", 4) != 0 ||
      Crc32(data + 12, 17) != ReadUint32(data + 29)) {
    return false;
  }
  *width = ReadUint32(data + 16);
  *height = ReadUint32(data + 20);
  return *width != 0 && *height != 0 && *width <= INT32_MAX &&
         *height <= INT32_MAX;
}

bool PngCopiesAsIs(const std::string& png) {
  auto data = reinterpret_cast<const unsigned char*>(png.data());
  uint32_t width, height;
  // 8 bits a sample, RGBA, no interlacing.
  if (!PngSize(data, png.size(), &width, &height) || data[24] != 8 ||
      data[25] != 6 || data[28] != 0) {
    return false;
  }
  static const char* const kPlain[] = {"IHDR", "IDAT", "IEND", "sRGB"};
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = ReadUint32(data + at);
    std::string type = png.substr(at + 4, 4);
    if (std::find(std::begin(kPlain), std::end(kPlain), type) ==
        std::end(kPlain)) {
      return false;
    }
    if (type == "IEND") return true;
    if (length > png.size() - at - 12) return false;
    at += 12 + length;
  }
  return false;
}

bool IsJpeg2000(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, kJp2Signature, sizeof(kJp2Signature)) ||
         HasAt(data, size, 0, kCodestreamStart, sizeof(kCodestreamStart));
}

bool FindXmlRoot(std::string_view text, size_t* start) {
  size_t at = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  auto skip_past = [&](const char* end) {
    size_t found = text.find(end, at);
    at = found == std::string_view::npos ? text.size()
                                         : found + std::strlen(end);
  };
  for (;;) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string_view::npos || text[at] != '<') return false;
    if (text.compare(at, 2, "<?") == 0) {
      skip_past("?>");
    } else if (text.compare(at, 4, "<!--") == 0) {
      skip_past("-->");
    } else if (text.compare(at, 9, "<!DOCTYPE") == 0) {
      // To its closing bracket, past an internal subset and quoted text.
      int depth = 0;
      char quote = 0;
      for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      ++at;
    } else {
      *start = at;
      return true;
    }
  }
}

bool LooksLikeSvg(const unsigned char* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t at;
  if (!FindXmlRoot(text, &at)) return false;
  size_t end = text.find_first_of(" \t\r\n/>", at);
  if (end == std::string_view::npos) return false;
  std::string_view name = text.substr(at + 1, end - at - 1);
  size_t colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == "svg";
}

bool IsGzip(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, "\x1f\x8b", 2);
}

const char* SniffFormat(const unsigned char* data, size_t size) {
  for (const Signature& signature : kSignatures) {
    if (HasAt(data, size, signature.at, signature.bytes, signature.size)) {
      return signature.format;
    }
  }
  return nullptr;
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

ElementFormat FormatOf(const IconTypeRow& row, const unsigned char* head,
                       size_t size) {
  if (IsPng(head, size)) return ElementFormat::kPng;
  if (IsJpeg2000(head, size)) return ElementFormat::kJpeg2000;
  bool modern = row.storage == Storage::kImage ||
                row.storage == Storage::kSmallImage ||
                row.storage == Storage::kArgb;
  if (row.storage == Storage::kArgb ||
      (modern && size >= 4 && std::memcmp(head, "ARGB", 4) == 0)) {
    return ElementFormat::kArgb;
  }
  return modern ? ElementFormat::kOther : ElementFormat::kStorage;
}
