// Reading an ICNS container: its framing walked and checked, its elements'
// data read on demand, never sized by a length field. Not what the data
// means, which inspect and png_export say.
#ifndef ICNSPACK_ICNS_READER_H_
#define ICNSPACK_ICNS_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "handles.h"
#include "icns_format.h"
#include "icon_names.h"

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
// within that total, and no more than max_elements of them. Stops at the
// first fault, which it describes. False with errno set where a read fails.
bool ReadIcnsFraming(int fd, uint64_t file_size, IcnsFraming* framing,
                     size_t max_elements = SIZE_MAX);

// "offset N: M bytes after the total length, ignored", for a framing with
// bytes after its declared length.
std::string TrailingBytes(const IcnsFraming& framing);

// An ICNS file opened for reading, with its framing.
struct IcnsInput {
  std::string path;
  UniqueFd fd;
  IcnsFraming framing;
};

// Opens the regular file path without waiting on it and reads its framing;
// false after printing why. A framing fault is left for the caller.
bool OpenIcnsInput(const char* path, IcnsInput* input);

// Opens path as OpenIcnsInput does and insists on sound framing, warning
// about bytes after it; false after printing why.
bool OpenWellFramedIcnsInput(const char* path, IcnsInput* input);

// Reads up to limit bytes of element's data from fd into *data, fewer only
// where the element or the file ends; false with errno set.
bool ReadElementData(int fd, const IcnsElement& element, size_t limit,
                     std::string* data);

// Reads from fd into *pieces a container of the elements of the sound
// framing that give its images as icnsunpack -p takes them (the first of
// each type an iconset's PNG file comes from, and their masks), each read
// once: the pieces one after another are the container, each element's
// data a piece of its own. An element of more than max_element bytes is
// passed over with a warning to warn; past max_total bytes in all, *fault
// says so. False with errno set where a read fails.
bool ReadImageContainer(int fd, const IcnsFraming& framing, size_t max_element,
                        size_t max_total,
                        const std::function<void(const std::string&)>& warn,
                        std::vector<std::string>* pieces, std::string* fault);

// For each element, the index of the first element of its type: its own
// where it is the first.
std::vector<uint32_t> FirstOfEachType(const std::vector<IcnsElement>& elements);

// "offset N, type 'T'", with T's bytes escaped, for messages.
std::string ElementPlace(uint64_t offset, IconType type);

#endif  // ICNSPACK_ICNS_READER_H_
