// icnsmake's side of a decoder program: starting it, asking it, and turning
// its end, however it comes, into one plain reason.
#ifndef ICNSPACK_DECODER_CLIENT_H_
#define ICNSPACK_DECODER_CLIENT_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "decoder_protocol.h"
#include "handles.h"

// The decoder programs, by what they read.
enum class DecoderProgram {
  kPng,   // PNG files and the elements of ICNS files: "icnsmake-png".
  kSvg,   // SVG drawings, with librsvg: "icnsmake-svg".
  kVips,  // Every other image libvips reads: "icnsmake-vips".
};

// A decoder program running for one source, for at most kDecoderSeconds of
// wall time in all; killed, if it still runs, when this goes.
class Decoder {
 public:
  // Starts program, found beside this program or in its libexec folder;
  // null with why in *error.
  static std::unique_ptr<Decoder> Start(DecoderProgram program,
                                        std::string* error);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Sends request and waits for its final answer, giving on_answer each
  // answer before it (kWarning, kFile) as it comes; one caller at a time
  // from any thread. False with why in *error where the decoder ended or
  // overran its time; it is gone then, and asking again fails.
  bool Ask(const DecoderMessage& request,
           const std::function<void(const DecoderMessage&)>& on_answer,
           DecoderMessage* answer, std::string* error);

 private:
  Decoder() = default;
  bool Exchange(const DecoderMessage& request,
                const std::function<void(const DecoderMessage&)>& on_answer,
                DecoderMessage* answer, std::string* error);
  std::string EndReason(bool timed_out);

  std::mutex mutex_;
  pid_t pid_ = -1;
  UniqueFd socket_;   // Requests out, answers in.
  UniqueFd errors_;   // What it writes to standard error.
  std::string said_;  // The start of that, kept for the reason.
  std::chrono::steady_clock::time_point deadline_;
};

#endif  // ICNSPACK_DECODER_CLIENT_H_
