// icnspack: packs an .iconset folder into one .icns file, byte for byte.
#include "messages.h"
#include "pack.h"
#include "pack_options.h"
#include "signals.h"

int main(int argc, char** argv) {
  if (!PrepareProcess()) return kFailure;
  const char* iconset_path = IconsetFromArguments(argc, argv);
  if (iconset_path == nullptr) return kFailure;
  return CreateIcnsFromIconset(iconset_path) ? 0 : kFailure;
}
