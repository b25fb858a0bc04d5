// Any stream of answers from a decoder, through the tools' side of the
// boundary: no crash, no hang, and nothing reaches a caller that its
// request does not allow (an image of another size than asked, a drawing
// of no size, a file not asked for, more or longer warnings than a decoder
// may give).
//
// Input: one byte picks the decoder (SVG or PNG), then messages, each a
// byte of flags (1: raw bytes instead of a message, 2: a length that lies,
// 4: a head of another version), a kind, a width and height of up to 63,
// a type, a byte that picks the box, a length of up to 255, and that many
// bytes of payload.

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "check.h"
#include "decoder_client.h"
#include "icon_names.h"

namespace {

std::string Stream(const uint8_t* data, size_t size) {
  std::string stream;
  const double kBoxes[] = {0,
                           1,
                           16,
                           1024,
                           -5,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           1e300};
  while (size >= 9) {
    uint8_t flags = data[0];
    DecoderMessage message;
    message.kind = static_cast<MessageKind>(data[1] % 12);
    message.width = data[2] % 64;
    message.height = data[3] % 64;
    message.type = data[4] % 16;
    message.box[2] = kBoxes[data[5] % 8];
    message.box[3] = kBoxes[(data[5] >> 3) % 8];
    size_t length = data[6];
    data += 7;
    size -= 7;
    length = std::min(length, size);
    std::string payload(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    if (flags & 1) {
      stream += payload;
      continue;
    }
    if (message.kind == MessageKind::kImage) {
      message.image.width = static_cast<int>(message.width);
      message.image.height = static_cast<int>(message.height);
      message.image.pixels.assign(4 * message.width * message.height, 0x7f);
    } else {
      message.bytes = payload;
    }
    unsigned char head[kMessageHeadSize];
    EncodeMessageHead(message, head);
    if (flags & 2) head[kMessageHeadSize - 8] ^= 1 | data[-1];
    if (flags & 4) head[4] ^= 1;
    stream.append(reinterpret_cast<char*>(head), sizeof(head));
    stream.append(message.payload(), message.payload_size());
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DecoderProgram program =
      data[0] % 2 == 0 ? DecoderProgram::kSvg : DecoderProgram::kPng;
  std::string stream = Stream(data + 1, size - 1);
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) return 0;
  UniqueFd peer(sockets[1]);
  std::unique_ptr<Decoder> decoder =
      Decoder::Adopt(program, UniqueFd(sockets[0]), 5);
  std::thread writer([&] {
    size_t done = 0;
    while (done < stream.size()) {
      ssize_t sent = send(peer.get(), stream.data() + done,
                          stream.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) break;
      done += static_cast<size_t>(sent);
    }
    shutdown(peer.get(), SHUT_WR);
  });
  const size_t names = PngExportNames().size();
  const MessageKind kAsked[] = {MessageKind::kOpen, MessageKind::kRender,
                                MessageKind::kRender, MessageKind::kDecode,
                                MessageKind::kExportIcns};
  size_t warnings = 0;
  for (size_t i = 0; i < sizeof(kAsked) / sizeof(kAsked[0]); ++i) {
    DecoderMessage request, answer;
    request.kind = kAsked[i];
    request.width = request.height = i == 1 ? 16 : 32;
    std::set<uint32_t> files;
    auto on_answer = [&](const DecoderMessage& message) {
      if (message.kind == MessageKind::kWarning) {
        Check(++warnings <= kMaxWarnings);
        Check(message.bytes.size() <= kMaxWarningBytes + 3);
        return;
      }
      Check(message.kind == MessageKind::kFile);
      Check(request.kind == MessageKind::kExportIcns);
      Check(message.type < names && files.insert(message.type).second);
    };
    std::string error;
    if (!decoder->Ask(request, on_answer, &answer, &error)) break;
    switch (answer.kind) {
      case MessageKind::kError:
        Check(answer.bytes.size() <= kMaxWarningBytes + 3);
        break;
      case MessageKind::kImage:
        Check(request.kind != MessageKind::kExportIcns);
        Check(answer.image.pixels.size() ==
              4 * static_cast<size_t>(answer.image.width) *
                  answer.image.height);
        if (request.kind == MessageKind::kRender) {
          Check(answer.image.width == static_cast<int>(request.width) &&
                answer.image.height == static_cast<int>(request.height));
        }
        break;
      case MessageKind::kDrawing:
        Check(request.kind == MessageKind::kOpen &&
              program == DecoderProgram::kSvg);
        Check(answer.bytes.size() <= kMaxWarningBytes);
        Check(std::isfinite(answer.box[2]) && answer.box[2] > 0 &&
              std::isfinite(answer.box[3]) && answer.box[3] > 0);
        break;
      case MessageKind::kDone:
        Check(request.kind == MessageKind::kExportIcns);
        break;
      default:
        Check(false);
    }
  }
  // Its end closed, the writer stops however much it had left to send.
  decoder.reset();
  writer.join();
  return 0;
}
