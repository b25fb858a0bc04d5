// Any entry name: FindIconType gives a raw element's own four bytes, a
// standard name's type, or 0, and nothing else. The first four bytes as a
// type: the names it is unpacked to map back to it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "icon_names.h"

namespace {

const std::map<std::string, IconType> kStandard = {
    {"icon_16x16.png", 0x69637034},      {"icon_16x16@2x.png", 0x69633131},
    {"icon_32x32.png", 0x69637035},      {"icon_32x32@2x.png", 0x69633132},
    {"icon_64x64.png", 0x69637036},      {"icon_128x128.png", 0x69633037},
    {"icon_128x128@2x.png", 0x69633133}, {"icon_256x256.png", 0x69633038},
    {"icon_256x256@2x.png", 0x69633134}, {"icon_512x512.png", 0x69633039},
    {"icon_512x512@2x.png", 0x69633130},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A name ends at its first NUL.
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.c_str();
  IconType type = FindIconType(name.c_str());

  IconType expected = 0;
  if (name.compare(0, 10, "icon_data_") == 0) {
    if (name.size() == 14) {
      for (size_t i = 10; i < 14; ++i) {
        expected = (expected << 8) | static_cast<unsigned char>(name[i]);
      }
    }
  } else if (kStandard.count(name)) {
    expected = kStandard.at(name);
  }
  if (type != expected) std::abort();

  if (size >= 4) {
    IconType raw = static_cast<IconType>(data[0]) << 24 |
                   static_cast<IconType>(data[1]) << 16 |
                   static_cast<IconType>(data[2]) << 8 | data[3];
    std::string file = RawElementFileName(raw);
    bool nameable =
        std::string(reinterpret_cast<const char*>(data), 4)
            .find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (file.empty() == nameable) std::abort();
    if (nameable && FindIconType(file.c_str()) != raw) std::abort();
    const IconTypeRow* row = FindIconTypeRow(raw);
    if (row != nullptr && row->filename != nullptr &&
        FindIconType(row->filename) != raw) {
      std::abort();
    }
  }
  return 0;
}
