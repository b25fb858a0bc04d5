#include "icns_writer.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "files.h"
#include "messages.h"

namespace {

// Both length fields are 32 bits: nothing may take either past this.
constexpr uint64_t kMaxIcnsLength = UINT32_MAX;
constexpr uint32_t kElementHeaderSize = 8;
constexpr long kTotalLengthOffset = 4;
// Large enough that a big source costs few system calls; small enough to
// live on the stack whatever the size of the icons.
constexpr size_t kCopyBufferSize = 64 * 1024;

FILE* OpenSourceFile(const char* iconset_path, const char* name) {
  std::string path = std::string(iconset_path) + "/" + name;
  return std::fopen(path.c_str(), "rb");
}

void PrintEntryError(const char* name, const char* problem) {
  PrintError((std::string(name) + problem).c_str());
}

#ifdef __linux__
// Copy-file ranges are moved in slices so that a signal is seen soon.
constexpr size_t kKernelCopySlice = 8 << 20;

// Moves up to size bytes from source to output inside the kernel, as cat
// does, and adds how many to *copied; the streams are left positioned after
// them. Stops early where the kernel can't copy between these two files, or
// where the source ends, for the caller's own loop to take over. False on a
// failure of the copy, with errno set.
bool CopyInKernel(FILE* source, uint64_t size, FILE* output, uint64_t* copied) {
  int in = fileno(source);
  int out = fileno(output);
  if (in < 0 || out < 0) return true;  // Streams not backed by a descriptor.
  off_t in_start = ftello(source);
  off_t out_start = ftello(output);
  if (in_start < 0 || out_start < 0 || std::fflush(output) != 0) return false;
  // Nothing of source is buffered yet, so both descriptors stand where their
  // streams do.
  uint64_t moved = 0;
  while (moved < size) {
    size_t slice = static_cast<size_t>(
        std::min<uint64_t>(size - moved, kKernelCopySlice));
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, slice, 0);
    if (n < 0) {
      bool refused = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                     errno == EOPNOTSUPP || errno == EBADF;
      if (moved == 0 && refused) break;
      return false;
    }
    if (n == 0) break;
    moved += static_cast<uint64_t>(n);
  }
  *copied += moved;
  return fseeko(source, in_start + static_cast<off_t>(moved), SEEK_SET) == 0 &&
         fseeko(output, out_start + static_cast<off_t>(moved), SEEK_SET) == 0;
}
#endif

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

bool CopyIconData(FILE* source, uint64_t size, const char* name, FILE* output) {
  uint64_t copied = 0;
#ifdef __linux__
  if (!CopyInKernel(source, size, output, &copied)) {
    PrintSystemError();
    return false;
  }
#endif
  char buffer[kCopyBufferSize];
  while (copied < size) {
    size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(size - copied, sizeof(buffer)));
    size_t got = std::fread(buffer, 1, wanted, source);
    if (got < wanted && std::ferror(source)) {
      PrintSystemError();
      return false;
    }
    if (got < wanted) {
      PrintEntryError(name, " changed while it was read.");
      return false;
    }
    if (std::fwrite(buffer, 1, got, output) != got) {
      PrintSystemError();
      return false;
    }
    copied += got;
  }
  // The element's length is already written: a source that goes on past it
  // has grown since it was measured.
  if (std::fgetc(source) != EOF) {
    PrintEntryError(name, " changed while it was read.");
    return false;
  }
  if (std::ferror(source)) {
    PrintSystemError();
    return false;
  }
  return true;
}

bool WriteIconToFile(const char* iconset_path, const char* name, IconType type,
                     FILE* output) {
  FilePtr source(OpenSourceFile(iconset_path, name));
  if (!source) {
    PrintSystemError();
    return false;
  }
  // Reading a directory as a file opens fine on Linux and fails only at the
  // first read, after the element has begun.
  struct stat status;
  if (fstat(fileno(source.get()), &status) != 0) {
    PrintSystemError();
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    PrintSystemError();
    return false;
  }
  off_t size;
  if (fseeko(source.get(), 0, SEEK_END) != 0 ||
      (size = ftello(source.get())) < 0 ||
      fseeko(source.get(), 0, SEEK_SET) != 0) {
    PrintSystemError();
    return false;
  }
  off_t offset = ftello(output);
  if (offset < 0) {
    PrintSystemError();
    return false;
  }
  uint64_t end = static_cast<uint64_t>(offset) + kElementHeaderSize +
                 static_cast<uint64_t>(size);
  if (end > kMaxIcnsLength) {
    PrintEntryError(name, " is too large for an ICNS file.");
    return false;
  }
  if (!WriteUint32(type, output) ||
      !WriteUint32(static_cast<uint32_t>(size) + kElementHeaderSize, output)) {
    PrintSystemError();
    return false;
  }
  return CopyIconData(source.get(), static_cast<uint64_t>(size), name, output);
}

bool WriteIcnsFileMetadata(FILE* output) {
  off_t length = ftello(output);
  if (length < 0 || static_cast<uint64_t>(length) > kMaxIcnsLength) {
    return false;
  }
  return fseeko(output, kTotalLengthOffset, SEEK_SET) == 0 &&
         WriteUint32(static_cast<uint32_t>(length), output);
}
