// Writing an ICNS container, the one home of its layout: streamed from
// files with the length patched (icnspack) or whole from memory, with a
// table of contents (icnsmake).
#ifndef ICNSPACK_ICNS_WRITER_H_
#define ICNSPACK_ICNS_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "icns_format.h"
#include "icon_names.h"

// One element to be written from memory: its type and its data.
struct IcnsPart {
  IconType type;
  const std::string* data;
};

// The data of a table of contents of parts: each one's type and length.
std::string TableOfContents(const std::vector<IcnsPart>& parts);

// Writes the container's header: its magic and total_length, which a
// container written as it goes leaves 0 until WriteIcnsFileMetadata. False
// on failure, with errno set, printing nothing.
bool WriteIcnsHeader(uint32_t total_length, FILE* output);

// Writes a whole container of parts, in order; false on failure, with errno
// set (EFBIG where it would reach 4 GiB), printing nothing.
bool WriteIcnsContainer(const std::vector<IcnsPart>& parts, FILE* output);

// The bytes of a container of parts, which must stay below 4 GiB.
std::string IcnsContainer(const std::vector<IcnsPart>& parts);

// Writes value most significant byte first as one 4-byte item; true iff it
// was written. Prints nothing.
bool WriteUint32(uint32_t value, FILE* output);

// Appends one element of type whose data is the file iconset_path/name;
// false after printing why. Only a regular file is read, so a pipe or a
// device can neither block the run nor be given a wrong length.
bool WriteIconToFile(const char* iconset_path, const char* name, IconType type,
                     FILE* output);

// Copies exactly size bytes of the file source, from its start, to output;
// false after printing why, including when source holds fewer or more bytes
// than size (it changed while being read). name is the entry for messages.
bool CopyIconData(int source, uint64_t size, const char* name, FILE* output);

// Appends one element of type whose data is data; false on failure, with
// errno set, printing nothing.
bool WriteElement(IconType type, const std::string& data, FILE* output);

// Writes output's current position, the container's length, into the header;
// false on failure, printing nothing.
bool WriteIcnsFileMetadata(FILE* output);

#endif  // ICNSPACK_ICNS_WRITER_H_
