// The decoders' wire form: little-endian whatever the machine, a message
// read whole however the bytes arrive, and what no decoder may send
// refused.
#include "decoder_protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "handles.h"

namespace {

std::string Head(const DecoderMessage& message) {
  unsigned char head[kMessageHeadSize];
  EncodeMessageHead(message, head);
  return std::string(reinterpret_cast<char*>(head), sizeof(head));
}

// Reads from a socket fed bytes one at a time, as a slow decoder would
// send them: each read may stop anywhere.
MessageReader::Result ReadTrickled(const std::string& bytes,
                                   DecoderMessage* message,
                                   size_t max_text = SIZE_MAX) {
  int sockets[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  UniqueFd ours(sockets[0]), theirs(sockets[1]);
  fcntl(ours.get(), F_SETFL, O_NONBLOCK);
  MessageReader reader(1 << 20, max_text);
  MessageReader::Result result = MessageReader::kPartial;
  for (char byte : bytes) {
    EXPECT_EQ(write(theirs.get(), &byte, 1), 1);
    result = reader.ReadFrom(ours.get(), message);
    if (result != MessageReader::kPartial) break;
    result = reader.ReadFrom(ours.get(), message);  // Nothing there yet.
    EXPECT_EQ(result, MessageReader::kPartial);
  }
  return result;
}

TEST(DecoderProtocolTest, HeadIsLittleEndianWithMagicAndVersion) {
  DecoderMessage message;
  message.kind = MessageKind::kRender;
  message.width = 0x01020304;
  message.height = 16;
  message.type = 0x69633130;
  message.box[2] = 1.5;
  message.bytes = "abc";
  std::string head = Head(message);
  ASSERT_EQ(head.size(), kMessageHeadSize);
  EXPECT_EQ(head.substr(0, 4), "ICNd");
  EXPECT_EQ(head.substr(4, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(head.substr(8, 4), std::string("\x02\0\0\0", 4));  // kRender.
  EXPECT_EQ(head.substr(12, 4), "\x04\x03\x02\x01");
  // 1.5 as an IEEE double, least significant byte first.
  EXPECT_EQ(head.substr(24 + 16, 8), std::string("\0\0\0\0\0\0\xf8\x3f", 8));
  EXPECT_EQ(head.substr(56, 8), std::string("\x03\0\0\0\0\0\0\0", 8));
}

TEST(DecoderProtocolTest, ReadsAMessageWholeThoughItComesInPieces) {
  DecoderMessage sent;
  sent.kind = MessageKind::kImage;
  sent.image.width = 2;
  sent.image.height = 3;
  sent.image.pixels.assign(24, 0);
  for (size_t i = 0; i < 24; ++i)
    sent.image.pixels[i] = static_cast<unsigned char>(i);
  std::string bytes =
      Head(sent) +
      std::string(reinterpret_cast<char*>(sent.image.pixels.data()), 24);
  DecoderMessage got;
  ASSERT_EQ(ReadTrickled(bytes, &got), MessageReader::kWhole);
  EXPECT_EQ(got.kind, MessageKind::kImage);
  EXPECT_EQ(got.image.width, 2);
  EXPECT_EQ(got.image.height, 3);
  EXPECT_EQ(got.image.pixels, sent.image.pixels);
}

TEST(DecoderProtocolTest, RefusesWhatIsNoMessageOfThisVersion) {
  DecoderMessage warning;
  warning.kind = MessageKind::kWarning;
  warning.bytes = std::string(100, 'w');
  std::string good = Head(warning) + warning.bytes;
  auto changed = [&](size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  DecoderMessage image;
  image.kind = MessageKind::kImage;
  image.image.width = image.image.height = 2;
  image.image.pixels.assign(16, 0);
  std::string lying_image = Head(image);
  lying_image[56] = 15;  // A length that isn't 4 x width x height.
  const struct {
    const char* what;
    std::string bytes;
    MessageReader::Result result;
  } kCases[] = {
      {"another magic", changed(0, 'X'), MessageReader::kMalformed},
      {"another version", changed(4, 1), MessageReader::kOtherVersion},
      {"no kind", changed(8, 0), MessageReader::kMalformed},
      {"a kind past the last", changed(8, 11), MessageReader::kMalformed},
      {"a text longer than allowed", good, MessageReader::kMalformed},
      {"an image of a lying length", lying_image, MessageReader::kMalformed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DecoderMessage got;
    EXPECT_EQ(ReadTrickled(c.bytes, &got, 99), c.result);
  }
}

}  // namespace
