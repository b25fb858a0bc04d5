// The bounds of a decoder built to WebAssembly: its memory, whose maximum
// is fixed when it is built, and the worker it runs in, which the tool ends
// at its deadline. A module reaches nothing its host doesn't hand it, so
// there is nothing more to confine.
#include "sandbox.h"

bool LimitDecoder(std::string*) { return true; }

bool EnterSandbox(const std::vector<std::string>&, std::string*) {
  return true;
}
