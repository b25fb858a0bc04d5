// Walking a container's framing, and reading what its elements hold.
#include "icns_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "byte_copy.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "messages.h"

namespace {

std::string Offset(uint64_t offset) {
  return "offset " + std::to_string(offset);
}

}  // namespace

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

bool ReadIcnsFraming(int fd, uint64_t file_size, IcnsFraming* framing,
                     size_t max_elements) {
  *framing = IcnsFraming();
  framing->file_size = file_size;
  // Enough of it to tell what else the file may be.
  unsigned char header[kSniffSize];
  ssize_t got = ReadAt(fd, 0, header, sizeof(header));
  if (got < 0) return false;
  if (static_cast<size_t>(got) < kIcnsHeaderSize) {
    framing->fault = Offset(0) + ": header cut short, " + std::to_string(got) +
                     " of 8 bytes";
    return true;
  }
  if (ReadUint32(header) != kIcnsMagic) {
    const char* format = SniffFormat(header, static_cast<size_t>(got));
    framing->fault =
        Offset(0) + ": not an ICNS file, " +
        (format != nullptr
             ? std::string("but ") + format + " data"
             : "magic '" +
                   EscapeName(std::string(reinterpret_cast<char*>(header), 4)) +
                   "'");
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
    if (framing->elements.size() == max_elements) {
      framing->fault = Offset(at) + ": more than " +
                       std::to_string(max_elements) +
                       " elements, more than any icon holds";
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

namespace {

void PutUint32(uint32_t value, char* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (24 - 8 * i));
}

}  // namespace

bool ReadImageContainer(int fd, const IcnsFraming& framing, size_t max_element,
                        size_t max_total,
                        const std::function<void(const std::string&)>& warn,
                        std::vector<std::string>* pieces, std::string* fault) {
  std::vector<IconType> wanted;
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name == nullptr) continue;
    wanted.push_back(row.type);
    if (row.mask != 0) wanted.push_back(row.mask);
  }
  std::vector<const IcnsElement*> taken;
  size_t total = kIcnsHeaderSize;
  for (const IcnsElement& element : framing.elements) {
    auto want = std::find(wanted.begin(), wanted.end(), element.type);
    if (want == wanted.end()) continue;
    // The first of its type only.
    std::replace(wanted.begin(), wanted.end(), element.type, IconType{0});
    if (element.data_length > max_element) {
      warn(ElementPlace(element.offset, element.type) + ": holds more than " +
           std::to_string(max_element >> 20) + " MiB, passed over");
      continue;
    }
    total += kElementHeaderSize + element.data_length;
    if (total > max_total) {
      *fault = "its images hold more than " + std::to_string(max_total >> 20) +
               " MiB";
      return true;
    }
    taken.push_back(&element);
  }
  auto header = [](uint32_t first, uint32_t second) {
    std::string bytes(8, '\0');
    PutUint32(first, &bytes[0]);
    PutUint32(second, &bytes[4]);
    return bytes;
  };
  pieces->clear();
  pieces->push_back(header(kIcnsMagic, static_cast<uint32_t>(total)));
  for (const IcnsElement* element : taken) {
    pieces->push_back(
        header(element->type, element->data_length + kElementHeaderSize));
    pieces->emplace_back();
    if (!ReadElementData(fd, *element, element->data_length, &pieces->back())) {
      return false;
    }
    if (pieces->back().size() != element->data_length) {
      errno = EIO;  // The file shrank since it was measured.
      return false;
    }
  }
  return true;
}

std::vector<uint32_t> FirstOfEachType(
    const std::vector<IcnsElement>& elements) {
  // Indexes sorted by type, in file order within a type: each run of one
  // type starts with its first element.
  std::vector<uint32_t> order(elements.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return elements[a].type < elements[b].type;
  });
  std::vector<uint32_t> first(elements.size());
  for (size_t i = 0; i < order.size(); ++i) {
    bool starts =
        i == 0 || elements[order[i]].type != elements[order[i - 1]].type;
    first[order[i]] = starts ? order[i] : first[order[i - 1]];
  }
  return first;
}

std::string TrailingBytes(const IcnsFraming& framing) {
  return Offset(framing.declared_length) + ": " +
         std::to_string(framing.file_size - framing.declared_length) +
         " bytes after the total length, ignored";
}

bool OpenIcnsInput(const char* path, IcnsInput* input) {
  input->path = path;
  input->fd.reset(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!input->fd || fstat(input->fd.get(), &status) != 0) {
    PrintSystemError(path);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    PrintError(EscapeName(path) +
               ": a folder, not an ICNS file; icnspack packs an iconset "
               "folder into one");
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    PrintError(EscapeName(path) + ": not a regular file");
    return false;
  }
  if (!ReadIcnsFraming(input->fd.get(), static_cast<uint64_t>(status.st_size),
                       &input->framing)) {
    PrintSystemError(path);
    return false;
  }
  return true;
}

bool OpenWellFramedIcnsInput(const char* path, IcnsInput* input) {
  if (!OpenIcnsInput(path, input)) return false;
  const IcnsFraming& framing = input->framing;
  if (!framing.fault.empty()) {
    PrintError(EscapeName(path) + ": " + framing.fault);
    return false;
  }
  if (framing.file_size > framing.declared_length) {
    PrintWarning(EscapeName(path) + ": " + TrailingBytes(framing));
  }
  return true;
}
