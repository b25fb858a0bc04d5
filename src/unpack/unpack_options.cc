// icnsunpack's command line: its options, its help and its usage line.
#include "unpack_options.h"

#include <string>

#include "arguments.h"
#include "messages.h"

namespace {

constexpr char kHelp[] =
    "Usage: icnsunpack [-f] [-d DIR] FILE   unpack FILE into an iconset\n"
    "       icnsunpack -p [-f] [-d DIR] FILE\n"
    "                                       every image of FILE as a PNG\n"
    "       icnsunpack -l FILE              list FILE's elements, and\n"
    "                                       advise on how it will show\n"
    "       icnsunpack -t FILE              test FILE: silent if sound\n"
    "       icnsunpack -h | --help | --version\n"
    "\n"
    "Unpacking writes Foo.iconset for path/to/Foo.icns into the current\n"
    "directory, or into DIR, which is made if missing; -f replaces an\n"
    "existing iconset and everything in it. FILE may be a .icon package,\n"
    "which -l lists, -t tests and -p draws each look of, flat.\n";

constexpr char kUsageLine[] =
    "Usage: %s [-p] [-f] [-d DIR] FILE | -l FILE | -t FILE | --help\n";

}  // namespace

const char* UnpackHelp() { return kHelp; }

bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options) {
  options->program = ProgramName(argc, argv, options->program);
  CommandLine line(kUsageLine, options->program);
  if (!line.Read(argc, argv, "dfhlpt", "d", {})) return false;
  if (line.Given('d')) {
    options->directory = line.arguments.values['d'].back();
    // An unset variable in a script gives "": never the root.
    if (options->directory[0] == '\0') {
      return line.Fail("Option -d needs a folder.");
    }
  }
  options->force = line.Given('f');
  options->png = line.Given('p');
  if (line.Help() || line.arguments.version) {
    options->mode =
        line.Help() ? UnpackOptions::kHelp : UnpackOptions::kVersion;
    return true;
  }
  bool list = line.Given('l'), test = line.Given('t');
  if ((list && test) || ((list || test) && (options->force || options->png ||
                                            options->directory != nullptr))) {
    return line.Fail("-l and -t take no other option.");
  }
  if (!line.TakeOperand(".icns file", &options->file)) return false;
  options->mode = list   ? UnpackOptions::kList
                  : test ? UnpackOptions::kTest
                         : UnpackOptions::kUnpack;
  return true;
}
