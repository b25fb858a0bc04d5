// The running tool built to WebAssembly, as node runs it: a script, whose
// folder holds its decoders' scripts, in a process whose umask is node's.
#include <emscripten.h>
#include <limits.h>

#include "paths.h"
#include "this_program.h"

// Both folders are npm/tool/files.js's, in the runtime's form of a path.
std::string OwnFolder() {
  char path[PATH_MAX];
  EM_ASM({ stringToUTF8(Module['icnspackOwnFolder'](), $0, $1); }, path,
         sizeof(path));
  return path;
}

std::string TemporaryFolder() {
  char path[PATH_MAX];
  EM_ASM({ stringToUTF8(Module['icnspackTemporaryFolder'](), $0, $1); }, path,
         sizeof(path));
  return path;
}

std::string HelperFile(const std::string& name) { return name + ".js"; }

mode_t CurrentUmask() {
  // The runtime keeps no umask of its own: node's process has it.
  return static_cast<mode_t>(EM_ASM_INT({ return process.umask(); }));
}
