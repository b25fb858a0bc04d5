// The serving loop of a decoder program: requests from icnsmake on standard
// input, answers on standard output, inside the bounds of sandbox.h.
#ifndef ICNSPACK_DECODER_H_
#define ICNSPACK_DECODER_H_

#include <string>
#include <vector>

#include "decoder_protocol.h"

// What one decoder program does.
struct DecoderService {
  // Readies the libraries for the first request, before the sandbox closes
  // and before anything a stranger made is parsed; the folders they must
  // still read under once it has closed (fonts, say).
  std::vector<std::string> (*prepare)(const DecoderMessage& first);
  // Answers request into *answer (kImage, kDrawing, kDone or kError), having
  // sent any answers before it with SendAnswer.
  void (*answer)(const DecoderMessage& request, DecoderMessage* answer);
};

// Serves requests until standard input ends; the exit status.
int ServeDecoder(const DecoderService& service);

// Sends answer ahead of the final one; false where the parent has gone.
bool SendAnswer(const DecoderMessage& answer);

// Sends a warning of a library's, once for each text, one line of at most
// a few hundred bytes; safe from any thread.
void SendWarning(const std::string& text);

// An answer of kind kError saying why.
DecoderMessage ErrorAnswer(const std::string& why);

// The error answer to a master of width x height, larger than
// kMaxMasterPixels a side.
DecoderMessage TooLargeAnswer(uint64_t width, uint64_t height);

#endif  // ICNSPACK_DECODER_H_
