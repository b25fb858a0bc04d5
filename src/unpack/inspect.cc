// icnsunpack -l and -t: what each element holds, and what is wrong with a
// file or how it will show.
#include "inspect.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "decoder_client.h"
#include "icns_check.h"
#include "icns_reader.h"
#include "icon_decode.h"
#include "icon_names.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "messages.h"
#include "rgba_image.h"
#include "shape.h"

namespace {

// The largest element whose image -t decodes for its advice.
constexpr size_t kMaxDecodedElementBytes = size_t{64} << 20;

// Advice where the largest image of the file is full-bleed art: its
// corners all opaque, as the PNG decoder program decodes it inside its
// bounds. An image that doesn't decode, or a decoder that can't be had,
// gives none: its own check reports a fault. False with errno set where a
// read fails.
bool CheckFullBleed(
    int fd, const IcnsFraming& framing,
    const std::function<void(Finding, const std::string&)>& report) {
  const IcnsElement* element = nullptr;
  const IconTypeRow* largest = nullptr;
  for (const IcnsElement& candidate : framing.elements) {
    const IconTypeRow* row = FindIconTypeRow(candidate.type);
    if (row != nullptr &&
        (row->storage == Storage::kImage || row->storage == Storage::kArgb) &&
        (largest == nullptr || row->pixels > largest->pixels)) {
      element = &candidate;
      largest = row;
    }
  }
  if (largest == nullptr || element->data_length > kMaxDecodedElementBytes) {
    return true;
  }
  DecoderMessage request, answer;
  request.kind = MessageKind::kDecode;
  request.type = element->type;
  if (!ReadElementData(fd, *element, element->data_length, &request.bytes)) {
    return false;
  }
  std::string error;
  std::unique_ptr<Decoder> decoder =
      Decoder::Start(DecoderProgram::kPng, &error);
  if (!decoder ||
      !decoder->Ask(
          std::move(request), [](const DecoderMessage&) {}, &answer, &error) ||
      answer.kind != MessageKind::kImage ||
      answer.image.width != largest->pixels ||
      answer.image.height != largest->pixels ||
      !HasOpaqueCorners(answer.image)) {
    return true;
  }
  report(Finding::kAdvice, ElementPlace(element->offset, element->type) +
                               ": the largest image, " + kFullBleedAdvice +
                               "; icnsmake --shape fits it to Apple's grid");
  return true;
}

}  // namespace

int TestIcnsFile(const char* path) {
  IcnsInput input;
  if (!OpenIcnsInput(path, &input)) return kFailure;
  const IcnsFraming& framing = input.framing;
  size_t problems = 0;
  // Advice on how it will show is -l's.
  auto report = [&](Finding finding, const std::string& text) {
    if (finding == Finding::kAdvice) return;
    PrintError(EscapeName(path) + ": " + text);
    ++problems;
  };
  if (!framing.fault.empty()) {
    report(Finding::kProblem, framing.fault);
  } else {
    if (framing.file_size > framing.declared_length) {
      report(Finding::kProblem, TrailingBytes(framing));
    }
    if (!CheckElements(input.fd.get(), framing, report)) {
      PrintSystemError(path);
      return kFailure;
    }
  }
  return problems == 0 ? 0 : kTestFoundProblems;
}

bool AdviseOnIcns(int fd, const IcnsFraming& framing, const char* path) {
  auto advise = [&](Finding finding, const std::string& text) {
    if (finding == Finding::kAdvice) {
      PrintWarning(EscapeName(path) + ": " + text);
    }
  };
  return CheckElements(fd, framing, advise) &&
         CheckFullBleed(fd, framing, advise);
}
