// Memory for images: large blocks mapped in whole, and kept once freed for
// the next image, since on a virtual machine a fresh page can cost more
// than the work done in it.
#include "rgba_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Below this, blocks come from the heap, whose pages are mostly warm.
constexpr size_t kLargeSize = 1 << 20;
// Large blocks are whole multiples of this, and at most this much of them
// is kept for reuse.
constexpr size_t kGrain = 1 << 20;
constexpr size_t kMaxKept = size_t{96} << 20;

size_t Rounded(size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

// The large blocks in use, by address, with their sizes; those free.
struct Pool {
  std::mutex mutex;
  std::map<void*, size_t> used;
  std::vector<std::pair<void*, size_t>> free;
  size_t kept = 0;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

// A fresh block of size bytes, its pages mapped in at once; null where
// there is no memory.
void* MapBlock(size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;
#endif
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

void* AllocatePrefaulted(size_t size) {
  if (size < kLargeSize) return ::operator new(size);
  size_t rounded = Rounded(size);
  Pool& pool = ThePool();
  void* block = nullptr;
  size_t capacity = rounded;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    // The smallest kept block that holds it.
    auto best = pool.free.end();
    for (auto it = pool.free.begin(); it != pool.free.end(); ++it) {
      if (it->second >= rounded &&
          (best == pool.free.end() || it->second < best->second)) {
        best = it;
      }
    }
    if (best != pool.free.end()) {
      block = best->first;
      capacity = best->second;
      pool.kept -= capacity;
      pool.free.erase(best);
    }
  }
  if (block == nullptr && (block = MapBlock(rounded)) == nullptr) {
    throw std::bad_alloc();
  }
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.used[block] = capacity;
  return block;
}

void FreePrefaulted(void* block, size_t size) {
  if (size < kLargeSize) {
    ::operator delete(block);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto used = pool.used.find(block);
  size_t capacity = used->second;
  pool.used.erase(used);
  if (pool.kept + capacity <= kMaxKept) {
    pool.free.emplace_back(block, capacity);
    pool.kept += capacity;
  } else {
    munmap(block, capacity);
  }
}

bool HasOpaqueCorners(const RgbaImage& image) {
  size_t last_row = 4 * static_cast<size_t>(image.height - 1) * image.width;
  size_t last_column = 4 * static_cast<size_t>(image.width - 1);
  for (size_t at : {size_t{0}, last_column, last_row, last_row + last_column}) {
    if (image.pixels[at + 3] != 255) return false;
  }
  return true;
}
