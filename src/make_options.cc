#include "make_options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "make.h"
#include "messages.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

constexpr char kHelp[] =
    "Usage: icnsmake [-o OUT] SOURCE\n"
    "       icnsmake -h | --help | --version\n"
    "\n"
    "Makes a Finder-ready .icns file from one image (PNG, SVG, JPEG, WebP,\n"
    "TIFF), an .iconset folder or an older .icns file: every size up to\n"
    "the source's, resampled with Lanczos-3, 16 and 32 pixels as ARGB.\n"
    "Writes Foo.icns for path/to/Foo.png into the current directory, or\n"
    "OUT; -o - writes to standard output.\n";

constexpr char kUsageLine[] = "Usage: %s [-o OUT] SOURCE | --help\n";

void PrintUsageError(const MakeOptions& options, const std::string& message) {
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

int RunMake(const MakeOptions& options) {
  switch (options.mode) {
    case MakeOptions::kHelp:
      return PrintToStandardOutput(kHelp);
    case MakeOptions::kVersion:
      return PrintToStandardOutput("icnsmake " ICNSPACK_VERSION "\n");
    case MakeOptions::kMake:
      break;
  }
  return MakeIcnsFile(options);
}

bool ParseMakeArguments(int argc, char** argv, MakeOptions* options) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    options->program = argv[0];
  }
  std::vector<const char*> operands;
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      operands.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else if (arg[1] == 'o') {
      // The rest of this argument, or the next one.
      options->output = arg[2] != '\0' ? arg + 2
                        : i + 1 < argc ? argv[++i]
                                       : "";
      if (options->output[0] == '\0') {
        PrintUsageError(*options, "Option -o needs a file.");
        return false;
      }
    } else {
      PrintUsageError(*options, "Unknown option " + EscapeName(arg) + ".");
      return false;
    }
  }
  if (help || version) {
    options->mode = help ? MakeOptions::kHelp : MakeOptions::kVersion;
    return true;
  }
  if (operands.empty()) {
    PrintUsageError(*options, "No source given.");
    return false;
  }
  if (operands.size() > 1) {
    PrintUsageError(*options, "Too many arguments.");
    return false;
  }
  options->source = operands[0];
  options->mode = MakeOptions::kMake;
  return true;
}
