#ifndef ICNSPACK_ICNS_WRITER_H_
#define ICNSPACK_ICNS_WRITER_H_

// The ICNS container as this tool writes it. Every integer is unsigned 32-bit
// big-endian; fields and elements follow one another with no padding.
//
//   Container                        Element
//   offset  size  field              offset  size        field
//   0       4     magic "icns"       0       4           icon type
//   4       4     total file length  4       4           length: data + 8
//   8       ...   elements           8       length - 8  data: the source
//                                                        file, unchanged
//
// The total length stays 0 until WriteIcnsFileMetadata patches it at the end,
// so a container that was never finished says so. Both lengths being 32 bits
// wide, no source or container may reach 4 GiB.

#include <cstdint>
#include <cstdio>

#include "icon_types.h"

constexpr uint32_t kIcnsMagic = 0x69636E73;  // "icns"

// Writes value most significant byte first as one 4-byte item; true iff it
// was written. Prints nothing.
bool WriteUint32(uint32_t value, FILE* output);

// Appends one element of type whose data is the file iconset_path/name;
// false after printing why.
bool WriteIconToFile(const char* iconset_path, const char* name, IconType type,
                     FILE* output);

// Copies exactly size bytes of source, from its current position, to output;
// false after printing why, including when source holds fewer or more bytes
// than size (it changed while being read). name is the entry for messages.
bool CopyIconData(FILE* source, uint64_t size, const char* name, FILE* output);

// Writes output's current position, the container's length, into the header;
// false on failure, printing nothing.
bool WriteIcnsFileMetadata(FILE* output);

#endif  // ICNSPACK_ICNS_WRITER_H_
