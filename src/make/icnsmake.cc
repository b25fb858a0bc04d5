// icnsmake: makes a Finder-ready .icns file from an image, a drawing, an
// iconset or an older .icns file.
#include "make.h"
#include "make_options.h"
#include "messages.h"
#include "signals.h"

int main(int argc, char** argv) {
  if (!PrepareProcess()) return kFailure;
  MakeOptions options;
  if (!ParseMakeArguments(argc, argv, &options)) return kFailure;
  return RunMake(options);
}
