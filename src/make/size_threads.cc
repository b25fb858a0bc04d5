// Native threads, which start at once.
#include "size_threads.h"

#include <algorithm>
#include <thread>

unsigned SizeThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void PrepareSizeThreads() {}
