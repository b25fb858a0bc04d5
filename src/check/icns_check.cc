// What is wrong with an ICNS file's elements, read as little as each
// check needs.
#include "icns_check.h"

#include <errno.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "icon_decode.h"
#include "icon_names.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "messages.h"

namespace {

// The problem of a PNG that its type says is pixels wide, or "".
std::string PngProblem(const unsigned char* head, size_t size, int pixels) {
  uint32_t width, height;
  if (!PngSize(head, size, &width, &height)) return "PNG header is damaged";
  if (width != height)
    return "PNG is " + SizeText(width, height) + ", not square";
  if (width != static_cast<uint32_t>(pixels)) {
    return "PNG is " + SizeText(width, height) + ", not " +
           SizeText(pixels, pixels);
  }
  return "";
}

// The problem of a table of contents, which lists the type and length of
// every other element in order, or "". False with errno set where a read
// fails.
bool CheckTableOfContents(int fd, const IcnsFraming& framing, size_t toc_index,
                          std::string* problem) {
  const std::vector<IcnsElement>& elements = framing.elements;
  const IcnsElement& toc = elements[toc_index];
  size_t others = elements.size() - 1;
  if (toc.data_length != others * 8) {
    *problem = "table of contents of " + std::to_string(toc.data_length) +
               " bytes, not 8 for each of the " + std::to_string(others) +
               " other elements";
    return true;
  }
  unsigned char entries[4096];
  for (size_t entry = 0; entry < others; ++entry) {
    size_t at = entry % (sizeof(entries) / 8);
    if (at == 0) {
      size_t wanted = std::min(sizeof(entries), (others - entry) * 8);
      ssize_t got = ReadAt(fd, toc.data_offset() + 8 * entry, entries, wanted);
      if (got < 0) return false;
      if (static_cast<size_t>(got) < wanted) {
        errno = EIO;  // The file shrank since its framing was read.
        return false;
      }
    }
    const IcnsElement& other = elements[entry < toc_index ? entry : entry + 1];
    if (ReadUint32(entries + 8 * at) != other.type ||
        ReadUint32(entries + 8 * at + 4) !=
            other.data_length + kElementHeaderSize) {
      *problem = "table of contents entry " + std::to_string(entry + 1) +
                 " disagrees with the element at " +
                 ElementPlace(other.offset, other.type);
      return true;
    }
  }
  return true;
}

// The problem of one element's data, or "", and whether it is PNG data;
// false with errno set where a read fails.
bool CheckData(int fd, const IcnsFraming& framing, size_t index,
               std::string* problem, bool* png) {
  const IcnsElement& element = framing.elements[index];
  const IconTypeRow* row = FindIconTypeRow(element.type);
  if (row == nullptr) return true;
  if (row->storage == Storage::kTableOfContents) {
    return CheckTableOfContents(fd, framing, index, problem);
  }
  if (size_t length = DataLength(*row)) {
    if (element.data_length != length) {
      *problem = std::string(StorageName(row->storage)) + " of " +
                 std::to_string(element.data_length) + " bytes, not " +
                 std::to_string(length);
    }
    return true;
  }
  // Never more than an image of this size can use, whatever the length says.
  bool run_length =
      row->storage == Storage::kArgb || row->storage == Storage::kRunLengthRgb;
  std::string data;
  if (!ReadElementData(fd, element,
                       run_length ? MaxRunLengthData(row->pixels) : kSniffSize,
                       &data)) {
    return false;
  }
  auto bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  std::string pixels = SizeText(row->pixels, row->pixels);
  size_t used = 0;
  ElementFormat format = FormatOf(*row, bytes, size);
  switch (format) {
    case ElementFormat::kPng:
      *png = true;
      *problem = PngProblem(bytes, size, row->pixels);
      return true;
    case ElementFormat::kJpeg2000:
      return true;
    case ElementFormat::kArgb:
      if (row->storage == Storage::kArgb) {
        if (!DecodeArgb(bytes, size, row->pixels, nullptr, &used)) {
          *problem = "ARGB data does not decode to " + pixels;
          return true;
        }
        break;
      }
      [[fallthrough]];
    case ElementFormat::kOther:
      // macOS reads only PNG and JPEG 2000 in the large slots.
      if (row->storage == Storage::kImage) {
        const char* sniffed = SniffFormat(bytes, size);
        *problem = sniffed != nullptr
                       ? std::string("holds ") + sniffed +
                             " data, neither PNG nor JPEG 2000"
                       : "holds data that is neither PNG nor JPEG 2000";
      }
      return true;
    case ElementFormat::kStorage: {
      if (row->storage != Storage::kRunLengthRgb) return true;
      size_t lead = RunLengthLead(*row);
      if (size < lead || !DecodeRunLengthRgb(bytes + lead, size - lead,
                                             row->pixels, nullptr, &used)) {
        *problem = "run-length RGB data does not decode to " + pixels;
        return true;
      }
      used += lead;
      break;
    }
  }
  // One zero byte may follow the image: current systems drop the last run
  // where it ends the element, so writers pad it.
  uint64_t after = element.data_length - used;
  bool padding = after == 1 && used < size && bytes[used] == 0;
  if (after > 0 && !padding) {
    *problem = std::to_string(after) + " bytes after the image's data";
  }
  return true;
}

// Whether the elements of row's type hold an image.
bool IsImage(const IconTypeRow* row) {
  return row != nullptr && row->pixels > 0 && row->storage != Storage::kMask;
}

}  // namespace

bool CheckElements(
    int fd, const IcnsFraming& framing,
    const std::function<void(Finding, const std::string&)>& report) {
  const std::vector<IcnsElement>& elements = framing.elements;
  std::vector<uint32_t> first_of_type = FirstOfEachType(elements);
  bool images = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    const IcnsElement& element = elements[i];
    std::string place = ElementPlace(element.offset, element.type) + ": ";
    if (first_of_type[i] != i) {
      report(Finding::kProblem,
             place + "type repeats the element at offset " +
                 std::to_string(elements[first_of_type[i]].offset));
    }
    std::string problem;
    bool png = false;
    if (!CheckData(fd, framing, i, &problem, &png)) return false;
    if (!problem.empty()) report(Finding::kProblem, place + problem);
    const IconTypeRow* row = FindIconTypeRow(element.type);
    images = images || IsImage(row);
    // Finder's list and column views, among others, draw PNG data in the
    // small slots as noise; they read ARGB there.
    if (png && row->storage == Storage::kSmallImage && row->pixels <= 32) {
      report(Finding::kAdvice,
             place + "PNG at " + SizeText(row->pixels, row->pixels) +
                 ", which Finder draws as noise in its list and column "
                 "views; icnsmake writes ARGB there instead");
    }
  }
  if (!images) report(Finding::kAdvice, "holds no image element");
  return true;
}
