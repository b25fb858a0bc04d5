// Threads built to WebAssembly: each a worker of node's, with a runtime and
// memory of its own, which takes longer to start than the tool to need it.
#include <emscripten.h>

#include <algorithm>
#include <thread>

#include "size_threads.h"

namespace {

// Starts count threads' workers loading, kept for the threads to come. A
// worker that can't be made now is tried again as its thread starts, which
// fails as natively if it can't be made then either.
EM_JS(void, StartThreadWorkers, (unsigned count), {
  try {
    for (var i = 0; i < count; i++) {
      PThread.unusedWorkers.push(PThread.getNewWorker());
    }
  } catch (e) {
  }
});

}  // namespace

unsigned SizeThreads() {
  return std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
}

void PrepareSizeThreads() { StartThreadWorkers(SizeThreads() - 1); }
