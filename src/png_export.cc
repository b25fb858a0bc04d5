/*
 * Turns the elements of an icon container into named PNG images of fixed sizes. A table lists, for
 * each file name, the element types that may supply it in order of preference; ExportPng walks one
 * row and has Decode try each element that is present. An element that is already a PNG of the
 * right size is handed back for copying, while other forms become RGBA, take their mask and are
 * encoded afresh. Unusable data costs a warning and the next candidate gets its turn, but a failed
 * read ends the export.
 */
#include "png_export.h"

#include <algorithm>

#include "icns_check.h"
#include "icon_decode.h"
#include "jpeg2000.h"
#include "png_write.h"

namespace {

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
  // Unfilled entries are zero, and a type of 0 ends the list. A row with all six filled has no
  // such end mark and stops at the array's bound.
  Candidate candidates[6];
};

constexpr IconType kIcp6 = IconTypeOf("icp6");

// Order matters twice: rows are addressed by position, which PngExportNames and ExportPng share,
// and candidates are tried from left to right.
const Row kRows[] = {
    {"icon_16x16.png",
     16,
     {{IconTypeOf("ic04"), Decoder::kModern, 0},
      {IconTypeOf("icp4"), Decoder::kModern, 0},
      {IconTypeOf("is32"), Decoder::kRunLength, IconTypeOf("s8mk")},
      {IconTypeOf("ics8"), Decoder::kEightBit, IconTypeOf("ics#")},
      {IconTypeOf("ics4"), Decoder::kFourBit, IconTypeOf("ics#")},
      {IconTypeOf("ics#"), Decoder::kOneBit, 0}}},
    {"icon_16x16@2x.png", 32, {{IconTypeOf("ic11"), Decoder::kModern, 0}}},
    {"icon_32x32.png",
     32,
     {{IconTypeOf("ic05"), Decoder::kModern, 0},
      {IconTypeOf("icp5"), Decoder::kModern, 0},
      {IconTypeOf("il32"), Decoder::kRunLength, IconTypeOf("l8mk")},
      {IconTypeOf("icl8"), Decoder::kEightBit, IconTypeOf("ICN#")},
      {IconTypeOf("icl4"), Decoder::kFourBit, IconTypeOf("ICN#")},
      {IconTypeOf("ICN#"), Decoder::kOneBit, 0}}},
    {"icon_32x32@2x.png", 64, {{IconTypeOf("ic12"), Decoder::kModern, 0}}},
    {"icon_48x48.png",
     48,
     {{IconTypeOf("ih32"), Decoder::kRunLength, IconTypeOf("h8mk")},
      {kIcp6, Decoder::kModern, 0},
      {IconTypeOf("ich8"), Decoder::kEightBit, IconTypeOf("ich#")},
      {IconTypeOf("ich4"), Decoder::kFourBit, IconTypeOf("ich#")},
      {IconTypeOf("ich#"), Decoder::kOneBit, 0}}},
    {"icon_64x64.png", 64, {{kIcp6, Decoder::kModern, 0}}},
    {"icon_128x128.png",
     128,
     {{IconTypeOf("ic07"), Decoder::kModern, 0},
      {IconTypeOf("it32"), Decoder::kRunLength, IconTypeOf("t8mk")}}},
    {"icon_128x128@2x.png", 256, {{IconTypeOf("ic13"), Decoder::kModern, 0}}},
    {"icon_256x256.png", 256, {{IconTypeOf("ic08"), Decoder::kModern, 0}}},
    {"icon_256x256@2x.png", 512, {{IconTypeOf("ic14"), Decoder::kModern, 0}}},
    {"icon_512x512.png", 512, {{IconTypeOf("ic09"), Decoder::kModern, 0}}},
    {"icon_512x512@2x.png", 1024, {{IconTypeOf("ic10"), Decoder::kModern, 0}}},
};

