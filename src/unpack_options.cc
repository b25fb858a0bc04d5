#include "unpack_options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inspect.h"
#include "messages.h"
#include "unpack.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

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

void PrintUsageError(const UnpackOptions& options, const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, kUsageLine, EscapeName(options.program).c_str());
}

// Writes text to standard output; the exit status.
int PrintToStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  return 0;
}

}  // namespace

int RunUnpack(const UnpackOptions& options) {
  switch (options.mode) {
    case UnpackOptions::kHelp:
      return PrintToStandardOutput(kHelp);
    case UnpackOptions::kVersion:
      return PrintToStandardOutput("icnsunpack " ICNSPACK_VERSION "\n");
    case UnpackOptions::kList:
      return ListIcnsFile(options.file);
    case UnpackOptions::kTest:
      return TestIcnsFile(options.file);
    case UnpackOptions::kUnpack:
      break;
  }
  return UnpackIcnsFile(options);
}

bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    options->program = argv[0];
  }
  std::vector<const char*> operands;
  bool list = false, test = false, help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      operands.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    } else if (std::strcmp(arg, "--help") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else if (arg[1] == '-') {
      PrintUsageError(*options, "Unknown option " + EscapeName(arg) + ".");
      return false;
    } else {
      for (const char* flag = arg + 1; *flag != '\0'; ++flag) {
        if (*flag == 'd') {
          // The rest of this argument, or the next one.
          if (flag[1] != '\0') {
            options->directory = flag + 1;
          } else if (i + 1 < argc) {
            options->directory = argv[++i];
          } else {
            options->directory = "";
          }
          // An unset variable in a script gives "": never the root.
          if (options->directory[0] == '\0') {
            PrintUsageError(*options, "Option -d needs a folder.");
            return false;
          }
          break;
        }
        bool* set = *flag == 'f'   ? &options->force
                    : *flag == 'p' ? &options->png
                    : *flag == 'l' ? &list
                    : *flag == 't' ? &test
                    : *flag == 'h' ? &help
                                   : nullptr;
        if (set == nullptr) {
          PrintUsageError(
              *options,
              "Unknown option -" + EscapeName(std::string(1, *flag)) + ".");
          return false;
        }
        *set = true;
      }
    }
  }
  if (help || version) {
    options->mode = help ? UnpackOptions::kHelp : UnpackOptions::kVersion;
    return true;
  }
  if ((list && test) || ((list || test) && (options->force || options->png ||
                                            options->directory != nullptr))) {
    PrintUsageError(*options, "-l and -t take no other option.");
    return false;
  }
  if (operands.empty()) {
    PrintUsageError(*options, "No .icns file given.");
    return false;
  }
  if (operands.size() > 1) {
    PrintUsageError(*options, "Too many arguments.");
    return false;
  }
  options->file = operands[0];
  options->mode = list   ? UnpackOptions::kList
                  : test ? UnpackOptions::kTest
                         : UnpackOptions::kUnpack;
  return true;
}
