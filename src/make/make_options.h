// What icnsmake is asked to do, read from its command line.
#ifndef ICNSPACK_MAKE_OPTIONS_H_
#define ICNSPACK_MAKE_OPTIONS_H_

#include <vector>

#include "shape.h"

// What icnsmake was asked to do.
struct MakeOptions {
  enum Mode { kMake, kHelp, kVersion } mode = kMake;
  // -o, each given: an .icns file ("-" for stdout), an .ico file, or a
  // folder named hicolor for a Linux icon theme.
  std::vector<const char*> outputs;
  const char* name = nullptr;        // --name: the icon's name in a theme.
  const char* source = nullptr;      // The image, iconset or .icns file.
  const char* program = "icnsmake";  // For the usage line.
  bool force = false;     // -f: replace an output of another kind too.
  bool shape = false;     // --shape: the art drawn into Apple's grid.
  bool no_shape = false;  // --no-shape: full-bleed art is meant.
  Colour background = {255, 255, 255, 255};  // --background: the plate,
  bool background_given = false;             // if given.
  bool contain = false;    // --fit contain: a photo kept whole.
  double glyph_share = 0;  // --inset PERCENT, as a share; 0: the grid's.
};

// Reads the command line into options, options anywhere before "--"; false
// after printing the error and the usage line.
bool ParseMakeArguments(int argc, char** argv, MakeOptions* options);

// The text of --help.
const char* MakeHelp();

#endif  // ICNSPACK_MAKE_OPTIONS_H_
