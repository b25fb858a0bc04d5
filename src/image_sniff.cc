/*
 * Tells image formats apart by their first bytes and checks what PNG and JPEG 2000 headers state,
 * without decoding pixels. The in-memory tests all rest on HasAt, which compares bytes only after
 * checking that they are there. For JPEG 2000, CheckJpeg2000Header reads from the file descriptor:
 * a bare codestream goes straight to CheckCodestream, while a JP2 file is walked box by box with
 * ReadBox until its codestream turns up. Those checks return "" for success and otherwise the
 * problem in words. No state is kept between calls.
 */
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
// This is a whole box in itself: length 12, type "jP  " and four bytes of content. A walk over a
// JP2 file's boxes can therefore start at the file's first byte.
constexpr unsigned char kJp2Signature[] = {0,   0,   0,    0x0c, 'j',  'P',
                                           ' ', ' ', '\r', '\n', 0x87, '\n'};
// The start marker ff4f, then the size marker ff51 that must follow it directly.
constexpr unsigned char kCodestreamStart[] = {0xff, 0x4f, 0xff, 0x51};

// Before the decoder fills in an image, it sets up bookkeeping for each
// tile of the grid: some 6 KiB, and 1 KiB more for each component. The
// image itself takes 4 bytes a sample.
constexpr uint64_t kTileCost = 6 * 1024;
constexpr uint64_t kTileComponentCost = 1024;
constexpr uint64_t kSampleCost = 4;
// Icons have a handful of boxes before their codestream; this many can
// only be a file made to keep the reader busy.
constexpr int kMaxBoxes = 1000;

// The size is stated rather than measured because some of the byte strings hold NULs, as TIFF's
// do. A non-zero at skips bytes that vary, as in WebP, whose name follows a RIFF tag and a length.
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
  // The length test has to come first: it keeps memcmp within data when the input is shorter than
  // the signature.
  return size >= at + length && std::memcmp(data + at, bytes, length) == 0;
}

uint32_t ReadUint16(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
}

