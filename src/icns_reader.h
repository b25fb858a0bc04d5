#ifndef ICNSPACK_ICNS_READER_H_
#define ICNSPACK_ICNS_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "icns_format.h"
#include "icon_types.h"

// One element as the container's framing gives it.
struct IcnsElement {
  uint32_t offset;  // Of its header, from the start of the file.
  IconType type;
  uint32_t data_length;  // Its length field less its 8-byte header.
  uint32_t data_offset() const { return offset + kElementHeaderSize; }
};

// The framing of a container: its elements as far as they are sound.
struct IcnsFraming {
  std::vector<IcnsElement> elements;
  uint64_t file_size = 0;
  uint32_t declared_length = 0;
  std::string fault;  // Where and why the framing is broken; "" if it isn't.
};

// Walks the container in the file fd of file_size bytes: the magic, a total
// length of at least 8 and within the file, and elements of at least 8 bytes
// within that total. Stops at the first fault, which it describes. False
// with errno set where a read fails.
bool ReadIcnsFraming(int fd, uint64_t file_size, IcnsFraming* framing);

// Reads up to size bytes of fd from offset on into buffer, fewer only where
// the file ends; the count, or -1 with errno set.
ssize_t ReadAt(int fd, uint64_t offset, void* buffer, size_t size);

// Reads up to limit bytes of element's data from fd into *data, fewer only
// where the element or the file ends; false with errno set.
bool ReadElementData(int fd, const IcnsElement& element, size_t limit,
                     std::string* data);

// "offset N, type 'T'", with T's bytes escaped, for messages.
std::string ElementPlace(uint64_t offset, IconType type);

#endif  // ICNSPACK_ICNS_READER_H_
