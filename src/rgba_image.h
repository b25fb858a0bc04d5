// The image that decoding, resampling, shaping and encoding pass along:
// 8-bit RGBA in memory whose pages are mapped in at once.
#ifndef ICNSPACK_RGBA_IMAGE_H_
#define ICNSPACK_RGBA_IMAGE_H_

#include <cstddef>
#include <vector>

// size bytes, their pages mapped in at once where there are many: touching
// a fresh page costs a fault, which a virtual machine may make dear enough
// to take longer than decoding an image into it. Throws std::bad_alloc.
void* AllocatePrefaulted(size_t size);

// Frees block, which AllocatePrefaulted gave for size bytes.
void FreePrefaulted(void* block, size_t size);

// Gives a vector its memory through AllocatePrefaulted.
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

#endif  // ICNSPACK_RGBA_IMAGE_H_
