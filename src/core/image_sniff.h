// What data is, from its first bytes: PNG and its header, JPEG 2000, SVG
// past its prologue, gzip and the other formats messages name. No
// decoding: that is png_decode's, jpeg2000's and the decoders'.
#ifndef ICNSPACK_IMAGE_SNIFF_H_
#define ICNSPACK_IMAGE_SNIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "icon_table.h"

// data's bytes, as the functions below take them.
inline const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// How many bytes of data the functions below want to see: a PNG signature
// and its header chunk.
constexpr size_t kSniffSize = 33;

// Whether data starts with the PNG signature.
bool IsPng(const unsigned char* data, size_t size);

// The width and height from a PNG's first kSniffSize bytes; false where
// that header is damaged.
bool PngSize(const unsigned char* data, size_t size, uint32_t* width,
             uint32_t* height);

// Whether png, a whole PNG file, may stand in an icon as it is: 8-bit RGBA,
// not interlaced, and no chunk but those of its pixels and the sRGB one (no
// colour profile, gamma, text or time).
bool PngCopiesAsIs(const std::string& png);

// Whether data starts as JPEG 2000 does: a JP2 file or a raw codestream.
bool IsJpeg2000(const unsigned char* data, size_t size);

// Whether data is an SVG drawing as far as its start tells: its root
// element, after any byte order mark, XML declaration, comments, processing
// instructions and document type, is "svg" (with or without a prefix).
bool LooksLikeSvg(const unsigned char* data, size_t size);

// Where the root element of the XML document text begins, past its prolog
// (the declaration, instructions, comments and doctype); false where text
// is no such document.
bool FindXmlRoot(std::string_view text, size_t* start);

// Whether data starts as gzip data does (an SVGZ drawing, say).
bool IsGzip(const unsigned char* data, size_t size);

// What data looks like from its first bytes ("PNG", "JPEG", "GIF",
// "property list" and so on), or null where nothing is recognised.
const char* SniffFormat(const unsigned char* data, size_t size);

// What an element's data is, told once for every reader of elements from
// its type's row and its first kSniffSize bytes: a signature where it has
// one, else what the row's storage says.
enum class ElementFormat {
  kPng,
  kJpeg2000,
  kArgb,     // A type that holds ARGB, or a modern image that starts so.
  kStorage,  // Run-length RGB, a mask, a classic icon or a table of
             // contents, as the row says.
  kOther,    // A modern image slot holding none of these.
};
ElementFormat FormatOf(const IconTypeRow& row, const unsigned char* head,
                       size_t size);

// The CRC-32 of data, as PNG chunks and zlib use it.
uint32_t Crc32(const unsigned char* data, size_t size);

#endif  // ICNSPACK_IMAGE_SNIFF_H_
