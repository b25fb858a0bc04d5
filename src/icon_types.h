#ifndef ICNSPACK_ICON_TYPES_H_
#define ICNSPACK_ICON_TYPES_H_

#include <cstdint>
#include <string>

// A four-character code, first character in the most significant byte;
// 0 means no type.
using IconType = uint32_t;

// The type that the four characters of code spell, as in "is32".
constexpr IconType IconTypeOf(const char (&code)[5]) {
  return static_cast<IconType>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<IconType>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<IconType>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<IconType>(static_cast<unsigned char>(code[3]));
}

// One standard iconset file name, the icon type it is stored as, and the
// width and height in pixels of the image it holds.
struct IconTypeEntry {
  const char* filename;
  IconType type;
  int pixels;
};

// Returns the icon type for a bare directory entry name, or 0 if the name is
// neither a standard iconset name nor "icon_data_" and four bytes.
IconType FindIconType(const char* name);

// The standard table's row for type, or null where type has none.
const IconTypeEntry* FindStandardType(IconType type);

// The four bytes of type, first one first.
std::string IconTypeBytes(IconType type);

// The raw element file name that FindIconType maps back to type, or "" where
// type's bytes can't stand in a file name (a "/" or a NUL byte).
std::string RawElementFileName(IconType type);

#endif  // ICNSPACK_ICON_TYPES_H_