// Where a type occurs twice, the earlier element wins. The pointer leads into framing, so it lasts
// only as long as framing's elements stay put.
const IcnsElement* FirstOfType(const IcnsFraming& framing, IconType type) {
  for (const IcnsElement& element : framing.elements) {
    if (element.type == type) return &element;
  }
  return nullptr;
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
  // ExportPng reuses the buffer between candidates, so this also wipes what a failed attempt left.
  // The 255s make alpha opaque until a decoder or mask writes it.
  rgba->assign(4 * count, 0xff);
  std::string data;
  // DecodeArgb reports no size, so these starting values let an ARGB image through the size test
  // below.
  int width = pixels, height = pixels;
  switch (candidate.decoder) {
    case Decoder::kModern: {
      // The limit is reckoned for run-length data. A PNG needs only its header here, and JPEG 2000
      // is decoded from fd by offset and length, not from data.
      if (!ReadElementData(fd, element, MaxRunLengthData(pixels), &data))
        return false;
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
        *problem = "holds no PNG, JPEG 2000 or ARGB image of " +
                   PixelSize(pixels, pixels);
        return true;
      }
      // A PNG of the wrong size loses its kPng outcome here, so it is not copied. For the 48-pixel
      // file, a 64 x 64 icp6 gives kOtherSize, but a 50 x 50 one gives a problem.
      if (width != pixels || height != pixels) {
        // icp6 tells by its size which file it is for.
        if (element.type == kIcp6 && width == height &&
            (width == 48 || width == 64)) {
          *outcome = Outcome::kOtherSize;
        } else {
          *outcome = Outcome::kProblem;
          *problem = "image is " + PixelSize(width, height) + ", not " +
                     PixelSize(pixels, pixels);
        }
        return true;
      }
      // A PNG's pixels were not decoded into rgba, so it must leave before the outcome becomes
      // kDecoded.
      if (*outcome == Outcome::kPng) return true;
      break;
    }
    case Decoder::kRunLength: {
      size_t lead = element.type == IconTypeOf("it32") ? 4 : 0;
      if (!ReadElementData(fd, element, MaxRunLengthData(pixels), &data))
        return false;
      // The length is tested first because data.size() - lead would wrap round for data shorter
      // than the 4 bytes skipped in it32.
      if (data.size() < lead ||
          !DecodeRunLengthRgb(Bytes(data) + lead, data.size() - lead, pixels,
                              rgba->data())) {
        *problem =
            "run-length data does not decode to " + PixelSize(pixels, pixels);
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
      // One-bit data holds image and mask, hence the doubling. At 32 x 32, count is 1024, giving
      // 256 bytes for 1 bit, 512 for 4 and 1024 for 8.
      size_t wanted =
          count * static_cast<size_t>(bits) / 8 * (bits == 1 ? 2 : 1);
      if (element.data_length != wanted) {
        *problem = std::to_string(element.data_length) + " bytes, not the " +
                   std::to_string(wanted) + " of a " +
                   PixelSize(pixels, pixels) + " icon";
        return true;
      }
      if (!ReadElementData(fd, element, wanted, &data)) return false;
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
  // A mask that is named but absent is no failure, unlike one of the wrong length.
  if (mask == nullptr) return true;
  // An 8-bit mask has one byte for each pixel. A 1-bit mask comes inside a whole 1-bit icon, image
  // included: 1024 / 4 = 256 bytes at 32 x 32.
  size_t mask_size =
      candidate.decoder == Decoder::kRunLength ? count : count / 4;
  if (!ReadElementData(fd, *mask, mask_size, &data)) return false;
  bool applied =
      mask->data_length == mask_size &&
      (candidate.decoder == Decoder::kRunLength
           ? ApplyMask(Bytes(data), data.size(), pixels, rgba->data())
           : ApplyOneBitMask(Bytes(data), data.size(), pixels, rgba->data()));
  if (!applied) {
    *outcome = Outcome::kProblem;
    *problem = "its mask is not " + PixelSize(pixels, pixels);
  }
  // True says only that no read failed; whether there is an image is told by outcome.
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
  // index must be below the number of names that PngExportNames gives; it is not checked here.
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
      // The result borrows the element from framing, which must outlive it.
      result->copy = element;
      return true;
    }
    if (outcome == Outcome::kDecoded) {
      result->png = EncodePng(rgba.data(), row.pixels, row.pixels);
      // EncodePng gives an empty string on failure, and in a build without libpng every time, so
      // then only elements that are already PNG can be exported.
      if (!result->png.empty()) return true;
      problem = "its PNG could not be made";
    }
    // An icp6 of the other size is passed over silently, since it belongs to another row.
    if (outcome != Outcome::kOtherSize) {
      warnings->push_back(ElementPlace(element->offset, element->type) +
                          ": passed over for " + row.name + ", " + problem);
    }
  }
  // No candidate was present or usable: still true, with copy and png left as PngExport() made
  // them.
  return true;
}
