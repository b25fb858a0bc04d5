// icnsunpack -l, -t and -p of a .icon package, macOS 26's layered app
// icon, made by anyone: its groups, layers, images and looks listed; what
// the format's users would hit; a flat preview of each look.
#ifndef ICNSPACK_ICON_INSPECT_H_
#define ICNSPACK_ICON_INSPECT_H_

#include "unpack_options.h"

// Whether path is a folder that is a .icon package: named NAME.icon, or
// holding an icon.json.
bool IsIconPackage(const char* path);

// Lists the package at path on standard output; the exit status, having
// printed why where it isn't 0.
int ListIconPackage(const char* path);

// Tests the package at path: its document read and checked against what
// editor-made packages hold, each layer's image found in Assets/ and
// decoded by its decoder program, all within one decoder's time. 0 where
// there is no problem, kTestFoundProblems where there are, kFailure where
// the folder can't be read.
int TestIconPackage(const char* path);

// Writes options.file's flat preview of each look as a PNG file,
// NAME-light.png, NAME-dark.png and NAME-tinted.png, into options'
// directory or the working one: its layers drawn over its fill, without
// the glass's light, on Apple's grid. The exit status, having printed why
// where it isn't 0.
int PreviewIconPackage(const UnpackOptions& options);

#endif  // ICNSPACK_ICON_INSPECT_H_
