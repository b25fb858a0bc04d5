// The image that decoding, resampling, shaping and encoding pass along:
// 8-bit RGBA in memory whose pages are mapped in at once.
#ifndef ICNSPACK_RGBA_IMAGE_H_
#define ICNSPACK_RGBA_IMAGE_H_

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// size bytes, their pages mapped in at once where there are many: touching
// a fresh page costs a fault, which a virtual machine may make dear enough
// to take longer than decoding an image into it. What they hold is not
// said. Throws std::bad_alloc.
void* AllocatePrefaulted(size_t size);

// Frees block, which AllocatePrefaulted gave for size bytes.
void FreePrefaulted(void* block, size_t size);

// Gives a vector its memory through AllocatePrefaulted; its elements are
// constructed as usual, so a vector never shows bytes it didn't write.
template <typename T>
struct PrefaultedAllocator {
  using value_type = T;
  PrefaultedAllocator() = default;
  template <typename U>
  PrefaultedAllocator(const PrefaultedAllocator<U>&) {}
  T* allocate(size_t count) {
    return static_cast<T*>(AllocatePrefaulted(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) {
    FreePrefaulted(block, count * sizeof(T));
  }
  bool operator==(const PrefaultedAllocator&) const { return true; }
  bool operator!=(const PrefaultedAllocator&) const { return false; }
};

// An image of 8-bit RGBA pixels, straight alpha, rows top first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char, PrefaultedAllocator<unsigned char>> pixels;
};

// Whether all four corner pixels of image are opaque: art that fills its
// canvas, as macOS draws no app icon since version 11.
bool HasOpaqueCorners(const RgbaImage& image);

// Rounds each pixel's colour to the nearest that 8-bit premultiplied alpha
// holds, as a renderer gives it: a reader that premultiplies, as Qt does,
// then reads it back as it is.
void RoundToPremultiplied(RgbaImage* image);

// Turns and mirrors image as EXIF orientation 1 to 8 says it is to be
// seen: 1 leaves it, 6 turns it a quarter clockwise, and so on.
void Reorient(int orientation, RgbaImage* image);

// The orientation (1 to 8) that the EXIF data of size bytes (from its TIFF
// header on) gives its image, from tag 0x0112 of its first directory; 1
// where it gives none.
int ExifOrientation(const unsigned char* exif, size_t size);

#endif  // ICNSPACK_RGBA_IMAGE_H_
