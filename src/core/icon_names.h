// Names both ways: the icon type an iconset file's name gives, the names
// unpacking writes, and the standard name a near miss was meant as.
#ifndef ICNSPACK_ICON_NAMES_H_
#define ICNSPACK_ICON_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "icon_table.h"

// Returns the icon type for a bare directory entry name, or 0 if the name is
// neither a standard iconset name nor "icon_data_" and four bytes.
IconType FindIconType(const char* name);

// The pixels of the image an iconset's file named name holds, for a
// standard PNG name ("icon_16x16@2x.png": 32, and "icon_48x48.png" and
// "icon_64x64.png", which only icnsunpack -p writes), or 0.
int PixelsOfIconsetName(const std::string& name);

// The standard name that name, not one itself, was most likely meant as:
// the same but for case, or "icon_NxN.png" of a size that has another name
// ("icon_1024x1024.png": "icon_512x512@2x.png"); "" for none.
std::string MeantIconsetName(const std::string& name);

// The PNG files that an iconset of a container's images can hold, one for
// each size, in order (icnsunpack -p's).
std::vector<std::string> PngExportNames();

// The four bytes of type, first one first.
std::string IconTypeBytes(IconType type);

// The raw element file name that FindIconType maps back to type, or "" where
// type's bytes can't stand in a file name (a "/" or a NUL byte).
std::string RawElementFileName(IconType type);

// Names the elements of a container as unpacking writes them, one after
// another in file order: the first element of a standard type that holds
// PNG data gets its standard name, the first other element of a type gets
// its raw element file name, and the rest are skipped. A table of contents
// is left out: it describes its own file's layout, which a repacked file
// doesn't keep.
class UnpackNamer {
 public:
  // first_of_type, which must outlive the namer, as FirstOfEachType gives
  // it for the elements to be named.
  explicit UnpackNamer(const std::vector<uint32_t>& first_of_type);

  // The name of element index, of type, whose data png says is PNG; "" for
  // none, with why in *skipped, which stays "" for a table of contents.
  std::string Name(size_t index, IconType type, bool png, std::string* skipped);

 private:
  struct Taken {
    IconType type;
    bool standard;
    bool raw;
  };
  const std::vector<uint32_t>& first_of_type_;
  std::vector<Taken> standard_taken_;  // One for each standard type seen.
};

#endif  // ICNSPACK_ICON_NAMES_H_
