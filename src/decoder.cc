// A decoder program's loop: one request at a time, every answer sent whole.
#include "decoder.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <set>

#include "sandbox.h"

namespace {

// Larger than any source icnsmake sends, an ICNS file's images included.
constexpr size_t kMaxRequestBytes = size_t{320} << 20;
constexpr size_t kMaxWarningBytes = 300;
// Past this many, warnings are dropped: a library that warns of every row
// has said what it has to say.
constexpr size_t kMaxWarnings = 20;

std::mutex g_answer_mutex;

bool SendLocked(const DecoderMessage& answer) {
  std::lock_guard<std::mutex> lock(g_answer_mutex);
  return SendMessage(STDOUT_FILENO, answer);
}

}  // namespace

bool SendAnswer(const DecoderMessage& answer) { return SendLocked(answer); }

void SendWarning(const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> sent;
  std::string line = text.substr(0, text.find_last_not_of(" \n") + 1);
  if (line.size() > kMaxWarningBytes) {
    line.resize(kMaxWarningBytes);
    line += "...";
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.empty() || sent.size() == kMaxWarnings ||
        !sent.insert(line).second) {
      return;
    }
  }
  DecoderMessage warning;
  warning.kind = MessageKind::kWarning;
  warning.bytes = line;
  SendLocked(warning);
}

DecoderMessage ErrorAnswer(const std::string& why) {
  DecoderMessage answer;
  answer.kind = MessageKind::kError;
  answer.bytes = why;
  return answer;
}

int ServeDecoder(const DecoderService& service) {
  LimitDecoder();
  bool confined = false;
  for (;;) {
    DecoderMessage request;
    if (!ReceiveMessage(STDIN_FILENO, kMaxRequestBytes, &request)) {
      return errno == 0 ? 0 : 1;
    }
    DecoderMessage answer;
    try {
      if (!confined) {
        EnterSandbox(service.prepare(request));
        confined = true;
      }
      service.answer(request, &answer);
    } catch (const std::bad_alloc&) {
      answer = ErrorAnswer(kOutOfMemory);
    }
    if (!SendLocked(answer)) return 1;
  }
}
