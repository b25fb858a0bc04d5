// The tool's side of a decoder in a worker thread: the runtime's part is in
// npm/decoder_bridge.js, which the tools are linked with.
#include "decoder_worker.h"

#include <emscripten.h>

// clang-format off
EM_JS(int, StartWorker, (const char* path, int* fds), {
  try {
    var ends = Module['icnspackDecoders'].start(UTF8ToString(path));
    HEAP32[fds >> 2] = ends[0];
    HEAP32[(fds >> 2) + 1] = ends[1];
    return 0;
  } catch (e) {
    // What node said, for the message; a string, not the error's stack.
    var why = String(e && e.message || e);
    stringToUTF8(why, fds + 8, 248);
    return -1;
  }
});

EM_JS(int, WorkerStatus, (int fd), {
  return Module['icnspackDecoders'].status(fd);
});
// clang-format on

bool StartDecoderWorker(const std::string& path, int* socket, int* errors,
                        std::string* error) {
  // Two descriptors, then room for why it failed.
  int ends[2 + 64] = {};
  if (StartWorker(path.c_str(), ends) != 0) {
    *error = path + ": " + reinterpret_cast<const char*>(ends + 2);
    return false;
  }
  *socket = ends[0];
  *errors = ends[1];
  return true;
}

int DecoderWorkerStatus(int fd) { return WorkerStatus(fd); }
