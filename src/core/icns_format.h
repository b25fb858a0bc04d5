// The ICNS container's byte layout, drawn once.
#ifndef ICNSPACK_ICNS_FORMAT_H_
#define ICNSPACK_ICNS_FORMAT_H_

// The ICNS container. Every integer is unsigned 32-bit big-endian; fields
// and elements follow one another with no padding.
//
//   Container                        Element
//   offset  size  field              offset  size        field
//   0       4     magic "icns"       0       4           icon type
//   4       4     total file length  4       4           length: data + 8
//   8       ...   elements           8       length - 8  data
//
// The writer leaves the total length 0 until the end, so a container that
// was never finished says so. Both lengths being 32 bits wide, no element
// or container may reach 4 GiB.

#include <cstdint>

constexpr uint32_t kIcnsMagic = 0x69636E73;  // "icns"
constexpr uint32_t kIcnsHeaderSize = 8;
constexpr uint32_t kTotalLengthOffset = 4;
constexpr uint32_t kElementHeaderSize = 8;
constexpr uint64_t kMaxIcnsLength = UINT32_MAX;

// The big-endian word at bytes[0..3].
inline uint32_t ReadUint32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 |
         static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

#endif  // ICNSPACK_ICNS_FORMAT_H_
