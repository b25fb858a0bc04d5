// A decoder program's loop: one request at a time, every answer sent whole.
#include "decoder.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <set>

#include "sandbox.h"

namespace {

// Larger than any source the tools send, an ICNS file's images included.
constexpr size_t kMaxRequestBytes = size_t{320} << 20;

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

DecoderMessage TooLargeAnswer(uint64_t width, uint64_t height) {
  return ErrorAnswer(
      "image of " + std::to_string(width) + "x" + std::to_string(height) +
      " is larger than " + std::to_string(kMaxMasterPixels) + "x" +
      std::to_string(kMaxMasterPixels) + ", the largest master icnsmake takes");
}

int ServeDecoder(const DecoderService& service) {
  std::string why;
  bool limited = LimitDecoder(&why);
  bool confined = false;
  for (;;) {
    DecoderMessage request;
    uint32_t version = 0;
    switch (
        ReceiveMessage(STDIN_FILENO, kMaxRequestBytes, &request, &version)) {
      case MessageReader::kWhole:
        break;
      case MessageReader::kEnd:
        return 0;
      case MessageReader::kOtherVersion:
        // Said in this end's version, which the other end tells apart.
        SendLocked(ErrorAnswer("a decoder of protocol " +
                               std::to_string(kProtocolVersion) + ", not " +
                               std::to_string(version)));
        return 1;
      default:
        return 1;
    }
    DecoderMessage answer;
    try {
      if (!confined && limited) {
        confined = EnterSandbox(service.prepare(request), &why);
      }
      if (!confined) {
        // Nothing a stranger made is parsed outside the bounds.
        SendLocked(ErrorAnswer("its decoder can't be confined: " + why));
        return 1;
      }
      service.answer(request, &answer);
    } catch (const std::bad_alloc&) {
      answer = ErrorAnswer(kOutOfMemory);
    }
    if (!SendLocked(answer)) return 1;
  }
}
