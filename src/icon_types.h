#ifndef ICNSPACK_ICON_TYPES_H_
#define ICNSPACK_ICON_TYPES_H_

#include <cstdint>

// A four-character code, first character in the most significant byte;
// 0 means no type.
using IconType = uint32_t;

// One standard iconset file name and the icon type it is stored as.
struct IconTypeEntry {
  const char* filename;
  IconType type;
};

// Returns the icon type for a bare directory entry name, or 0 if the name is
// neither a standard iconset name nor "icon_data_" and four bytes.
IconType FindIconType(const char* name);

#endif  // ICNSPACK_ICON_TYPES_H_
