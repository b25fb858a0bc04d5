// Memory for images: large blocks mapped in whole, since on a virtual
// machine a fresh page can cost more than the work done in it. (Keeping
// freed blocks for the next image measured no faster, so they go back.)
#include "rgba_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Below this, blocks come from the heap, whose pages are mostly warm.
constexpr size_t kLargeSize = 1 << 20;

size_t Rounded(size_t size) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

void* AllocatePrefaulted(size_t size) {
  if (size < kLargeSize) return ::operator new(size);
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* block =
      mmap(nullptr, Rounded(size), PROT_READ | PROT_WRITE, flags, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

void FreePrefaulted(void* block, size_t size) {
  if (size < kLargeSize) {
    ::operator delete(block);
    return;
  }
  munmap(block, Rounded(size));
}

bool HasOpaqueCorners(const RgbaImage& image) {
  size_t last_row = 4 * static_cast<size_t>(image.height - 1) * image.width;
  size_t last_column = 4 * static_cast<size_t>(image.width - 1);
  for (size_t at : {size_t{0}, last_column, last_row, last_row + last_column}) {
    if (image.pixels[at + 3] != 255) return false;
  }
  return true;
}

void Reorient(int orientation, RgbaImage* image) {
  if (orientation < 2 || orientation > 8) return;
  // Orientations 5 to 8 swap width and height.
  bool swap = orientation >= 5;
  int width = image->width, height = image->height;
  RgbaImage turned;
  turned.width = swap ? height : width;
  turned.height = swap ? width : height;
  turned.pixels.resize(image->pixels.size());
  for (int y = 0; y < turned.height; ++y) {
    for (int x = 0; x < turned.width; ++x) {
      // The stored pixel that shows at (x, y).
      int sx, sy;
      switch (orientation) {
        case 2:
          sx = width - 1 - x, sy = y;
          break;
        case 3:
          sx = width - 1 - x, sy = height - 1 - y;
          break;
        case 4:
          sx = x, sy = height - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = height - 1 - x;
          break;
        case 7:
          sx = width - 1 - y, sy = height - 1 - x;
          break;
        default:
          sx = width - 1 - y, sy = x;
          break;  // 8.
      }
      std::memcpy(
          &turned.pixels[4 * (static_cast<size_t>(y) * turned.width + x)],
          &image->pixels[4 * (static_cast<size_t>(sy) * width + sx)], 4);
    }
  }
  *image = std::move(turned);
}

int ExifOrientation(const unsigned char* exif, size_t size) {
  if (size < 8 || (std::memcmp(exif, "II*", 4) != 0 &&
                   std::memcmp(exif, "MM\0*", 4) != 0)) {
    return 1;
  }
  bool little = exif[0] == 'I';
  auto read = [&](size_t at, int bytes) -> uint32_t {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= static_cast<uint32_t>(exif[at + i])
               << (8 * (little ? i : bytes - 1 - i));
    }
    return value;
  };
  uint32_t directory = read(4, 4);
  if (directory > size - 2) return 1;
  uint32_t entries = read(directory, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    size_t at = directory + 2 + 12 * static_cast<size_t>(i);
    if (at + 12 > size) break;
    if (read(at, 2) == 0x0112 && read(at + 2, 2) == 3) {
      uint32_t orientation = read(at + 8, 2);
      return orientation >= 1 && orientation <= 8
                 ? static_cast<int>(orientation)
                 : 1;
    }
  }
  return 1;
}

void RoundToPremultiplied(RgbaImage* image) {
  for (size_t at = 0; at < image->pixels.size(); at += 4) {
    unsigned char* pixel = &image->pixels[at];
    unsigned alpha = pixel[3];
    if (alpha == 0 || alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      unsigned premultiplied = (pixel[c] * alpha + 127) / 255;
      pixel[c] = static_cast<unsigned char>(
          std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
    }
  }
}
