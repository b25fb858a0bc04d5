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
    "       icnsunpack -l FILE              list FILE's elements\n"
    "       icnsunpack -t FILE              test FILE\n"
    "       icnsunpack -h | --help | --version\n"
    "\n"
    "Unpacking writes Foo.iconset for path/to/Foo.icns into the current\n"
    "directory, or into DIR, which is made if missing; -f replaces an\n"
    "existing iconset and everything in it.\n";

constexpr char kUsageLine[] =
    "Usage: %s [-p] [-f] [-d DIR] FILE | -l FILE | -t FILE | --help\n";

}  // namespace

const char* UnpackHelp() { return kHelp; }

bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options) {
  options->program = ProgramName(argc, argv, options->program);
  Arguments arguments;
  std::string error;
  auto usage_error = [&](const std::string& message) {
    PrintUsageError(message, kUsageLine, options->program);
    return false;
  };
  if (!ReadArguments(argc, argv, "dfhlpt", "d", {}, &arguments, &error)) {
    return usage_error(error);
  }
  auto given = [&](char flag) {
    return arguments.flags.find(flag) != std::string::npos;
  };
  if (given('d')) {
    options->directory = arguments.values['d'];
    // An unset variable in a script gives "": never the root.
    if (options->directory[0] == '\0') {
      return usage_error("Option -d needs a folder.");
    }
  }
  options->force = given('f');
  options->png = given('p');
  if (arguments.help || given('h') || arguments.version) {
    options->mode = arguments.help || given('h') ? UnpackOptions::kHelp
                                                 : UnpackOptions::kVersion;
    return true;
  }
  bool list = given('l'), test = given('t');
  if ((list && test) || ((list || test) && (options->force || options->png ||
                                            options->directory != nullptr))) {
    return usage_error("-l and -t take no other option.");
  }
  if (arguments.operands.empty()) return usage_error("No .icns file given.");
  if (arguments.operands.size() > 1) {
    return usage_error("Too many arguments.");
  }
  options->file = arguments.operands[0];
  options->mode = list   ? UnpackOptions::kList
                  : test ? UnpackOptions::kTest
                         : UnpackOptions::kUnpack;
  return true;
}
