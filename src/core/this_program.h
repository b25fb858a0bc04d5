// What the running program knows of itself, which differs between a native
// build (this_program.cc) and one built to WebAssembly, run by node
// (this_program_wasm.cc).
#ifndef ICNSPACK_THIS_PROGRAM_H_
#define ICNSPACK_THIS_PROGRAM_H_

#include <string>

// The folder of the running program, with its trailing slash; "" where the
// system won't say.
std::string OwnFolder();

// The folder for scratch files, with its trailing slash: TMPDIR where it
// is absolute, else /tmp; built to WebAssembly, node's.
std::string TemporaryFolder();

// The file of the helper program name: the program itself natively, its
// script built to WebAssembly.
std::string HelperFile(const std::string& name);

#endif  // ICNSPACK_THIS_PROGRAM_H_
