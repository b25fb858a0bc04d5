// Memory for images, mapped in whole where an image is large.
#include "rgba_image.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace {

// Below this, blocks come from the heap, whose pages are mostly warm.
constexpr size_t kPrefaultedSize = 1 << 20;

}  // namespace

void* AllocatePrefaulted(size_t size) {
#ifdef MAP_POPULATE
  if (size >= kPrefaultedSize) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
  }
#endif
  void* block = ::operator new(size);
  std::memset(block, 0, size);
  return block;
}

void FreePrefaulted(void* block, size_t size) {
#ifdef MAP_POPULATE
  if (size >= kPrefaultedSize) {
    munmap(block, size);
    return;
  }
#endif
  ::operator delete(block);
}
