// Any bytes as an ICNS file: the framing either holds, with every element
// inside the declared length and back to back, or names one fault; then
// what listing and testing do with the elements must hold up too, and the
// names they are unpacked to must map back to their types, and picking and
// decoding each size's image for -p must hold up as well.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "check.h"
#include "icns_check.h"
#include "icns_reader.h"
#include "icon_names.h"
#include "image_sniff.h"
#include "listing.h"
#include "png_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("icns", 0);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  IcnsFraming framing;
  Check(ReadIcnsFraming(fd, size, &framing));
  if (!framing.fault.empty()) return 0;
  Check(framing.declared_length >= 8 && framing.declared_length <= size);
  uint64_t at = 8;
  for (const IcnsElement& element : framing.elements) {
    Check(element.offset == at);
    at += element.data_length + 8;
    Check(at <= framing.declared_length);

    unsigned char head[kSniffSize];
    size_t wanted = std::min<size_t>(element.data_length, sizeof(head));
    Check(ReadAt(fd, element.data_offset(), head, wanted) ==
          static_cast<ssize_t>(wanted));
    Check(!DescribeData(element.type, head, wanted).empty());
  }
  Check(at == framing.declared_length);

  Check(CheckElements(fd, framing, [](Finding, const std::string& text) {
    Check(!text.empty());
  }));
  std::vector<uint32_t> first_of_type = FirstOfEachType(framing.elements);
  UnpackNamer namer(first_of_type);
  for (size_t i = 0; i < framing.elements.size(); ++i) {
    const IcnsElement& element = framing.elements[i];
    Check(first_of_type[i] <= i &&
          framing.elements[first_of_type[i]].type == element.type);
    std::string skipped;
    std::string name = namer.Name(i, element.type, i % 2 == 0, &skipped);
    Check(name.empty() || skipped.empty());
    if (!name.empty()) Check(FindIconType(name.c_str()) == element.type);
  }
  for (const std::string& name : PngExportNames()) {
    PngExport image;
    std::vector<std::string> warnings;
    Check(ExportPng(fd, framing, name, &image, &warnings));
    Check(image.copy == nullptr || image.image.width == 0);
  }
  return 0;
}
