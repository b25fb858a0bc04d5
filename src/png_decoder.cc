// icnsmake-png's service: PNG files, the data of icon elements, and the
// images of ICNS files, all decoded inside the decoder's bounds.
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "colour_profile.h"
#include "decoders.h"
#include "handles.h"
#include "icns_reader.h"
#include "icon_decode.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "jpeg2000.h"
#include "png_decode.h"
#include "png_export.h"

namespace {

const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

DecoderMessage ImageAnswer(RgbaImage image) {
  DecoderMessage answer;
  answer.kind = MessageKind::kImage;
  answer.image = std::move(image);
  return answer;
}

// An image of the pixels in rgba, width x height.
RgbaImage ImageOf(const std::vector<unsigned char>& rgba, int width,
                  int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(rgba.begin(), rgba.end());
  return image;
}

// A file in memory holding bytes, for the readers that want a descriptor;
// -1 with errno set.
int MemoryFile(const std::string& bytes) {
#ifdef MFD_CLOEXEC
  UniqueFd fd(memfd_create("icns", MFD_CLOEXEC));
#else
  FilePtr file(std::tmpfile());
  UniqueFd fd(file ? dup(fileno(file.get())) : -1);
#endif
  if (!fd || !WriteAll(fd.get(), bytes.data(), bytes.size())) return -1;
  return fd.release();
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  RgbaImage image;
  std::string error;
  if (!DecodePng(request.bytes, kMaxImagePixels, SendWarning, ConvertToSrgb,
                 &image, &error)) {
    *answer = ErrorAnswer(error);
    return;
  }
  *answer = ImageAnswer(std::move(image));
}

// An element's data as the image of its type's slot: PNG, JPEG 2000, or
// ARGB where the type holds it.
void DecodeElement(const DecoderMessage& request, DecoderMessage* answer) {
  const IconTypeRow* row = FindIconTypeRow(request.type);
  const std::string& data = request.bytes;
  std::string error;
  if (IsPng(Bytes(data), data.size())) {
    RgbaImage image;
    if (!DecodePng(data, kMaxImagePixels, SendWarning, ConvertToSrgb, &image,
                   &error)) {
      *answer = ErrorAnswer(error);
    } else {
      *answer = ImageAnswer(std::move(image));
    }
    return;
  }
  if (IsJpeg2000(Bytes(data), data.size())) {
    UniqueFd fd(MemoryFile(data));
    int width, height;
    std::vector<unsigned char> rgba;
    if (!fd) {
      error = std::strerror(errno);
    } else if (DecodeJpeg2000(fd.get(), 0, data.size(), kMaxImagePixels, &width,
                              &height, &rgba, &error)) {
      *answer = ImageAnswer(ImageOf(rgba, width, height));
      return;
    }
    *answer = ErrorAnswer("JPEG 2000 not decoded: " + error);
    return;
  }
  if (row != nullptr && row->storage == Storage::kArgb) {
    std::vector<unsigned char> rgba(4 * static_cast<size_t>(row->pixels) *
                                    row->pixels);
    if (DecodeArgb(Bytes(data), data.size(), row->pixels, rgba.data())) {
      *answer = ImageAnswer(ImageOf(rgba, row->pixels, row->pixels));
      return;
    }
  }
  const char* format = SniffFormat(Bytes(data), data.size());
  *answer = ErrorAnswer(std::string("holds ") +
                        (format != nullptr ? format : "other") + " data, not " +
                        (row != nullptr && row->storage == Storage::kArgb
                             ? "PNG, JPEG 2000 or ARGB"
                             : "PNG or JPEG 2000"));
}

// The images of an ICNS file, each as a PNG file, as icnsunpack -p makes
// them.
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
  std::vector<std::string> names = PngExportNames();
  for (size_t i = 0; i < names.size(); ++i) {
    PngExport image;
    std::vector<std::string> warnings;
    if (!ExportPng(fd.get(), framing, names[i], &image, &warnings)) {
      *answer = ErrorAnswer(std::strerror(errno));
      return;
    }
    for (const std::string& warning : warnings) SendWarning(warning);
    DecoderMessage file;
    file.kind = MessageKind::kFile;
    file.type = static_cast<uint32_t>(i);
    file.bytes = image.png;
    if (image.copy != nullptr &&
        !ReadElementData(fd.get(), *image.copy, image.copy->data_length,
                         &file.bytes)) {
      *answer = ErrorAnswer(std::strerror(errno));
      return;
    }
    if (!file.bytes.empty() && !SendAnswer(file)) return;
  }
  answer->kind = MessageKind::kDone;
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  switch (request.kind) {
    case MessageKind::kOpen:
      return Open(request, answer);
    case MessageKind::kDecode:
      return DecodeElement(request, answer);
    case MessageKind::kExportIcns:
      return ExportIcns(request, answer);
    default:
      *answer = ErrorAnswer("a request this decoder doesn't take");
  }
}

}  // namespace

DecoderService PngDecoderService() { return {Prepare, Answer}; }
