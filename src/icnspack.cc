/*
 * Packs one iconset, returning -1 at the first step that fails, else 0.
 */
#include "pack_driver.h"
#include "safe_output.h"

int main(int argc, char** argv) {
  if (!PrepareProcess()) return -1;
  const char* iconset_path = IconsetFromArguments(argc, argv);
  if (iconset_path == nullptr) return -1;
  return CreateIcnsFromIconset(iconset_path) ? 0 : -1;
}
