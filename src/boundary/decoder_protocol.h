// The messages icnsmake and icnsunpack exchange with their decoder programs
// over a socket: a fixed head naming the protocol's version, then the bytes
// it counts. Every field is little-endian, whatever the machine.
#ifndef ICNSPACK_DECODER_PROTOCOL_H_
#define ICNSPACK_DECODER_PROTOCOL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reduction.h"
#include "rgba_image.h"

// The protocol's version: both ends of one build speak the same, and a
// decoder of another build is told apart at its first answer.
constexpr uint32_t kProtocolVersion = 5;

// The address space a decoder may take.
constexpr uint64_t kDecoderMemory = uint64_t{1} << 30;

// Why a decoder failed that ran out of it.
constexpr char kOutOfMemory[] = "it needed more than 1 GiB of memory";

// The processor time a decoder may take, and the time a tool waits for
// one, for the whole of a source.
constexpr int kDecoderSeconds = 20;

// The environment variable that, set to "1", lets a decoder run where
// nothing can keep it from files the user may read: no Landlock, no user
// namespaces.
constexpr char kUnconfinedFilesVariable[] = "ICNSPACK_ALLOW_UNCONFINED_FILES";

// The most a decoder warns of for one source, each warning at most
// kMaxWarningBytes long (and "..." where it was cut); the tools take no
// more.
constexpr size_t kMaxWarnings = 10;
constexpr size_t kMaxWarningBytes = 300;

// What a message is. kOpen to kExportIcns, kFitRoot and kEncodePng ask;
// the others answer.
enum class MessageKind : uint32_t {
  kOpen = 1,    // bytes: an image or a drawing, whole. Answered kImage or
                // kDrawing.
  kRender,      // Render the drawing opened before into a width x height
                // canvas, fitted and centred in box, and clipped to it.
                // Answered kImage.
  kDecode,      // bytes: an element's data, of icon type type. Answered
                // kImage.
  kExportIcns,  // bytes: an ICNS file. Answered kFile for each PNG file of
                // its images, as icnsunpack -p makes them, or where type is
                // kExportAsImages kImage for each, with its data's span;
                // then kDone.
  kImage,       // image: its pixels, 8-bit RGBA, straight alpha;
                // answering kOpen, with the source's own size.
  kDrawing,     // A drawing is open, of its own size; bytes what it draws
                // from outside itself ("" for nothing).
  kFile,        // bytes: a PNG file; type: its place among PngExportNames.
  kDone,        // The last answer to kExportIcns.
  kWarning,     // bytes: what a library warned of, one line, unescaped.
  kError,       // bytes: why the request failed; the decoder goes on.
  kFitRoot,     // Rewrite the open drawing's root element to show box, of
                // the drawing's pixels, at its size, or width x height
                // where they are given. Answered kRoot.
  kRoot,        // bytes: the root's start tag so rewritten, with the span
                // of the drawing's own.
  kEncodePng,   // bytes: the pixels of a width x height image, 8-bit
                // RGBA, straight alpha. Answered kFile: its PNG file.
};

// kExportIcns's type where its images are wanted as pixels.
constexpr uint32_t kExportAsImages = 1;

// One message. What follows its head is bytes, or for kImage the image's
// pixels, which travel in their own memory from decoding to encoding.
struct DecoderMessage {
  MessageKind kind = MessageKind::kOpen;
  uint32_t width = 0;  // A canvas's, image's, or fitted root's.
  uint32_t height = 0;
  // kDecode: the element's icon type; kExportIcns: kExportAsImages or 0;
  // kFile, and kImage answering kExportIcns: its place among
  // PngExportNames.
  uint32_t type = 0;
  // kRender and kFitRoot: the box asked for, x, y, width and height. The
  // wire carries other pairs in its place, which the accessors below name.
  double box[4] = {0, 0, 0, 0};
  std::string bytes;
  RgbaImage image;

  // kDrawing: the drawing's own size; kImage answering kOpen: the size the
  // source has itself, before any reduction or turn (0 for none).
  void set_own_size(double w, double h) { box[2] = w, box[3] = h; }
  double own_width() const { return box[2]; }
  double own_height() const { return box[3]; }

  // kImage answering kExportIcns: where its element's data lies in the
  // file, where that is a PNG file that may go on as it is (else -1).
  void set_data_span(double at, double length) { box[0] = at, box[1] = length; }
  double data_offset() const { return box[0]; }
  double data_length() const { return box[1]; }

