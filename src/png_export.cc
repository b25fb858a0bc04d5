#include "png_export.h"

#include <algorithm>

#include "icns_check.h"
#include "icon_decode.h"
#include "jpeg2000.h"
#include "png_write.h"

namespace {

constexpr IconType Type(const char (&code)[5]) {
  return static_cast<IconType>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<IconType>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<IconType>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<IconType>(static_cast<unsigned char>(code[3]));
}

// How an element's data is made into an image.
enum class Decoder {
  kModern,     // PNG as it is; JPEG 2000 or ARGB, decoded.
  kRunLength,  // Run-length RGB; alpha from an 8-bit mask.
  kOneBit,     // Classic 1-bit image and mask.
  kFourBit,    // Classic 4-bit, masked by the 1-bit icon's mask.
  kEightBit,   // Classic 8-bit, likewise.
};

struct Candidate {
  IconType type;
  Decoder decoder;
  IconType mask;  // 0 for none.
};

// One file, and what may give it, the first present that decodes winning.
struct Row {
  const char* name;
  int pixels;
  Candidate candidates[6];
};

constexpr IconType kIcp6 = Type("icp6");
constexpr IconType kIt32 = Type("it32");

const Row kRows[] = {
    {"icon_16x16.png",
     16,
     {{Type("ic04"), Decoder::kModern, 0},
      {Type("icp4"), Decoder::kModern, 0},
      {Type("is32"), Decoder::kRunLength, Type("s8mk")},
      {Type("ics8"), Decoder::kEightBit, Type("ics#")},
      {Type("ics4"), Decoder::kFourBit, Type("ics#")},
      {Type("ics#"), Decoder::kOneBit, 0}}},
    {"icon_16x16@2x.png", 32, {{Type("ic11"), Decoder::kModern, 0}}},
    {"icon_32x32.png",
     32,
     {{Type("ic05"), Decoder::kModern, 0},
      {Type("icp5"), Decoder::kModern, 0},
      {Type("il32"), Decoder::kRunLength, Type("l8mk")},
      {Type("icl8"), Decoder::kEightBit, Type("ICN#")},
      {Type("icl4"), Decoder::kFourBit, Type("ICN#")},
      {Type("ICN#"), Decoder::kOneBit, 0}}},
    {"icon_32x32@2x.png", 64, {{Type("ic12"), Decoder::kModern, 0}}},
    {"icon_48x48.png",
     48,
     {{Type("ih32"), Decoder::kRunLength, Type("h8mk")},
      {kIcp6, Decoder::kModern, 0},
      {Type("ich8"), Decoder::kEightBit, Type("ich#")},
      {Type("ich4"), Decoder::kFourBit, Type("ich#")},
      {Type("ich#"), Decoder::kOneBit, 0}}},
    {"icon_64x64.png", 64, {{kIcp6, Decoder::kModern, 0}}},
    {"icon_128x128.png",
     128,
     {{Type("ic07"), Decoder::kModern, 0},
      {kIt32, Decoder::kRunLength, Type("t8mk")}}},
    {"icon_128x128@2x.png", 256, {{Type("ic13"), Decoder::kModern, 0}}},
    {"icon_256x256.png", 256, {{Type("ic08"), Decoder::kModern, 0}}},
    {"icon_256x256@2x.png", 512, {{Type("ic14"), Decoder::kModern, 0}}},
    {"icon_512x512.png", 512, {{Type("ic09"), Decoder::kModern, 0}}},
    {"icon_512x512@2x.png", 1024, {{Type("ic10"), Decoder::kModern, 0}}},
};

const IcnsElement* FirstOfType(const IcnsFraming& framing, IconType type) {
  for (const IcnsElement& element : framing.elements) {
    if (element.type == type) return &element;
  }
  return nullptr;
}

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Reads up to limit bytes of element's data; false with errno set.
bool ReadData(int fd, const IcnsElement& element, size_t limit,
              std::string* data) {
  data->assign(std::min<size_t>(element.data_length, limit), '\0');
  ssize_t got = ReadAt(fd, element.data_offset(), &(*data)[0], data->size());
  if (got < 0) return false;
  data->resize(static_cast<size_t>(got));
  return true;
}

const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// What became of a candidate element.
enum class Outcome {
  kDecoded,    // Its image is in rgba.
  kPng,        // It is a PNG of the right size, to be copied as it is.
  kOtherSize,  // An icp6 of the other size that it may be, for the other file.
  kProblem,    // It can't give the file, for the reason given.
};

// Decodes element as candidate into rgba, of pixels x pixels. False with
// errno set where a read fails.
bool Decode(int fd, const IcnsFraming& framing, const IcnsElement& element,
            const Candidate& candidate, int pixels,
            std::vector<unsigned char>* rgba, Outcome* outcome,
            std::string* problem) {
  *outcome = Outcome::kProblem;
  size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
  rgba->assign(4 * count, 0xff);
  std::string data;
  int width = pixels, height = pixels;
  switch (candidate.decoder) {
    case Decoder::kModern: {
      if (!ReadData(fd, element, MaxRunLengthData(pixels), &data)) return false;
      uint32_t png_width, png_height;
      if (IsPng(Bytes(data), data.size())) {
        if (!PngSize(Bytes(data), data.size(), &png_width, &png_height)) {
          *problem = "PNG header is damaged";
          return true;
        }
        *outcome = Outcome::kPng;
        width = static_cast<int>(png_width);
        height = static_cast<int>(png_height);
      } else if (IsJpeg2000(Bytes(data), data.size())) {
        std::string error;
        if (!DecodeJpeg2000(fd, element.data_offset(), element.data_length,
                            &width, &height, rgba, &error)) {
          *problem = "JPEG 2000 not decoded: " + error;
          return true;
        }
      } else if (!DecodeArgb(Bytes(data), data.size(), pixels, rgba->data())) {
        *problem =
            "holds no PNG, JPEG 2000 or ARGB image of " + Size(pixels, pixels);
        return true;
      }
      if (width != pixels || height != pixels) {
        // icp6 tells by its size which file it is for.
        if (element.type == kIcp6 && width == height &&
            (width == 48 || width == 64)) {
          *outcome = Outcome::kOtherSize;
        } else {
          *outcome = Outcome::kProblem;
          *problem = "image is " + Size(width, height) + ", not " +
                     Size(pixels, pixels);
        }
        return true;
      }
      if (*outcome == Outcome::kPng) return true;
      break;
    }
    case Decoder::kRunLength: {
      size_t lead = element.type == kIt32 ? 4 : 0;
      if (!ReadData(fd, element, MaxRunLengthData(pixels), &data)) return false;
      if (data.size() < lead ||
          !DecodeRunLengthRgb(Bytes(data) + lead, data.size() - lead, pixels,
                              rgba->data())) {
        *problem = "run-length data does not decode to " + Size(pixels, pixels);
        return true;
      }
      break;
    }
    case Decoder::kOneBit:
    case Decoder::kFourBit:
    case Decoder::kEightBit: {
      int bits = candidate.decoder == Decoder::kOneBit    ? 1
                 : candidate.decoder == Decoder::kFourBit ? 4
                                                          : 8;
      size_t wanted =
          count * static_cast<size_t>(bits) / 8 * (bits == 1 ? 2 : 1);
      if (element.data_length != wanted) {
        *problem = std::to_string(element.data_length) + " bytes, not the " +
                   std::to_string(wanted) + " of a " + Size(pixels, pixels) +
                   " icon";
        return true;
      }
      if (!ReadData(fd, element, wanted, &data)) return false;
      if (bits == 1) {
        DecodeOneBit(Bytes(data), data.size(), pixels, rgba->data());
      } else {
        DecodeIndexed(Bytes(data), data.size(), pixels, bits, rgba->data());
      }
      break;
    }
  }
  *outcome = Outcome::kDecoded;
  // The mask, where there is one; without it the image is opaque.
  const IcnsElement* mask =
      candidate.mask == 0 ? nullptr : FirstOfType(framing, candidate.mask);
  if (mask == nullptr) return true;
  size_t mask_size =
      candidate.decoder == Decoder::kRunLength ? count : count / 4;
  if (!ReadData(fd, *mask, mask_size, &data)) return false;
  bool applied =
      mask->data_length == mask_size &&
      (candidate.decoder == Decoder::kRunLength
           ? ApplyMask(Bytes(data), data.size(), pixels, rgba->data())
           : ApplyOneBitMask(Bytes(data), data.size(), pixels, rgba->data()));
  if (!applied) {
    *outcome = Outcome::kProblem;
    *problem = "its mask is not " + Size(pixels, pixels);
  }
  return true;
}

}  // namespace

std::vector<std::string> PngExportNames() {
  std::vector<std::string> names;
  for (const Row& row : kRows) names.push_back(row.name);
  return names;
}

bool ExportPng(int fd, const IcnsFraming& framing, size_t index,
               PngExport* result, std::vector<std::string>* warnings) {
  *result = PngExport();
  const Row& row = kRows[index];
  std::vector<unsigned char> rgba;
  for (const Candidate& candidate : row.candidates) {
    if (candidate.type == 0) break;
    const IcnsElement* element = FirstOfType(framing, candidate.type);
    if (element == nullptr) continue;
    Outcome outcome;
    std::string problem;
    if (!Decode(fd, framing, *element, candidate, row.pixels, &rgba, &outcome,
                &problem)) {
      return false;
    }
    if (outcome == Outcome::kPng) {
      result->copy = element;
      return true;
    }
    if (outcome == Outcome::kDecoded) {
      result->png = EncodePng(rgba.data(), row.pixels, row.pixels);
      if (!result->png.empty()) return true;
      problem = "its PNG could not be made";
    }
    if (outcome != Outcome::kOtherSize) {
      warnings->push_back(ElementPlace(element->offset, element->type) +
                          ": passed over for " + row.name + ", " + problem);
    }
  }
  return true;
}
