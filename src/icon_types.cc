#include "icon_types.h"

#include <cstring>

namespace {

// Searched in this order. There is no type for a 64x64@2x image.
constexpr IconTypeEntry kIconTypes[] = {
    {"icon_16x16.png", 0x69637034, 16},         // icp4
    {"icon_16x16@2x.png", 0x69633131, 32},      // ic11
    {"icon_32x32.png", 0x69637035, 32},         // icp5
    {"icon_32x32@2x.png", 0x69633132, 64},      // ic12
    {"icon_64x64.png", 0x69637036, 64},         // icp6
    {"icon_128x128.png", 0x69633037, 128},      // ic07
    {"icon_128x128@2x.png", 0x69633133, 256},   // ic13
    {"icon_256x256.png", 0x69633038, 256},      // ic08
    {"icon_256x256@2x.png", 0x69633134, 512},   // ic14
    {"icon_512x512.png", 0x69633039, 512},      // ic09
    {"icon_512x512@2x.png", 0x69633130, 1024},  // ic10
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

const IconTypeEntry* FindStandardType(IconType type) {
  for (const IconTypeEntry& entry : kIconTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

std::string IconTypeBytes(IconType type) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((type >> shift) & 0xff);
  }
  return bytes;
}

std::string RawElementFileName(IconType type) {
  std::string bytes = IconTypeBytes(type);
  if (bytes.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    return "";
  }
  return kUnknownFormatFilename + bytes;
}
