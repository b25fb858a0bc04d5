// Threads built to WebAssembly: each a worker of node's, with a runtime and
// memory of its own, which takes longer to start than the tool to need it.
#include <algorithm>
#include <thread>

#include "size_threads.h"

// Starts count threads' workers loading (npm/runtime.js).
extern "C" void icnspack_start_thread_workers(unsigned count);

unsigned SizeThreads() {
  return std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
}

void PrepareSizeThreads() { icnspack_start_thread_workers(SizeThreads() - 1); }
