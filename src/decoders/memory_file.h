// A file that lives in memory alone, for the readers that want a
// descriptor: natively a memfd (memory_file.cc), built to WebAssembly a
// file of the runtime's own (memory_file_wasm.cc).
#ifndef ICNSPACK_MEMORY_FILE_H_
#define ICNSPACK_MEMORY_FILE_H_

#include <string>

// A descriptor of a file in memory holding bytes; -1 with errno set.
int MemoryFile(const std::string& bytes);

#endif  // ICNSPACK_MEMORY_FILE_H_
