#include "icon_types.h"

#include <cstring>

namespace {

// Searched in this order. There is no type for a 64x64@2x image.
constexpr IconTypeEntry kIconTypes[] = {
    {"icon_16x16.png", 0x69637034},       // icp4
    {"icon_16x16@2x.png", 0x69633131},    // ic11
    {"icon_32x32.png", 0x69637035},       // icp5
    {"icon_32x32@2x.png", 0x69633132},    // ic12
    {"icon_64x64.png", 0x69637036},       // icp6
    {"icon_128x128.png", 0x69633037},     // ic07
    {"icon_128x128@2x.png", 0x69633133},  // ic13
    {"icon_256x256.png", 0x69633038},     // ic08
    {"icon_256x256@2x.png", 0x69633134},  // ic14
    {"icon_512x512.png", 0x69633039},     // ic09
    {"icon_512x512@2x.png", 0x69633130},  // ic10
};

// A file named this plus four bytes is stored as an element of exactly that
// type, so an iconset can carry elements the standard names don't cover.
constexpr char kUnknownFormatFilename[] = "icon_data_";
constexpr size_t kUnknownFormatFilenameLength =
    sizeof(kUnknownFormatFilename) - 1;

}  // namespace

IconType FindIconType(const char* name) {
  if (std::strncmp(name, kUnknownFormatFilename,
                   kUnknownFormatFilenameLength) == 0) {
    const char* code = name + kUnknownFormatFilenameLength;
    if (std::strlen(code) != 4) return 0;
    IconType type = 0;
    for (int i = 0; i < 4; ++i) {
      type = (type << 8) | static_cast<unsigned char>(code[i]);
    }
    return type;
  }
  for (const IconTypeEntry& entry : kIconTypes) {
    if (std::strcmp(name, entry.filename) == 0) return entry.type;
  }
  return 0;
}
