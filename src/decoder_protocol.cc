// The wire form of the messages between icnsmake and its decoders.
#include "decoder_protocol.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "byte_copy.h"

namespace {

// Reads exactly size bytes; false at a clean end before the first (errno
// 0), or with errno set.
bool ReadExactly(int fd, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      errno = done == 0 ? 0 : EPIPE;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void EncodeMessageHead(const DecoderMessage& message, unsigned char* head) {
  bool image = message.kind == MessageKind::kImage;
  const uint32_t words[4] = {
      static_cast<uint32_t>(message.kind),
      image ? static_cast<uint32_t>(message.image.width) : message.width,
      image ? static_cast<uint32_t>(message.image.height) : message.height,
      message.type};
  uint64_t length = message.payload_size();
  std::memcpy(head, words, sizeof(words));
  std::memcpy(head + sizeof(words), message.box, sizeof(message.box));
  std::memcpy(head + sizeof(words) + sizeof(message.box), &length,
              sizeof(length));
}

bool DecodeMessageHead(const unsigned char* head, DecoderMessage* message,
                       uint64_t* length) {
  uint32_t words[4];
  std::memcpy(words, head, sizeof(words));
  std::memcpy(message->box, head + sizeof(words), sizeof(message->box));
  std::memcpy(length, head + sizeof(words) + sizeof(message->box),
              sizeof(*length));
  if (words[0] < static_cast<uint32_t>(MessageKind::kOpen) ||
      words[0] > static_cast<uint32_t>(MessageKind::kError)) {
    return false;
  }
  message->kind = static_cast<MessageKind>(words[0]);
  message->width = words[1];
  message->height = words[2];
  message->type = words[3];
  if (message->kind != MessageKind::kImage) return true;
  // An image is its pixels, no more and no less, of a size it may have.
  constexpr uint32_t kMax = kMaxImagePixels;
  if (words[1] < 1 || words[2] < 1 || words[1] > kMax || words[2] > kMax ||
      *length != 4 * uint64_t{words[1]} * words[2]) {
    return false;
  }
  message->image.width = static_cast<int>(words[1]);
  message->image.height = static_cast<int>(words[2]);
  return true;
}

bool SendMessage(int fd, const DecoderMessage& message) {
  unsigned char head[kMessageHeadSize];
  EncodeMessageHead(message, head);
  const char* payload =
      message.kind == MessageKind::kImage
          ? reinterpret_cast<const char*>(message.image.pixels.data())
          : message.bytes.data();
  return WriteAll(fd, reinterpret_cast<const char*>(head), sizeof(head)) &&
         WriteAll(fd, payload, message.payload_size());
}

bool ReceiveMessage(int fd, size_t max_bytes, DecoderMessage* message) {
  unsigned char head[kMessageHeadSize];
  if (!ReadExactly(fd, head, sizeof(head))) return false;
  uint64_t length;
  if (!DecodeMessageHead(head, message, &length) || length > max_bytes) {
    errno = EMSGSIZE;
    return false;
  }
  if (message->kind == MessageKind::kImage) {
    message->image.pixels.resize(static_cast<size_t>(length));
  } else {
    message->bytes.resize(static_cast<size_t>(length));
  }
  if (length > 0 &&
      !ReadExactly(fd, message->payload(), message->payload_size())) {
    if (errno == 0) errno = EPIPE;
    return false;
  }
  return true;
}