// Rounds up, so that a partly filled last tile counts: 1025 over 512 gives 3. b must not be 0.
uint64_t CeilDivide(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Checks the size marker of the codestream of size bytes at offset.
std::string CheckCodestream(int fd, uint64_t offset, uint64_t size,
                            uint32_t max_pixels, Jpeg2000Header* header) {
  // SOC, then SIZ: its length, capabilities, the reference grid's size,
  // the image's and the first tile's offsets on it, the tiles' size, and
  // the components with 3 bytes each.
  unsigned char siz[42];
  // A size below 42 is refused before the read, which could otherwise run into whatever follows
  // the codestream in the file.
  if (size < sizeof(siz) || ReadAt(fd, offset, siz, sizeof(siz)) !=
                                static_cast<ssize_t>(sizeof(siz))) {
    return "codestream header cut short";
  }
  if (!HasAt(siz, sizeof(siz), 0, kCodestreamStart, 4)) {
    return "codestream does not start with its size marker";
  }
  // The fields are 32 bits wide but held in 64, so the sums of tile offset and tile size below
  // can't wrap.
  uint64_t grid_width = ReadUint32(siz + 8), grid_height = ReadUint32(siz + 12);
  uint64_t image_x = ReadUint32(siz + 16), image_y = ReadUint32(siz + 20);
  uint64_t tile_width = ReadUint32(siz + 24),
           tile_height = ReadUint32(siz + 28);
  uint64_t tile_x = ReadUint32(siz + 32), tile_y = ReadUint32(siz + 36);
  uint32_t components = ReadUint16(siz + 40);
  // Must precede the subtractions, which would wrap round for an offset at or past the grid's
  // edge.
  if (grid_width <= image_x || grid_height <= image_y) {
    return "codestream states an empty image";
  }
  // The image is what the grid leaves after the offset: a grid 1100 wide with an offset of 76
  // holds 1024 pixels. The header is filled in before the remaining checks, so it can hold values
  // even where a problem is returned.
  header->width = static_cast<uint32_t>(grid_width - image_x);
  header->height = static_cast<uint32_t>(grid_height - image_y);
  header->components = components;
  if (header->width > max_pixels || header->height > max_pixels) {
    return "image of " + PixelSize(header->width, header->height) +
           " is larger than " + PixelSize(max_pixels, max_pixels);
  }
  // Also keeps the component bytes within sampling, which has room for four.
  if (components < 1 || components > 4) {
    return std::to_string(components) + " components, not 1 to 4";
  }
  unsigned char sampling[3 * 4];
  size_t sampling_size = 3 * components;
  // The marker's length counts itself but not the marker, so 4 components need 38 + 12 = 50.
  if (ReadUint16(siz + 4) != 38 + sampling_size ||
      size < sizeof(siz) + sampling_size ||
      ReadAt(fd, offset + sizeof(siz), sampling, sampling_size) !=
          static_cast<ssize_t>(sampling_size)) {
    return "codestream header cut short";
  }
  for (uint32_t c = 0; c < components; ++c) {
    // The second and third bytes of each triple are the horizontal and vertical sampling steps; a
    // component's size is the image's divided by them, so neither may be 0.
    if (sampling[3 * c + 1] == 0 || sampling[3 * c + 2] == 0) {
      return "component of no size";
    }
  }
  // The first tile must start at or before the image's corner and reach past it. The zero tests
  // also protect the divisions that follow.
  if (tile_width == 0 || tile_height == 0 || tile_x > image_x ||
      tile_y > image_y || tile_x + tile_width <= image_x ||
      tile_y + tile_height <= image_y) {
    return "tile grid does not cover the image";
  }
  // With tile_x at most image_x, and that below grid_width, neither difference can wrap.
  header->tiles = CeilDivide(grid_width - tile_x, tile_width) *
                  CeilDivide(grid_height - tile_y, tile_height);
  uint64_t image_cost =
      uint64_t{header->width} * header->height * components * kSampleCost;
  // A single tile passes however small the image. Beyond that, 1024x1024 with 4 components costs
  // 16777216 bytes against 10240 a tile, which allows 1638 tiles: 32x32 tiles (1024 of them) pass,
  // 16x16 tiles (4096) don't.
  if (header->tiles > 1 &&
      header->tiles >
          image_cost / (kTileCost + components * kTileComponentCost)) {
    return "tile grid of " + std::to_string(header->tiles) +
           " tiles would take more memory than the image";
  }
  return "";
}

// A box of a JP2 file: its type and where its content lies.
struct Box {
  uint32_t type = 0;
  uint64_t content = 0;  // Offset of its content.
  uint64_t end = 0;      // Offset just past it.
};

// Reads the header of the box at `at`, which must end by `end`; false where
// it doesn't or can't be read.
bool ReadBox(int fd, uint64_t at, uint64_t end, Box* box) {
  unsigned char head[16];
  // The caller must pass at no greater than end, as the difference is unsigned.
  if (end - at < 8 || ReadAt(fd, at, head, 8) != 8) return false;
  uint64_t length = ReadUint32(head);
  box->type = ReadUint32(head + 4);
  box->content = at + 8;
  // A length of 1 means that the real one follows the type as 64 bits, making the header 16 bytes
  // long.
  if (length == 1) {
    if (end - at < 16 || ReadAt(fd, at + 8, head + 8, 8) != 8) return false;
    length = uint64_t{ReadUint32(head + 8)} << 32 | ReadUint32(head + 12);
    box->content = at + 16;
  } else if (length == 0) {
    length = end - at;  // The last box runs to the end.
  }
  // A box shorter than its own header is refused, so box->end lies past at and a walk over boxes
  // always advances. Comparing with the space left, rather than adding first, keeps a huge 64-bit
  // length from wrapping.
  if (length < box->content - at || length > end - at) return false;
  box->end = at + length;
  return true;
}

// Checks the JP2 header box (the image header's size and components, and
// a palette's, which the decoder expands into components) that spans
// [at, end).
std::string CheckJp2HeaderBox(int fd, uint64_t at, uint64_t end,
                              uint32_t max_pixels) {
  for (int boxes = 0; at < end; ++boxes) {
    Box box;
    if (boxes == kMaxBoxes || !ReadBox(fd, at, end, &box)) {
      return "JP2 header box is damaged";
    }
    unsigned char content[10];
    // Only these two box types are read, and only as many bytes as are used; others are stepped
    // over.
    size_t wanted = box.type == IconTypeOf("ihdr")   ? 10
                    : box.type == IconTypeOf("pclr") ? 3
                                                     : 0;
    if (wanted > 0 && (box.end - box.content < wanted ||
                       ReadAt(fd, box.content, content, wanted) !=
                           static_cast<ssize_t>(wanted))) {
      return "JP2 header box is damaged";
    }
    if (box.type == IconTypeOf("ihdr")) {
      // The height comes before the width here, unlike in the codestream's header.
      uint32_t height = ReadUint32(content), width = ReadUint32(content + 4);
      uint32_t components = ReadUint16(content + 8);
      if (width > max_pixels || height > max_pixels) {
        return "image of " + PixelSize(width, height) + " is larger than " +
               PixelSize(max_pixels, max_pixels);
      }
      if (components < 1 || components > 4) {
        return std::to_string(components) + " components, not 1 to 4";
      }
    } else if (box.type == IconTypeOf("pclr") && content[2] > 4) {
      return "palette of " + std::to_string(content[2]) +
             " components, not 1 to 4";
    }
    at = box.end;
  }
  return "";
}

}  // namespace

bool IsPng(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, kPngSignature, sizeof(kPngSignature));
}

bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height) {
  // The header chunk must come first with its fixed 13 bytes of data. Its checksum covers type and
  // data, 4 + 13 = 17 bytes from offset 12, and is stored right after them at 29.
  if (size < kSniffSize || !IsPng(data, size) || ReadUint32(data + 8) != 13 ||
      std::memcmp(data + 12, "IHDR", 4) != 0 ||
      Crc32(data + 12, 17) != ReadUint32(data + 29)) {
    return false;
  }
  *width = ReadUint32(data + 16);
  *height = ReadUint32(data + 20);
  // PNG limits both sides to 31 bits and forbids 0. The outputs are already set when this returns
  // false.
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
  // Any chunk outside this list, such as a colour profile or text, makes the answer false.
  static const char* const kPlain[] = {"IHDR", "IDAT", "IEND", "sRGB"};
  // A chunk takes at least 12 bytes: length, type and checksum. The header chunk at 8 has 13 bytes
  // of data, so the next one starts at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = ReadUint32(data + at);
    std::string type = png.substr(at + 4, 4);
    if (std::find(std::begin(kPlain), std::end(kPlain), type) ==
        std::end(kPlain)) {
      return false;
    }
    if (type == "IEND") return true;
    // Subtracting is sound because the loop's condition holds, and it keeps at from moving past
    // the end.
    if (length > png.size() - at - 12) return false;
    at += 12 + length;
  }
  // The data ran out before an IEND chunk.
  return false;
}

bool IsJpeg2000(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, kJp2Signature, sizeof(kJp2Signature)) ||
         HasAt(data, size, 0, kCodestreamStart, sizeof(kCodestreamStart));
}

// Steps over what may precede the root element, then judges by that element's name alone. Text
// that ends before the name does is not taken for SVG.
bool LooksLikeSvg(const unsigned char* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Skips a UTF-8 byte order mark.
  size_t at = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  auto skip_past = [&](const char* end) {
    // Without its terminator the construct swallows the rest, and the next search for a non-blank
    // then ends the loop with false.
    size_t found = text.find(end, at);
    at = found == std::string_view::npos ? text.size() : found + std::strlen(end);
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
      // Holds the quote character that opened the current text, or 0 outside quotes, so that a ">"
      // or bracket within quotes doesn't count.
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
      // The name ends at a blank, "/" or ">"; "<svg:svg >" yields "svg:svg", and dropping the
      // prefix leaves "svg".
      size_t end = text.find_first_of(" \t\r\n/>", at);
      if (end == std::string_view::npos) return false;
      std::string_view name = text.substr(at + 1, end - at - 1);
      size_t colon = name.find(':');
      if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
      return name == "svg";
    }
  }
}

bool IsGzip(const unsigned char* data, size_t size) {
  return HasAt(data, size, 0, "\x1f\x8b", 2);
}

// The first match in table order wins, null meaning none. A drawing that opens with an XML
// declaration comes out as "XML", not "SVG"; LooksLikeSvg looks past the declaration.
const char* SniffFormat(const unsigned char* data, size_t size) {
  for (const Signature& signature : kSignatures) {
    if (HasAt(data, size, signature.at, signature.bytes, signature.size)) {
      return signature.format;
    }
  }
  return nullptr;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. Empty input gives 0.
uint32_t Crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xffffffff;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - (crc & 1) is all ones where the low bit is set and 0 otherwise, so the polynomial is
      // applied without a branch.
      crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
  }
  return ~crc;
}

std::string PixelSize(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string CheckJpeg2000Header(int fd, uint64_t offset, uint64_t size,
                                uint32_t max_pixels, Jpeg2000Header* header) {
  *header = Jpeg2000Header();
  unsigned char head[sizeof(kJp2Signature)];
  ssize_t got =
      ReadAt(fd, offset, head, std::min<uint64_t>(size, sizeof(head)));
  // A short read is fine as long as one signature fits in it, so got, not the buffer's size,
  // bounds the test.
  if (got < 0 || !IsJpeg2000(head, static_cast<size_t>(got))) {
    return "not JPEG 2000";
  }
  // The first byte settles which form it is, as a JP2 file starts with 0.
  if (head[0] == 0xff) {
    return CheckCodestream(fd, offset, size, max_pixels, header);
  }
  // A JP2 file: boxes, the header box among them, up to the codestream.
  uint64_t at = offset, end = offset + size;
  for (int boxes = 0; at < end; ++boxes) {
    Box box;
    if (boxes == kMaxBoxes || !ReadBox(fd, at, end, &box)) {
      return "JP2 box is damaged";
    }
    // The header box is only checked; *header is filled from the codestream, and stays at its
    // defaults if the walk fails before reaching one.
    if (box.type == IconTypeOf("jp2h")) {
      std::string problem =
          CheckJp2HeaderBox(fd, box.content, box.end, max_pixels);
      if (!problem.empty()) return problem;
    } else if (box.type == IconTypeOf("jp2c")) {
      // The first codestream decides the result, and boxes after it are not looked at.
      return CheckCodestream(fd, box.content, box.end - box.content, max_pixels,
                             header);
    }
    at = box.end;
  }
  return "JP2 file holds no codestream";
}
