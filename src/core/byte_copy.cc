// Moving bytes between files: inside the kernel where it will, by hand
// where it won't.
#include "byte_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Large enough that a big file costs few system calls; small enough to live
// on the stack whatever the size of the icons.
constexpr size_t kBufferSize = 64 * 1024;
// Up to this, a copy by hand costs less than setting up a copy in the
// kernel.
constexpr size_t kByHandSize = 1024 * 1024;

// The copy by hand, from *offset on, moving *offset and *copied along.
CopyResult CopyThroughBuffer(int in, uint64_t* offset, int out, uint64_t size,
                             uint64_t* copied) {
  char buffer[kBufferSize];
  while (*copied < size) {
    size_t wanted =
        static_cast<size_t>(std::min<uint64_t>(size - *copied, kBufferSize));
    ssize_t got = pread(in, buffer, wanted, static_cast<off_t>(*offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return CopyResult::kFailed;
    }
    if (got == 0) return CopyResult::kShort;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      return CopyResult::kFailed;
    }
    *offset += static_cast<uint64_t>(got);
    *copied += static_cast<uint64_t>(got);
  }
  return CopyResult::kDone;
}

#if defined(ICNSPACK_HAVE_SPLICE) || defined(ICNSPACK_HAVE_COPY_FILE_RANGE)
// Below the kernel's own cap on the bytes of one call.
constexpr size_t kKernelSlice = size_t{1} << 30;

// The errors by which the kernel says it can't copy between these kinds
// of file this way.
bool IsRefusal(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF || error == EXDEV;
}
#endif

#ifdef ICNSPACK_HAVE_COPY_FILE_RANGE
// Where data lies within a page.
uint64_t PagePlace(uint64_t offset) {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return offset % page;
}

// Copies what it can inside the kernel without a pipe, as cat does, moving
// *offset and *copied along. Stops early, with kDone, where the kernel
// won't copy between these files, for the next way to take over.
CopyResult CopyFileRange(int in, uint64_t* offset, int out, uint64_t size,
                         uint64_t* copied) {
  while (*copied < size) {
    size_t slice =
        static_cast<size_t>(std::min<uint64_t>(size - *copied, kKernelSlice));
    loff_t at = static_cast<loff_t>(*offset);
    ssize_t moved = copy_file_range(in, &at, out, nullptr, slice, 0);
    if (moved < 0) {
      if (errno == EINTR) continue;
      return IsRefusal(errno) ? CopyResult::kDone : CopyResult::kFailed;
    }
    if (moved == 0) return CopyResult::kShort;
    *offset += static_cast<uint64_t>(moved);
    *copied += static_cast<uint64_t>(moved);
  }
  return CopyResult::kDone;
}
#endif

#ifdef ICNSPACK_HAVE_SPLICE
// Each call moves at most a pipe's worth, and element data never lies where
// its source's does within a page, which makes small batches slow: the pipe
// is made as large as a process may make it.
constexpr int kPipeSize = 1 << 20;

struct Pipe {
  int fds[2] = {-1, -1};
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
};

// Writes the held bytes waiting in pipe to out by hand.
bool DrainPipe(int pipe, int out, size_t held) {
  char buffer[kBufferSize];
  while (held > 0) {
    ssize_t got = read(pipe, buffer, std::min(held, kBufferSize));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) return false;
    held -= static_cast<size_t>(got);
  }
  return true;
}

// Moves what it can of the copy inside the kernel, moving
// *offset and *copied along. Stops early, with kDone, where the kernel won't
// splice these files, for the copy by hand to take over.
CopyResult SpliceBytes(int in, uint64_t* offset, int out, uint64_t size,
                       uint64_t* copied) {
  Pipe pipe;
  if (pipe2(pipe.fds, O_CLOEXEC) != 0) return CopyResult::kDone;
  // A smaller pipe still works, only slower.
  fcntl(pipe.fds[1], F_SETPIPE_SZ, kPipeSize);
  while (*copied < size) {
    size_t slice =
        static_cast<size_t>(std::min<uint64_t>(size - *copied, kKernelSlice));
    loff_t at = static_cast<loff_t>(*offset);
    ssize_t held = splice(in, &at, pipe.fds[1], nullptr, slice, 0);
    if (held < 0) {
      if (errno == EINTR) continue;
      return IsRefusal(errno) ? CopyResult::kDone : CopyResult::kFailed;
    }
    if (held == 0) return CopyResult::kShort;
    *offset += static_cast<uint64_t>(held);
    while (held > 0) {
      ssize_t n = splice(pipe.fds[0], nullptr, out, nullptr,
                         static_cast<size_t>(held), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (!IsRefusal(errno)) return CopyResult::kFailed;
        // The output takes no splice: hand over what the pipe holds.
        if (!DrainPipe(pipe.fds[0], out, static_cast<size_t>(held))) {
          return CopyResult::kFailed;
        }
        *copied += static_cast<uint64_t>(held);
        return CopyResult::kDone;
      }
      held -= n;
      *copied += static_cast<uint64_t>(n);
    }
  }
  return CopyResult::kDone;
}
#endif

}  // namespace

bool WriteAll(int out, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(out, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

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

CopyResult CopyBytes(int in, uint64_t in_offset, int out, uint64_t size) {
  uint64_t copied = 0;
  // Inside the kernel where it will, by hand what is left; what one read
  // and one write move costs less than a way in through the kernel. Where
  // the data lies at the same place within a page in both files (as cat's
  // does), straight from file to file is fastest; where it doesn't (as an
  // element's data never does in its source), a large pipe beats that by a
  // fifth and more, as moving whole pages can't.
  if (size > kByHandSize) {
#ifdef ICNSPACK_HAVE_COPY_FILE_RANGE
    off_t position = lseek(out, 0, SEEK_CUR);
    if (position >= 0 &&
        PagePlace(static_cast<uint64_t>(position)) == PagePlace(in_offset)) {
      CopyResult result = CopyFileRange(in, &in_offset, out, size, &copied);
      if (result != CopyResult::kDone) return result;
    }
#endif
#ifdef ICNSPACK_HAVE_SPLICE
    if (copied < size) {
      CopyResult spliced = SpliceBytes(in, &in_offset, out, size, &copied);
      if (spliced != CopyResult::kDone) return spliced;
    }
#endif
  }
  return CopyThroughBuffer(in, &in_offset, out, size, &copied);
}
