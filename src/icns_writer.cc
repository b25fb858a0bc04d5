#include "icns_writer.h"

#include <errno.h>
#include <fcntl.h>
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
constexpr char kChangedWhileRead[] = " changed while it was read.";

FILE* OpenSourceFile(const char* iconset_path, const char* name) {
  std::string path = std::string(iconset_path) + "/" + name;
  return std::fopen(path.c_str(), "rb");
}

void PrintEntryError(const char* name, const char* problem) {
  PrintError((std::string(name) + problem).c_str());
}

#ifdef __linux__
// Each call moves at most a pipe's worth. In batches of the default 64 KiB
// the copy runs a quarter slower than cat's, since element data never lies
// where its source's does within a page, so the pipe is made as large as
// any process may make it.
constexpr int kPipeSize = 1 << 20;
// Below the kernel's own cap on the bytes of one call.
constexpr size_t kSpliceSlice = size_t{1} << 30;

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
};

// The errors by which splice says it can't work with this kind of file.
bool IsRefusal(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

// Writes the held bytes waiting in pipe to out by hand, through buffer.
bool DrainPipe(int pipe, int out, size_t held, char* buffer,
               size_t buffer_size) {
  while (held > 0) {
    ssize_t got = read(pipe, buffer, std::min(held, buffer_size));
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      ssize_t n = write(out, buffer + done, static_cast<size_t>(got - done));
      if (n < 0) return false;
      done += n;
    }
    held -= static_cast<size_t>(got);
  }
  return true;
}

// Moves up to size bytes from in to out inside the kernel, as cat does, and
// returns how many in *moved. Stops early where the source ends, or where
// the kernel won't splice these files, for the caller's own loop to take
// over; false on a failure, with errno set.
bool SpliceData(int in, int out, uint64_t size, char* buffer,
                size_t buffer_size, uint64_t* moved) {
  *moved = 0;
  Pipe pipe;
  if (pipe2(pipe.fds, O_CLOEXEC) != 0) return true;
  // A smaller pipe still works, only slower.
  fcntl(pipe.fds[1], F_SETPIPE_SZ, kPipeSize);
  while (*moved < size) {
    size_t slice =
        static_cast<size_t>(std::min<uint64_t>(size - *moved, kSpliceSlice));
    ssize_t held = splice(in, nullptr, pipe.fds[1], nullptr, slice, 0);
    if (held < 0) return *moved == 0 && IsRefusal(errno);
    if (held == 0) return true;
    while (held > 0) {
      ssize_t n = splice(pipe.fds[0], nullptr, out, nullptr,
                         static_cast<size_t>(held), 0);
      if (n < 0) {
        if (*moved > 0 || !IsRefusal(errno)) return false;
        // The output takes no splice: hand over what the pipe already holds.
        if (!DrainPipe(pipe.fds[0], out, static_cast<size_t>(held), buffer,
                       buffer_size)) {
          return false;
        }
        *moved = static_cast<uint64_t>(held);
        return true;
      }
      held -= n;
      *moved += static_cast<uint64_t>(n);
    }
  }
  return true;
}

// Copies what it can of size bytes inside the kernel and returns how many in
// *copied, leaving both streams positioned after them; false on a failure,
// with errno set.
bool CopyInKernel(FILE* source, uint64_t size, FILE* output, char* buffer,
                  size_t buffer_size, uint64_t* copied) {
  *copied = 0;
  int in = fileno(source);
  int out = fileno(output);
  if (in < 0 || out < 0) return true;  // Streams not backed by a descriptor.
  off_t in_start = ftello(source);
  off_t out_start = ftello(output);
  if (in_start < 0 || out_start < 0 || std::fflush(output) != 0) return false;
  // Nothing of source is buffered yet, so both descriptors stand where their
  // streams do.
  if (!SpliceData(in, out, size, buffer, buffer_size, copied)) return false;
  off_t moved = static_cast<off_t>(*copied);
  return fseeko(source, in_start + moved, SEEK_SET) == 0 &&
         fseeko(output, out_start + moved, SEEK_SET) == 0;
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
  char buffer[kCopyBufferSize];
#ifdef __linux__
  if (!CopyInKernel(source, size, output, buffer, sizeof(buffer), &copied)) {
    PrintSystemError();
    return false;
  }
#endif
  while (copied < size) {
    size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(size - copied, sizeof(buffer)));
    size_t got = std::fread(buffer, 1, wanted, source);
    if (got < wanted && std::ferror(source)) {
      PrintSystemError();
      return false;
    }
    if (got < wanted) {
      PrintEntryError(name, kChangedWhileRead);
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
    PrintEntryError(name, kChangedWhileRead);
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
