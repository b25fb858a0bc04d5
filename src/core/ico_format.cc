// Reading and writing an ICO file's directory, and checking its entries'
// images from their first bytes. Every field is little-endian.
#include "ico_format.h"

#include <errno.h>

#include <algorithm>
#include <numeric>

#include "byte_copy.h"
#include "image_sniff.h"
#include "messages.h"

namespace {

uint32_t Little16(const unsigned char* bytes) {
  return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8;
}

uint32_t Little32(const unsigned char* bytes) {
  return Little16(bytes) | Little16(bytes + 2) << 16;
}

void PutLittle(uint32_t value, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<char>(value >> (8 * i)));
}

// The fields of a BITMAPINFOHEADER that icon loaders look at.
struct BitmapHeader {
  uint32_t header_size;
  int32_t width;
  int32_t doubled_height;  // The colour rows' and the mask's.
  uint32_t planes;
  uint32_t bits;
  uint32_t compression;
  uint32_t colours_used;
};

// Reads the header that starts head; false where there is none.
bool ReadBitmapHeader(const unsigned char* head, size_t size,
                      BitmapHeader* header) {
  if (size < kBitmapHeaderSize || Little32(head) < kBitmapHeaderSize) {
    return false;
  }
  *header = {Little32(head),
             static_cast<int32_t>(Little32(head + 4)),
             static_cast<int32_t>(Little32(head + 8)),
             Little16(head + 12),
             Little16(head + 14),
             Little32(head + 16),
             Little32(head + 32)};
  return true;
}

std::string EntryPlace(size_t index) {
  return "entry " + std::to_string(index + 1);
}

}  // namespace

bool IsIco(const unsigned char* data, size_t size) {
  return size >= kIcoHeadSize && Little16(data) == 0 &&
         Little16(data + 2) == 1 && Little16(data + 4) > 0;
}

bool ReadIcoFraming(int fd, uint64_t file_size, IcoFraming* framing) {
  framing->file_size = file_size;
  framing->entries.clear();
  framing->fault.clear();
  unsigned char head[kIcoHeadSize];
  ssize_t got = ReadAt(fd, 0, head, sizeof(head));
  if (got < 0) return false;
  if (!IsIco(head, static_cast<size_t>(got))) {
    framing->fault = "not an ICO file, or one with no entry";
    return true;
  }
  size_t count = Little16(head + 4);
  uint64_t directory_end = kIcoHeadSize + count * kIcoEntrySize;
  if (directory_end > file_size) {
    framing->fault = "directory of " + std::to_string(count) +
                     " entries cut short by the end of the file";
    return true;
  }
  std::string directory(count * kIcoEntrySize, '\0');
  got = ReadAt(fd, kIcoHeadSize, &directory[0], directory.size());
  if (got < 0) return false;
  if (static_cast<size_t>(got) < directory.size()) {
    errno = EIO;  // The file shrank since its size was taken.
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* at = Bytes(directory) + i * kIcoEntrySize;
    IcoEntry entry;
    entry.width = at[0] == 0 ? 256 : at[0];
    entry.height = at[1] == 0 ? 256 : at[1];
    entry.colours = at[2];
    entry.planes = static_cast<uint16_t>(Little16(at + 4));
    entry.bit_count = static_cast<uint16_t>(Little16(at + 6));
    entry.length = Little32(at + 8);
    entry.offset = Little32(at + 12);
    framing->entries.push_back(entry);
  }
  // In file order, so that each image need only clear the one before it.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return framing->entries[a].offset < framing->entries[b].offset;
  });
  uint64_t clear_from = directory_end;
  size_t previous = count;
  for (size_t i : order) {
    const IcoEntry& entry = framing->entries[i];
    std::string place = EntryPlace(i) + ": its image at offset " +
                        std::to_string(entry.offset) + ", of " +
                        std::to_string(entry.length) + " bytes, ";
    if (entry.length == 0) {
      framing->fault = EntryPlace(i) + ": an image of no bytes";
    } else if (entry.offset < directory_end) {
      framing->fault = place + "lies over the directory";
    } else if (uint64_t{entry.offset} + entry.length > file_size) {
      framing->fault = place + "runs past the end of the file, at " +
                       std::to_string(file_size) + " bytes";
    } else if (entry.offset < clear_from) {
      framing->fault = place + "lies over that of " + EntryPlace(previous);
    }
    if (!framing->fault.empty()) return true;
    clear_from = uint64_t{entry.offset} + entry.length;
    previous = i;
  }
  return true;
}

std::string IcoDirectory(std::vector<IcoEntry> entries) {
  std::string out;
  PutLittle(0, 2, &out);
  PutLittle(1, 2, &out);
  PutLittle(static_cast<uint32_t>(entries.size()), 2, &out);
  uint32_t offset =
      static_cast<uint32_t>(kIcoHeadSize + entries.size() * kIcoEntrySize);
  for (IcoEntry& entry : entries) {
    out.push_back(static_cast<char>(entry.width >= 256 ? 0 : entry.width));
    out.push_back(static_cast<char>(entry.height >= 256 ? 0 : entry.height));
    out.push_back(static_cast<char>(entry.colours));
    out.push_back('\0');
    PutLittle(entry.planes, 2, &out);
    PutLittle(entry.bit_count, 2, &out);
    PutLittle(entry.length, 4, &out);
    PutLittle(offset, 4, &out);
    offset += entry.length;
  }
  return out;
}

