// icnsmake-png's service: PNG and JPEG 2000 files, the data of icon
// elements, and the images of ICNS files, all decoded inside the decoder's
// bounds.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "colour_profile.h"
#include "decoders.h"
#include "element_image.h"
#include "handles.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "jpeg2000.h"
#include "memory_file.h"
#include "png_decode.h"
#include "png_export.h"
#include "png_write.h"

namespace {

DecoderMessage ImageAnswer(RgbaImage image) {
  DecoderMessage answer;
  answer.kind = MessageKind::kImage;
  answer.image = std::move(image);
  return answer;
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

// A JPEG 2000 file (JP2 or a bare codestream) through OpenJPEG, the
// decoder of JPEG 2000 icon elements.
void OpenJpeg2000(const DecoderMessage& request, DecoderMessage* answer) {
  UniqueFd fd(MemoryFile(request.bytes));
  RgbaImage image;
  std::vector<unsigned char> rgba;
  std::string error;
  if (!fd) {
    *answer = ErrorAnswer(std::strerror(errno));
  } else if (!CanDecodeJpeg2000()) {
    *answer = ErrorAnswer("this build has no JPEG 2000 decoder");
  } else if (!DecodeJpeg2000(fd.get(), 0, request.bytes.size(), kMaxImagePixels,
                             &image.width, &image.height, &rgba, &error)) {
    *answer = ErrorAnswer(error);
  } else {
    image.pixels.assign(rgba.begin(), rgba.end());
    *answer = ImageAnswer(std::move(image));
  }
}

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  if (IsJpeg2000(Bytes(request.bytes), request.bytes.size())) {
    return OpenJpeg2000(request, answer);
  }
  RgbaImage image;
  std::string error;
  uint32_t width = 0, height = 0;
  if (PngSize(Bytes(request.bytes), request.bytes.size(), &width, &height) &&
      TooLargeMaster(width, height)) {
    *answer = TooLargeAnswer(width, height);
    return;
  }
  if (!DecodePng(request.bytes, kMaxImagePixels, SendWarning, ConvertToSrgb,
                 &image, &error, /*reduce=*/true)) {
    *answer = ErrorAnswer(error);
    return;
  }
  *answer = ImageAnswer(std::move(image));
  answer->set_own_size(width, height);
}

// An element's data as the image of its type's slot, by the one path
// every element takes: wrapped as a container of that one element.
void DecodeOneElement(const DecoderMessage& request, DecoderMessage* answer) {
  const IconTypeRow* row = FindIconTypeRow(request.type);
  if (row == nullptr) {
    *answer = ErrorAnswer("an element of no known type");
    return;
  }
  std::string container = IcnsContainer({{request.type, &request.bytes}});
  UniqueFd fd(MemoryFile(container));
  IcnsFraming framing;
  RgbaImage image;
  std::string problem;
  if (!fd || !ReadIcnsFraming(fd.get(), container.size(), &framing) ||
      framing.elements.size() != 1 ||
      !DecodeElement(fd.get(), framing, framing.elements[0], *row,
                     kMaxImagePixels, SendWarning, ConvertToSrgb, &image,
                     &problem)) {
    *answer = ErrorAnswer(framing.fault.empty() ? std::strerror(errno)
                                                : framing.fault);
  } else if (!problem.empty()) {
    *answer = ErrorAnswer(problem);
  } else {
    *answer = ImageAnswer(std::move(image));
  }
}

// The images of an ICNS file as icnsunpack -p picks them: each as a PNG
// file (kFile), or with kExportAsImages each as its pixels (kImage),
// decoded whole, with the span of the element's data where that is a PNG
// file that may go on as it is.
void ExportIcns(const DecoderMessage& request, DecoderMessage* answer) {
  UniqueFd fd(MemoryFile(request.bytes));
  IcnsFraming framing;
  if (!fd || !ReadIcnsFraming(fd.get(), request.bytes.size(), &framing)) {
    *answer = ErrorAnswer(std::strerror(errno));
    return;
  }
  if (!framing.fault.empty()) {
    *answer = ErrorAnswer(framing.fault);
    return;
  }
  bool as_images = request.type == kExportAsImages;
  std::vector<std::string> names = PngExportNames();
  for (size_t i = 0; i < names.size(); ++i) {
    PngExport chosen;
    std::vector<std::string> warnings;
    if (!ExportPng(fd.get(), framing, names[i], &chosen, &warnings)) {
      *answer = ErrorAnswer(std::strerror(errno));
      return;
    }
    for (const std::string& warning : warnings) SendWarning(warning);
    DecoderMessage out;
    out.type = static_cast<uint32_t>(i);
    std::string data;
    if (chosen.copy != nullptr &&
        !ReadElementData(fd.get(), *chosen.copy, chosen.copy->data_length,
                         &data)) {
      *answer = ErrorAnswer(std::strerror(errno));
      return;
    }
    if (chosen.copy == nullptr && chosen.image.width == 0) continue;
    if (!as_images) {
      out.kind = MessageKind::kFile;
      out.bytes = chosen.copy != nullptr
                      ? std::move(data)
                      : EncodePng(chosen.image.pixels.data(),
                                  chosen.image.width, chosen.image.height);
      if (out.bytes.empty()) continue;
    } else {
      out.kind = MessageKind::kImage;
      out.set_data_span(-1, -1);
      if (chosen.copy != nullptr) {
        std::string error;
        if (!DecodePng(data, kMaxImagePixels, SendWarning, ConvertToSrgb,
                       &out.image, &error)) {
          *answer = ErrorAnswer(names[i] + " does not decode: " + error);
          return;
        }
        out.set_data_span(static_cast<double>(chosen.copy->data_offset()),
                          chosen.copy->data_length);
      } else {
        out.image = std::move(chosen.image);
      }
    }
    if (!SendAnswer(out)) return;
  }
  answer->kind = MessageKind::kDone;
}

// Writes the pixels in request as a PNG file.
void EncodeImage(const DecoderMessage& request, DecoderMessage* answer) {
  uint64_t width = request.width, height = request.height;
  if (width < 1 || height < 1 || width > kMaxImagePixels ||
      height > kMaxImagePixels || request.bytes.size() != 4 * width * height) {
    *answer = ErrorAnswer("no image of its size");
    return;
  }
  answer->kind = MessageKind::kFile;
  answer->bytes = EncodePng(Bytes(request.bytes), static_cast<int>(width),
                            static_cast<int>(height));
  if (answer->bytes.empty()) *answer = ErrorAnswer("it can't write PNG files");
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  switch (request.kind) {
    case MessageKind::kOpen:
      return Open(request, answer);
    case MessageKind::kDecode:
      return DecodeOneElement(request, answer);
    case MessageKind::kExportIcns:
      return ExportIcns(request, answer);
    case MessageKind::kEncodePng:
      return EncodeImage(request, answer);
    default:
      *answer = ErrorAnswer("a request this decoder doesn't take");
  }
}

}  // namespace

DecoderService PngDecoderService() { return {Prepare, Answer}; }
