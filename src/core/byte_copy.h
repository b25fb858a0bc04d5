// Reading and copying bytes between descriptors, whole or not at all:
// the one way the tools move an element's data.
#ifndef ICNSPACK_BYTE_COPY_H_
#define ICNSPACK_BYTE_COPY_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// How a copy ended.
enum class CopyResult {
  kDone,    // All bytes were copied.
  kShort,   // The source ended first; what it held was copied.
  kFailed,  // A read or write failed; errno says why.
};

// Copies size bytes of the file in, from in_offset on (in's own position is
// left alone), to out at out's position, which moves past them. Inside the
// kernel where it will, through a small buffer where it won't.
CopyResult CopyBytes(int in, uint64_t in_offset, int out, uint64_t size);

// Reads up to size bytes of fd from offset on into buffer, fewer only where
// the file ends; the count, or -1 with errno set.
ssize_t ReadAt(int fd, uint64_t offset, void* buffer, size_t size);

// Writes all size bytes of data to out, however many calls it takes; false
// with errno set.
bool WriteAll(int out, const char* data, size_t size);

#endif  // ICNSPACK_BYTE_COPY_H_
