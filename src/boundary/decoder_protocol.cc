// The wire form of the messages between the tools and their decoders.
#include "decoder_protocol.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "byte_copy.h"

namespace {

// "ICNd": a stream that starts otherwise is no decoder's.
constexpr uint32_t kMagic = 0x644e4349;

// Shifting the value, not copying its memory, makes the order the same on any machine: 0x0102 in 4
// bytes goes out as 02 01 00 00.
void PutLittle(uint64_t value, size_t size, unsigned char* at) {
  for (size_t i = 0; i < size; ++i)
    at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittle(const unsigned char* at, size_t size) {
  uint64_t value = 0;
  // Runs from the last byte down to the first, as the highest comes last; testing before the
  // decrement lets an unsigned i stop at 0.
  for (size_t i = size; i-- > 0;) value = value << 8 | at[i];
  return value;
}

constexpr size_t kBoxOffset = 6 * 4;
constexpr size_t kLengthOffset = kBoxOffset + 4 * 8;

}  // namespace

void EncodeMessageHead(const DecoderMessage& message, uint64_t payload_size,
                       unsigned char* head) {
  // An image's size is taken from the image itself, so message.width and message.height are
  // ignored for kImage.
  bool image = message.kind == MessageKind::kImage;
  const uint32_t words[6] = {
      kMagic,
      kProtocolVersion,
      static_cast<uint32_t>(message.kind),
      image ? static_cast<uint32_t>(message.image.width) : message.width,
      image ? static_cast<uint32_t>(message.image.height) : message.height,
      message.type};
  for (size_t i = 0; i < 6; ++i) PutLittle(words[i], 4, head + 4 * i);
  // Each double travels as its 64 bits, least byte first: 1.0 is six zero bytes, then f0 3f.
  for (size_t i = 0; i < 4; ++i) {
    uint64_t bits;
    std::memcpy(&bits, &message.box[i], sizeof(bits));
    PutLittle(bits, 8, head + kBoxOffset + 8 * i);
  }
  PutLittle(payload_size, 8, head + kLengthOffset);
}

// Makes one read a call and keeps its place in head_got_ and bytes_got_. The payload gathers in
// *message itself, so the caller must pass the same message, untouched, until kWhole.
MessageReader::Result MessageReader::ReadFrom(int fd, DecoderMessage* message) {
  ssize_t got;
  if (head_got_ < sizeof(head_)) {
    // Asks for no more than the rest of the head, so payload bytes are never swallowed here.
    got = read(fd, head_ + head_got_, sizeof(head_) - head_got_);
  } else {
    size_t left = message->payload_size() - bytes_got_;
    got = read(fd, message->payload() + bytes_got_,
               std::min(left, size_t{1} << 20));
  }
  if (got < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kPartial
                                                                     : kFailed;
  }
  if (got == 0) {
    // head_got_ is 0 again after each whole message, so an end between two messages is clean too;
    // later it cuts one short.
    if (head_got_ == 0) return kEnd;
    errno = EPIPE;
    return kFailed;
  }
  if (head_got_ < sizeof(head_)) {
    head_got_ += static_cast<size_t>(got);
    if (head_got_ < sizeof(head_)) return kPartial;
    if (GetLittle(head_, 4) != kMagic) return kMalformed;
    version_ = static_cast<uint32_t>(GetLittle(head_ + 4, 4));
    // Checked before kind and length, which another version may use differently.
    if (version_ != kProtocolVersion) return kOtherVersion;
    uint32_t kind = static_cast<uint32_t>(GetLittle(head_ + 8, 4));
    uint32_t width = static_cast<uint32_t>(GetLittle(head_ + 12, 4));
    uint32_t height = static_cast<uint32_t>(GetLittle(head_ + 16, 4));
    uint64_t length = GetLittle(head_ + kLengthOffset, 8);
    // The length is bounded before anything is resized to it, so a false one can't claim memory
    // beyond max_bytes_.
    if (kind < static_cast<uint32_t>(MessageKind::kOpen) ||
        kind > static_cast<uint32_t>(MessageKind::kEncodePng) ||
        length > max_bytes_) {
      return kMalformed;
    }
    // A new kind that carries data must be listed here, or it falls under the text limit.
    switch (static_cast<MessageKind>(kind)) {
      case MessageKind::kOpen:
      case MessageKind::kDecode:
      case MessageKind::kExportIcns:
      case MessageKind::kImage:
      case MessageKind::kFile:
      case MessageKind::kEncodePng:
        break;
      default:
        if (length > max_text_bytes_) return kMalformed;
    }
    *message = DecoderMessage();
    message->kind = static_cast<MessageKind>(kind);
    message->width = width;
    message->height = height;
    message->type = static_cast<uint32_t>(GetLittle(head_ + 20, 4));
    for (size_t i = 0; i < 4; ++i) {
      uint64_t bits = GetLittle(head_ + kBoxOffset + 8 * i, 8);
      std::memcpy(&message->box[i], &bits, sizeof(bits));
    }
    if (message->kind == MessageKind::kImage) {
      // An image is its pixels, no more and no less, of a size it may have.
      constexpr uint32_t kMax = kMaxImagePixels;
      // Widened to 64 bits before multiplying: in 32 bits, 65536 x 16384 x 4 would wrap to 0.
      if (width < 1 || height < 1 || width > kMax || height > kMax ||
          length != 4 * uint64_t{width} * height) {
        return kMalformed;
      }
      message->image.width = static_cast<int>(width);
      message->image.height = static_cast<int>(height);
      message->image.pixels.resize(static_cast<size_t>(length));
    } else {
      message->bytes.resize(static_cast<size_t>(length));
    }
    bytes_got_ = 0;
  } else {
    bytes_got_ += static_cast<size_t>(got);
  }
  // A message without payload is whole at once; another read, of 0 bytes, would return 0 and pass
  // for the stream's end.
  if (bytes_got_ < message->payload_size()) return kPartial;
  head_got_ = 0;
  return kWhole;
}

bool SendMessage(int fd, const DecoderMessage& message) {
  unsigned char head[kMessageHeadSize];
  EncodeMessageHead(message, head);
  // Chosen here because payload() is not const.
  const char* payload =
      message.kind == MessageKind::kImage
          ? reinterpret_cast<const char*>(message.image.pixels.data())
          : message.bytes.data();
  return WriteAll(fd, reinterpret_cast<const char*>(head), sizeof(head)) &&
         WriteAll(fd, payload, message.payload_size());
}

// A fresh reader for each call loses nothing, since no read goes past its message's end. An
// interrupted read counts as kPartial and is simply tried again.
MessageReader::Result ReceiveMessage(int fd, size_t max_bytes,
                                     DecoderMessage* message,
                                     uint32_t* version) {
  MessageReader reader(max_bytes);
  for (;;) {
    MessageReader::Result result = reader.ReadFrom(fd, message);
    if (result == MessageReader::kOtherVersion) *version = reader.version();
    if (result != MessageReader::kPartial) return result;
  }
}
