// What icnsunpack is asked to do, read from its command line.
#ifndef ICNSPACK_UNPACK_OPTIONS_H_
#define ICNSPACK_UNPACK_OPTIONS_H_

// What icnsunpack was asked to do.
struct UnpackOptions {
  enum Mode { kUnpack, kList, kTest, kHelp, kVersion } mode = kUnpack;
  bool force = false;                  // -f: replace an existing iconset.
  bool png = false;                    // -p: every image as a PNG file.
  const char* directory = nullptr;     // -d: where the iconset goes.
  const char* file = nullptr;          // The .icns file.
  const char* program = "icnsunpack";  // For the usage line.
};

// Reads the command line into options, options anywhere before "--"; false
// after printing the error and the usage line.
bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options);

// The text of --help.
const char* UnpackHelp();

#endif  // ICNSPACK_UNPACK_OPTIONS_H_
