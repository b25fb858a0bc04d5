// A file in memory built to WebAssembly: the runtime's temporary file,
// which is in its memory, as a decoder has no other files.
#include <unistd.h>

#include <cstdio>

#include "byte_copy.h"
#include "handles.h"
#include "memory_file.h"

int MemoryFile(const std::string& bytes) {
  FilePtr file(std::tmpfile());
  UniqueFd fd(file ? dup(fileno(file.get())) : -1);
  if (!fd || !WriteAll(fd.get(), bytes.data(), bytes.size())) return -1;
  return fd.release();
}
