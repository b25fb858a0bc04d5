// icnsmake's source, read once: an image's or drawing's bytes, an
// iconset's files, or the elements of an ICNS file that hold its images.
// Every later step works on these bytes, never on the file again.
#ifndef ICNSPACK_MAKE_SOURCE_H_
#define ICNSPACK_MAKE_SOURCE_H_

#include <sys/types.h>

#include <string>
#include <vector>

// The most of any one file, or element, that is read, and of all of an
// iconset's files or an ICNS file's images.
constexpr size_t kMaxSourceFileBytes = size_t{64} << 20;
constexpr size_t kMaxSourceBytes = size_t{256} << 20;

// The most elements an ICNS source may have: an icon has one of each of
// about forty types, so more is no icon, and walking millions of tiny
// elements would take long before any other limit applied.
constexpr size_t kMaxSourceElements = 256;

// One file of an iconset, read.
struct SourceFile {
  std::string name;
  std::string bytes;
};

// A source, read.
struct Source {
  enum Kind { kIconset, kIcns, kImage } kind = kImage;
  std::string path;   // As given.
  std::string shown;  // As messages show it.
  dev_t device = 0;   // Of the file or folder, to tell it from the output.
  ino_t inode = 0;
  // An image's bytes.
  std::string bytes;
  // An ICNS container of only the elements of the source's that give its
  // images (the first of each type, masks with them), in pieces one after
  // another, each element's data a piece of its own.
  std::vector<std::string> pieces;
  // An iconset's files with names icnsmake takes, in the order of their
  // names (hidden files and others are never opened).
  std::vector<SourceFile> files;
};

// Reads the image, iconset folder or ICNS file at path into *source; false
// after printing why.
bool ReadSource(const std::string& path, Source* source);

#endif  // ICNSPACK_MAKE_SOURCE_H_
