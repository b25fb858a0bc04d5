// icnsunpack: unpacks, lists, tests and exports as PNG an .icns file.
#include "messages.h"
#include "signals.h"
#include "unpack.h"
#include "unpack_options.h"

int main(int argc, char** argv) {
  if (!PrepareProcess()) return kFailure;
  UnpackOptions options;
  if (!ParseUnpackArguments(argc, argv, &options)) return kFailure;
  return RunUnpack(options);
}