std::string IcoBitmap(const unsigned char* rgba, int pixels) {
  const size_t side = static_cast<size_t>(pixels);
  const size_t mask_row = (side + 31) / 32 * 4;
  std::string out;
  out.reserve(kBitmapHeaderSize + side * side * 4 + mask_row * side);
  PutLittle(kBitmapHeaderSize, 4, &out);
  PutLittle(static_cast<uint32_t>(pixels), 4, &out);
  PutLittle(static_cast<uint32_t>(2 * pixels), 4, &out);
  PutLittle(1, 2, &out);   // Planes.
  PutLittle(32, 2, &out);  // Bits a pixel.
  // Compression (none), the image's size (0 may stand for it uncompressed),
  // resolution, colours used and important: all 0, as Windows writes them.
  out.append(24, '\0');
  for (size_t y = side; y-- > 0;) {
    const unsigned char* pixel = rgba + 4 * y * side;
    for (size_t x = 0; x < side; ++x, pixel += 4) {
      const char bgra[4] = {
          static_cast<char>(pixel[2]), static_cast<char>(pixel[1]),
          static_cast<char>(pixel[0]), static_cast<char>(pixel[3])};
      out.append(bgra, 4);
    }
  }
  for (size_t y = side; y-- > 0;) {
    std::string row(mask_row, '\0');
    for (size_t x = 0; x < side; ++x) {
      if (rgba[4 * (y * side + x) + 3] < 128) {
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out += row;
  }
  return out;
}

std::string IcoImageProblem(const IcoEntry& entry, const unsigned char* head,
                            size_t size) {
  uint32_t width, height;
  if (IsPng(head, size)) {
    if (!PngSize(head, size, &width, &height)) return "PNG header is damaged";
    if (width == entry.width && height == entry.height) return "";
    return "PNG is " + SizeText(width, height) + ", not " +
           SizeText(entry.width, entry.height) + " as its entry says";
  }
  BitmapHeader bitmap;
  if (!ReadBitmapHeader(head, size, &bitmap)) {
    return "neither a PNG nor a bitmap with its header";
  }
  const uint32_t planes = bitmap.planes, bits = bitmap.bits;
  if (bitmap.width != static_cast<int32_t>(entry.width) ||
      bitmap.doubled_height != 2 * static_cast<int32_t>(entry.height)) {
    return "bitmap is " + std::to_string(bitmap.width) + " by " +
           std::to_string(bitmap.doubled_height) + " rows with its mask, not " +
           SizeText(entry.width, entry.height) + " as its entry says";
  }
  if (planes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
    return "bitmap of " + std::to_string(planes) + " planes of " +
           std::to_string(bits) + " bits, which icon loaders don't read";
  }
  if (bitmap.compression != 0) {
    return "bitmap compressed (method " + std::to_string(bitmap.compression) +
           "), which icon loaders don't read";
  }
  uint64_t palette =
      bits > 8 ? 0
               : 4 * uint64_t{bitmap.colours_used ? bitmap.colours_used
                                                  : 1u << bits};
  uint64_t row = (uint64_t{entry.width} * bits + 31) / 32 * 4;
  uint64_t mask_row = (uint64_t{entry.width} + 31) / 32 * 4;
  uint64_t needed =
      bitmap.header_size + palette + (row + mask_row) * entry.height;
  if (entry.length < needed) {
    return "bitmap of " + std::to_string(entry.length) + " bytes, not the " +
           std::to_string(needed) + " its pixels and mask take";
  }
  return "";
}

bool FindIcoImageProblems(int fd, const IcoFraming& framing,
                          std::vector<std::string>* problems) {
  problems->assign(framing.entries.size(), "");
  for (size_t i = 0; i < framing.entries.size(); ++i) {
    const IcoEntry& entry = framing.entries[i];
    unsigned char head[kIcoImageHeadSize];
    size_t wanted = std::min<size_t>(sizeof(head), entry.length);
    ssize_t got = ReadAt(fd, entry.offset, head, wanted);
    if (got < 0) return false;
    std::string problem =
        IcoImageProblem(entry, head, static_cast<size_t>(got));
    if (!problem.empty()) (*problems)[i] = EntryPlace(i) + ": " + problem;
  }
  return true;
}

std::string DescribeIcoImage(const unsigned char* head, size_t size) {
  uint32_t width, height;
  if (IsPng(head, size)) {
    return PngSize(head, size, &width, &height)
               ? "PNG " + SizeText(width, height)
               : "PNG, damaged header";
  }
  BitmapHeader bitmap;
  if (!ReadBitmapHeader(head, size, &bitmap)) return "other";
  return std::to_string(bitmap.bits) + "-bit bitmap " +
         std::to_string(bitmap.width) + "x" +
         std::to_string(bitmap.doubled_height / 2);
}
