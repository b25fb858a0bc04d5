// Every icon type's facts in one static table (pixels, storage, iconset
// and PNG names, mask, place in a made file), from which the rest derives.
#ifndef ICNSPACK_ICON_TABLE_H_
#define ICNSPACK_ICON_TABLE_H_

#include <cstddef>
#include <cstdint>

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

// How the elements of a type hold their data.
enum class Storage {
  kImage,            // PNG or JPEG 2000.
  kSmallImage,       // The same, or in older files ARGB data.
  kArgb,             // "ARGB", run-length A, R, G and B; or PNG, JPEG 2000.
  kRunLengthRgb,     // Run-length R, G and B; alpha from an 8-bit mask.
  kMask,             // 8 bits of alpha a pixel.
  kOneBit,           // A 1-bit image, then its 1-bit mask; 1 is black.
  kFourBit,          // 4 bits a pixel in the classic Mac palette.
  kEightBit,         // 8 bits a pixel in the classic Mac palette.
  kTableOfContents,  // Type and length of each other element.
};

// What is known of one icon type.
struct IconTypeRow {
  IconType type;
  int pixels;  // Width and height of its image; 0 for none.
  Storage storage;
  const char* filename;  // Its name in an iconset, or null.
  IconType mask;         // The element that gives its image's alpha, or 0.
  const char* png_name;  // The file of a PNG iconset it may give, or null.
  int made_order;        // Its place in a file icnsmake makes; 0 for none.
};

// The rows of the table, for range-for.
struct IconTypeRows {
  const IconTypeRow* first;
  const IconTypeRow* last;
  const IconTypeRow* begin() const { return first; }
  const IconTypeRow* end() const { return last; }
};

// Every known type, grouped by png_name in the order a PNG iconset's files
// are made, each group in the order its elements are tried.
IconTypeRows IconTable();

// The first row of type, or null for a type the table lacks.
const IconTypeRow* FindIconTypeRow(IconType type);

// How data of storage is named in listings ("run-length RGB", "8-bit
// mask" and so on), or null for the images that are named by format.
const char* StorageName(Storage storage);

// The exact data length of an element of row's type, or 0 where it varies.
size_t DataLength(const IconTypeRow& row);

// How many bytes come before the channels of run-length data of row's
// type: it32's data starts with four zero bytes.
size_t RunLengthLead(const IconTypeRow& row);

#endif  // ICNSPACK_ICON_TABLE_H_
