#include "icns_reader.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "messages.h"

namespace {

std::string Offset(uint64_t offset) {
  return "offset " + std::to_string(offset);
}

}  // namespace

ssize_t ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done,
                        static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool ReadElementData(int fd, const IcnsElement& element, size_t limit,
                     std::string* data) {
  data->assign(std::min<size_t>(element.data_length, limit), '\0');
  ssize_t got = ReadAt(fd, element.data_offset(), &(*data)[0], data->size());
  if (got < 0) return false;
  data->resize(static_cast<size_t>(got));
  return true;
}

std::string ElementPlace(uint64_t offset, IconType type) {
  return Offset(offset) + ", type '" + EscapeName(IconTypeBytes(type)) + "'";
}

bool ReadIcnsFraming(int fd, uint64_t file_size, IcnsFraming* framing) {
  *framing = IcnsFraming();
  framing->file_size = file_size;
  unsigned char header[kIcnsHeaderSize];
  ssize_t got = ReadAt(fd, 0, header, sizeof(header));
  if (got < 0) return false;
  if (static_cast<size_t>(got) < sizeof(header)) {
    framing->fault = Offset(0) + ": header cut short, " + std::to_string(got) +
                     " of 8 bytes";
    return true;
  }
  if (ReadUint32(header) != kIcnsMagic) {
    framing->fault =
        Offset(0) + ": not an ICNS file, magic '" +
        EscapeName(std::string(reinterpret_cast<char*>(header), 4)) + "'";
    return true;
  }
  uint32_t declared = ReadUint32(header + kTotalLengthOffset);
  framing->declared_length = declared;
  if (declared < kIcnsHeaderSize) {
    framing->fault = Offset(kTotalLengthOffset) + ": total length " +
                     std::to_string(declared) + " is below 8";
    return true;
  }
  if (declared > file_size) {
    framing->fault = Offset(kTotalLengthOffset) + ": total length " +
                     std::to_string(declared) + " runs past the end of the " +
                     std::to_string(file_size) + "-byte file: truncated";
    return true;
  }

  uint64_t at = kIcnsHeaderSize;
  while (at < declared) {
    unsigned char element[kElementHeaderSize];
    uint64_t left = declared - at;
    if (left < kElementHeaderSize) {
      framing->fault = Offset(at) + ": element header cut short, " +
                       std::to_string(left) + " of 8 bytes before the end";
      return true;
    }
    got = ReadAt(fd, at, element, sizeof(element));
    if (got < 0) return false;
    // The file shrank since it was measured.
    if (static_cast<size_t>(got) < sizeof(element)) {
      errno = EIO;
      return false;
    }
    IconType type = ReadUint32(element);
    uint32_t length = ReadUint32(element + 4);
    if (length < kElementHeaderSize) {
      framing->fault = ElementPlace(at, type) + ": element length " +
                       std::to_string(length) + " is below 8";
      return true;
    }
    if (length > left) {
      framing->fault = ElementPlace(at, type) + ": element length " +
                       std::to_string(length) + " runs past the end at " +
                       std::to_string(declared);
      return true;
    }
    framing->elements.push_back(IcnsElement{static_cast<uint32_t>(at), type,
                                            length - kElementHeaderSize});
    at += length;
  }
  return true;
}