  // kRoot: where the drawing's own root start tag begins and ends.
  void set_tag_span(double at, double end) { box[0] = at, box[1] = end; }
  double tag_start() const { return box[0]; }
  double tag_end() const { return box[1]; }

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

// The bytes of message's head on the wire: magic, version, kind, width,
// height, type, box, length.
constexpr size_t kMessageHeadSize = 6 * 4 + 4 * 8 + 8;

// Writes message's head into head (kMessageHeadSize bytes), for a payload
// of payload_size bytes that may lie elsewhere.
void EncodeMessageHead(const DecoderMessage& message, uint64_t payload_size,
                       unsigned char* head);

// Writes message's head, for its own payload, into head.
inline void EncodeMessageHead(const DecoderMessage& message,
                              unsigned char* head) {
  EncodeMessageHead(message, message.payload_size(), head);
}

// A message on its way out: its head, then each of the pieces of its
// payload, which the caller keeps, sent as the other end takes them.
class OutgoingMessage {
 public:
  OutgoingMessage(const DecoderMessage& request,
                  const std::vector<const std::string*>& pieces)
      : pieces_(pieces) {
    uint64_t length = 0;
    for (const std::string* piece : pieces) length += piece->size();
    EncodeMessageHead(request, length, head_);
    Skip();
  }

  // Whether all of it is sent.
  bool Done() const {
    return head_sent_ == sizeof(head_) && piece_ == pieces_.size();
  }

  // What is left to send of the part under way.
  std::string_view Rest() const {
    if (head_sent_ < sizeof(head_)) {
      return {reinterpret_cast<const char*>(head_) + head_sent_,
              sizeof(head_) - head_sent_};
    }
    return std::string_view(*pieces_[piece_]).substr(piece_sent_);
  }

  // Counts count bytes of Rest() as sent.
  void Sent(size_t count) {
    (head_sent_ < sizeof(head_) ? head_sent_ : piece_sent_) += count;
    Skip();
  }

 private:
  // Moves past the pieces sent whole, empty ones among them.
  void Skip() {
    while (head_sent_ == sizeof(head_) && piece_ < pieces_.size() &&
           piece_sent_ == pieces_[piece_]->size()) {
      ++piece_;
      piece_sent_ = 0;
    }
  }

  unsigned char head_[kMessageHeadSize];
  const std::vector<const std::string*>& pieces_;
  size_t head_sent_ = 0, piece_ = 0, piece_sent_ = 0;
};

// Reads messages from a descriptor, blocking or not, a read at a time, so
// that a caller that polls can stop at its deadline between reads.
class MessageReader {
 public:
  enum Result {
    kPartial,       // More is to come: read again once fd is readable.
    kWhole,         // *message is whole.
    kEnd,           // The stream ended cleanly before a message began.
    kFailed,        // A read failed (errno set) or the stream ended inside one.
    kMalformed,     // Not a message of this protocol, or longer than allowed.
    kOtherVersion,  // A message of another version of the protocol, which
                    // version() gives.
  };

  // Reads messages of at most max_bytes after their heads, and of at most
  // max_text_bytes where they are no image, file or request with data.
  explicit MessageReader(size_t max_bytes, size_t max_text_bytes = SIZE_MAX)
      : max_bytes_(max_bytes), max_text_bytes_(max_text_bytes) {}

  // Reads once from fd into *message, which it fills once whole.
  Result ReadFrom(int fd, DecoderMessage* message);

  // The version a kOtherVersion message claimed.
  uint32_t version() const { return version_; }

 private:
  size_t max_bytes_;
  size_t max_text_bytes_;
  unsigned char head_[kMessageHeadSize];
  size_t head_got_ = 0;
  size_t bytes_got_ = 0;
  uint32_t version_ = 0;
};

// Writes message to the blocking descriptor fd; false with errno set.
bool SendMessage(int fd, const DecoderMessage& message);

// Reads one message from the blocking descriptor fd into *message, as
// MessageReader does.
MessageReader::Result ReceiveMessage(int fd, size_t max_bytes,
                                     DecoderMessage* message,
                                     uint32_t* version);

#endif  // ICNSPACK_DECODER_PROTOCOL_H_
