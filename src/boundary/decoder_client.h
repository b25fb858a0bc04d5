// The tools' side of a decoder program: starting it confined, asking it,
// taking nothing from it unchecked, and turning its end, however it comes,
// into one plain reason.
#ifndef ICNSPACK_DECODER_CLIENT_H_
#define ICNSPACK_DECODER_CLIENT_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "decoder_protocol.h"
#include "handles.h"

// The decoder programs, by what they read.
enum class DecoderProgram {
  kPng,     // PNG and JPEG 2000 files and the elements of ICNS files:
            // "icnsmake-png".
  kSvg,     // SVG drawings, with librsvg: "icnsmake-svg".
  kRaster,  // JPEG, WebP, GIF and TIFF: "icnsmake-vips", with libvips,
            // or built to WebAssembly "icnsmake-raster", with their own
            // libraries.
};

// The program's file name.
const char* DecoderProgramName(DecoderProgram program);

// A decoder program running for one source, for at most kDecoderSeconds of
// wall time in all; killed, if it still runs, when this goes. Every answer
// is checked against what its request allows before a caller sees it.
class Decoder {
 public:
  // Starts program, found beside this program or in the libexec folder of
  // this version, with a minimal environment, to end by deadline (by
  // default kDecoderSeconds from now); null with why in *error.
  static std::unique_ptr<Decoder> Start(
      DecoderProgram program, std::string* error,
      std::chrono::steady_clock::time_point deadline =
          std::chrono::steady_clock::time_point::min());
  // A decoder of the kind program already at the other end of socket, not
  // a child of this process, given seconds in all: for tests.
  static std::unique_ptr<Decoder> Adopt(DecoderProgram program, UniqueFd socket,
                                        int seconds);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Sends request, whose bytes it lets go of once they are sent, and waits
  // for its final answer, giving on_answer each answer before it (kWarning,
  // kFile, kImage for kExportIcns) as it comes; one caller at a time from
  // any thread. The final answer is kError or one that request
  // allows: kImage of the size asked for kRender, kDrawing of a finite
  // size only from kSvg, kDone after at most one kFile of each name. False
  // with why in *error where the decoder ended, overran its time or said
  // what it may not; it is gone then, and asking again fails.
  bool Ask(DecoderMessage request,
           const std::function<void(const DecoderMessage&)>& on_answer,
           DecoderMessage* answer, std::string* error);

  // As Ask, but with the pieces of bytes, one after another, which the
  // caller keeps, as request's.
  bool AskWith(const DecoderMessage& request,
               const std::vector<const std::string*>& bytes,
               const std::function<void(const DecoderMessage&)>& on_answer,
               DecoderMessage* answer, std::string* error);

 private:
  Decoder() = default;
  bool Exchange(const DecoderMessage& request,
                const std::vector<const std::string*>& bytes,
                std::string* sent_bytes,
                const std::function<void(const DecoderMessage&)>& on_answer,
                DecoderMessage* answer, std::string* error);
  // Waits, no longer than the deadline, until the socket is ready to read
  // or, where sending, to write, reading standard error meanwhile; the
  // socket's poll events in *ready. False with why in *error where the
  // time is up or poll fails.
  bool Wait(bool sending, short* ready, std::string* error);
  // Why the decoder's answers could not be read, as result says; it ends.
  std::string Unread(MessageReader::Result result, uint32_t version);
  // Why message can't answer request, or "".
  std::string Misfit(const DecoderMessage& request,
                     const DecoderMessage& message);
  // Reads what the decoder wrote to standard error, up to what is kept.
  void ReadErrors();
  // Ends the decoder, once, and says why it ended: refusal, where its
  // answer was refused for that, else how it ended. The same reason goes
  // to every caller after, so that sizes made on threads report it alike.
  std::string Ended(bool timed_out, const std::string& refusal = "");
  // How the decoder ended, waiting no longer than its time: Ended's work.
  std::string ReadEnd(bool timed_out);

  std::mutex mutex_;
  DecoderProgram program_ = DecoderProgram::kPng;
  std::string path_;     // What was started, for messages.
  pid_t pid_ = -1;       // 0 where the decoder is no child of this process.
  bool worker_ = false;  // It runs in a worker thread of this process.
  bool ended_ = false;
  std::string end_reason_;  // Why it ended, once ended_.
  UniqueFd socket_;         // Requests out, answers in.
  UniqueFd errors_;         // What it writes to standard error.
  std::string said_;        // The start of that, kept for the reason.
  std::chrono::steady_clock::time_point deadline_;
  size_t warnings_ = 0;
  std::set<uint32_t> files_;  // Of the kExportIcns under way.
};

#endif  // ICNSPACK_DECODER_CLIENT_H_
