// A decoder program built to WebAssembly, as a tool built so runs it: in
// a worker thread of node's, spoken to through two descriptors as natively,
// which the runtime's part (npm/tool/decoders.js) gives.
#include <emscripten.h>
#include <unistd.h>

#include "decoder_client.h"
#include "decoder_process.h"

namespace {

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

EM_JS(int, EndedWorkerStatus, (int fd), {
  return Module['icnspackDecoders'].status(fd);
});
// clang-format on

}  // namespace

const char kRasterDecoderName[] = "icnsmake-raster";

bool StartDecoderProcess(const std::string& path, const std::string&,
                         DecoderEnds* ends, std::string* error) {
  // Two descriptors, then room for why it failed.
  int fds[2 + 64] = {};
  if (StartWorker(path.c_str(), fds) != 0) {
    *error = path + ": " + reinterpret_cast<const char*>(fds + 2);
    return false;
  }
  ends->socket.reset(fds[0]);
  ends->errors.reset(fds[1]);
  ends->pid = 0;
  return true;
}

// A worker's socket is no socket, and raises no signal.
ssize_t SendSome(int fd, const char* data, size_t size) {
  return write(fd, data, size);
}

int WorkerStatus(int fd) { return EndedWorkerStatus(fd); }
