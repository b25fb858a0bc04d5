// icnspack's command line, as its users' scripts rely on it.
#include "pack_options.h"

#include <cstdio>

#include "arguments.h"
#include "messages.h"

namespace {

constexpr char kProgramName[] = "icnspack";

}  // namespace

void PrintUsage(const char* program_name) {
  std::fprintf(stderr, "Usage: %s [iconset]\n", program_name);
}

const char* IconsetFromArguments(int argc, char** argv) {
  if (argc == 2) return argv[1];
  PrintError(argc < 2 ? "No path given to iconset directory."
                      : "Too many arguments.");
  // An empty argument vector has no program name to show.
  PrintUsage(ProgramName(argc, argv, kProgramName));
  return nullptr;
}
