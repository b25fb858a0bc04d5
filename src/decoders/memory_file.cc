// A file in memory, where the kernel gives one without a name, else a
// temporary one, gone when closed.
#include "memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "byte_copy.h"
#include "handles.h"

int MemoryFile(const std::string& bytes) {
#ifdef MFD_CLOEXEC
  UniqueFd fd(memfd_create("icns", MFD_CLOEXEC));
#else
  FilePtr file(std::tmpfile());
  UniqueFd fd(file ? dup(fileno(file.get())) : -1);
#endif
  if (!fd || !WriteAll(fd.get(), bytes.data(), bytes.size())) return -1;
  return fd.release();
}
