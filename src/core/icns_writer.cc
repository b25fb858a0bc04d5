// Writing the container: header, elements, the length patched at the end.
#include "icns_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "byte_copy.h"
#include "handles.h"
#include "messages.h"

namespace {

void PrintEntryError(const char* name, const char* problem) {
  PrintError(EscapeName(name) + problem);
}

void PrintChanged(const char* name) {
  PrintEntryError(name, " changed while it was read.");
}

// Opens iconset_path/name for reading without waiting on it (a pipe would
// wait for a writer) and measures it; false after printing why.
bool OpenSourceFile(const char* iconset_path, const char* name, UniqueFd* fd,
                    uint64_t* size) {
  std::string path = std::string(iconset_path) + "/" + name;
  fd->reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!*fd || fstat(fd->get(), &status) != 0) {
    PrintSystemError();
    return false;
  }
  // A folder opens fine and fails only at the first read.
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    PrintSystemError();
    return false;
  }
  // Nothing else has a size to put in the element's length.
  if (!S_ISREG(status.st_mode)) {
    PrintEntryError(name, " is not a regular file.");
    return false;
  }
  *size = static_cast<uint64_t>(status.st_size);
  return true;
}

}  // namespace

bool WriteUint32(uint32_t value, FILE* output) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(value >> 24),
      static_cast<unsigned char>(value >> 16),
      static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value),
  };
  return std::fwrite(bytes, sizeof(bytes), 1, output) == 1;
}

bool CopyIconData(int source, uint64_t size, const char* name, FILE* output) {
  // The copy goes around the stream, which then has to catch up with it.
  int out = fileno(output);
  off_t start = ftello(output);
  if (out < 0 || start < 0 || std::fflush(output) != 0) {
    PrintSystemError();
    return false;
  }
  switch (CopyBytes(source, 0, out, size)) {
    case CopyResult::kDone:
      break;
    case CopyResult::kShort:
      PrintChanged(name);
      return false;
    case CopyResult::kFailed:
      PrintSystemError();
      return false;
  }
  // The element's length is already written: a source that goes on past it
  // has grown since it was measured.
  char byte;
  ssize_t more = pread(source, &byte, 1, static_cast<off_t>(size));
  if (more > 0) {
    PrintChanged(name);
    return false;
  }
  if (more < 0 ||
      fseeko(output, start + static_cast<off_t>(size), SEEK_SET) != 0) {
    PrintSystemError();
    return false;
  }
  return true;
}

bool WriteIconToFile(const char* iconset_path, const char* name, IconType type,
                     FILE* output) {
  UniqueFd source;
  uint64_t size;
  if (!OpenSourceFile(iconset_path, name, &source, &size)) return false;
  off_t offset = ftello(output);
  if (offset < 0) {
    PrintSystemError();
    return false;
  }
  if (static_cast<uint64_t>(offset) + kElementHeaderSize + size >
      kMaxIcnsLength) {
    PrintEntryError(name, " is too large for an ICNS file.");
    return false;
  }
  if (!WriteUint32(type, output) ||
      !WriteUint32(static_cast<uint32_t>(size) + kElementHeaderSize, output)) {
    PrintSystemError();
    return false;
  }
  return CopyIconData(source.get(), size, name, output);
}

std::string TableOfContents(const std::vector<IcnsPart>& parts) {
  std::string toc;
  for (const IcnsPart& part : parts) {
    toc += IconTypeBytes(part.type);
    toc += IconTypeBytes(
        static_cast<uint32_t>(kElementHeaderSize + part.data->size()));
  }
  return toc;
}

bool WriteIcnsHeader(uint32_t total_length, FILE* output) {
  return WriteUint32(kIcnsMagic, output) && WriteUint32(total_length, output);
}

bool WriteIcnsContainer(const std::vector<IcnsPart>& parts, FILE* output) {
  uint64_t total = kIcnsHeaderSize;
  for (const IcnsPart& part : parts) {
    total += kElementHeaderSize + part.data->size();
  }
  if (total > kMaxIcnsLength) {
    errno = EFBIG;
    return false;
  }
  bool written = WriteIcnsHeader(static_cast<uint32_t>(total), output);
  for (const IcnsPart& part : parts) {
    written = written && WriteElement(part.type, *part.data, output);
  }
  return written;
}

std::string IcnsContainer(const std::vector<IcnsPart>& parts) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  bool written = stream != nullptr && WriteIcnsContainer(parts, stream);
  if (stream != nullptr) std::fclose(stream);
  std::string bytes = written ? std::string(buffer, size) : std::string();
  std::free(buffer);
  if (!written) throw std::bad_alloc();
  return bytes;
}

bool WriteElement(IconType type, const std::string& data, FILE* output) {
  return WriteUint32(type, output) &&
         WriteUint32(static_cast<uint32_t>(data.size()) + kElementHeaderSize,
                     output) &&
         std::fwrite(data.data(), 1, data.size(), output) == data.size();
}

bool WriteIcnsFileMetadata(FILE* output) {
  off_t length = ftello(output);
  if (length < 0 || static_cast<uint64_t>(length) > kMaxIcnsLength) {
    return false;
  }
  return fseeko(output, kTotalLengthOffset, SEEK_SET) == 0 &&
         WriteUint32(static_cast<uint32_t>(length), output);
}
