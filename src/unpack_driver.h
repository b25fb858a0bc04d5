#ifndef ICNSPACK_UNPACK_DRIVER_H_
#define ICNSPACK_UNPACK_DRIVER_H_

#include <string>
#include <vector>

#include "icns_reader.h"

// What icnsunpack was asked to do.
struct UnpackOptions {
  enum Mode { kUnpack, kList, kTest, kHelp, kVersion } mode = kUnpack;
  bool force = false;                  // -f: replace an existing iconset.
  bool png = false;                    // -p: every image as a PNG file.
  const char* directory = nullptr;     // -d: where the iconset goes.
  const char* file = nullptr;          // The .icns file.
  const char* program = "icnsunpack";  // For the usage line.
};

// Exit statuses besides 0.
constexpr int kTestFoundProblems = 1;
constexpr int kFailure = 255;

// Reads the command line into options; false after printing the error and
// the usage line.
bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options);

// The iconset file name for each element in order, as unpacking names them
// (standard names first, then "icon_data_" and the type), or "" for an
// element that is skipped, with the reason in skipped.
std::vector<std::string> PlanFileNames(const std::vector<IcnsElement>& elements,
                                       std::vector<std::string>* skipped);

// Does what options say and returns the exit status, having printed why
// where it isn't 0.
int RunUnpack(const UnpackOptions& options);

#endif  // ICNSPACK_UNPACK_DRIVER_H_
