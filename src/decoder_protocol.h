// The messages icnsmake and its decoder programs exchange over a socket: a
// fixed head, then the bytes it counts. Both ends are one build, so the
// head goes in the machine's own byte order.
#ifndef ICNSPACK_DECODER_PROTOCOL_H_
#define ICNSPACK_DECODER_PROTOCOL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "rgba_image.h"

// The largest image a decoder decodes or renders, wide or high; larger
// ones are refused before their pixels are decoded: an icon needs no more,
// and each pixel costs 4 bytes and more while it is worked on.
constexpr int kMaxImagePixels = 4096;

// What a message is. The first four ask; the others answer.
enum class MessageKind : uint32_t {
  kOpen = 1,    // bytes: an image or a drawing, whole. Answered kImage or
                // kDrawing.
  kRender,      // Render the drawing opened before into a width x height
                // canvas, fitted and centred in box. Answered kImage.
  kDecode,      // bytes: an element's data, of icon type type. Answered
                // kImage.
  kExportIcns,  // bytes: an ICNS file. Answered kFile for each PNG file of
                // its images, as icnsunpack -p makes them, then kDone.
  kImage,       // image: its pixels, 8-bit RGBA, straight alpha.
  kDrawing,     // A drawing is open: box holds its own width and height.
  kFile,        // bytes: a PNG file; type: its place among PngExportNames.
  kDone,        // The last answer to kExportIcns.
  kWarning,     // bytes: what a library warned of, one line, unescaped.
  kError,       // bytes: why the request failed; the decoder goes on.
};

// One message. What follows its head is bytes, or for kImage the image's
// pixels, which travel in their own memory from decoding to encoding.
struct DecoderMessage {
  MessageKind kind = MessageKind::kOpen;
  uint32_t width = 0;  // A canvas's, or image's.
  uint32_t height = 0;
  uint32_t type = 0;
  double box[4] = {0, 0, 0, 0};  // x, y, width, height.
  std::string bytes;
  RgbaImage image;
  // Where what follows the head lies, and how long it is.
  char* payload() {
    return kind == MessageKind::kImage
               ? reinterpret_cast<char*>(image.pixels.data())
               : &bytes[0];
  }
  size_t payload_size() const {
    return kind == MessageKind::kImage ? image.pixels.size() : bytes.size();
  }
};

// The bytes of message's head on the wire.
constexpr size_t kMessageHeadSize = 4 * 4 + 4 * 8 + 8;

// Writes message's head into head (kMessageHeadSize bytes).
void EncodeMessageHead(const DecoderMessage& message, unsigned char* head);

// Reads a head into *message and the length of what follows it into
// *length; false where its kind is none of MessageKind's, or an image's
// length isn't that of its size.
bool DecodeMessageHead(const unsigned char* head, DecoderMessage* message,
                       uint64_t* length);

// Writes message to the blocking descriptor fd; false with errno set.
bool SendMessage(int fd, const DecoderMessage& message);

// Reads one message from the blocking descriptor fd into *message, of at
// most max_bytes bytes after its head; false at the end of the stream (errno
// 0), or with errno set (EMSGSIZE for a message too long or malformed).
bool ReceiveMessage(int fd, size_t max_bytes, DecoderMessage* message);

#endif  // ICNSPACK_DECODER_PROTOCOL_H_
