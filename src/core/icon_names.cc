// Names both ways: an icon type from an iconset file's name, and the names
// unpacking gives, with the advice for a name almost right.
#include "icon_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "messages.h"

namespace {

// A file named this plus four bytes is stored as an element of exactly that
// type, so an iconset can carry elements the standard names don't cover.
constexpr char kUnknownFormatFilename[] = "icon_data_";
constexpr size_t kUnknownFormatFilenameLength =
    sizeof(kUnknownFormatFilename) - 1;

}  // namespace

IconType FindIconType(const char* name) {
  if (std::strncmp(name, kUnknownFormatFilename,
                   kUnknownFormatFilenameLength) == 0) {
    const char* code = name + kUnknownFormatFilenameLength;
    if (std::strlen(code) != 4) return 0;
    IconType type = 0;
    for (int i = 0; i < 4; ++i) {
      type = (type << 8) | static_cast<unsigned char>(code[i]);
    }
    return type;
  }
  for (const IconTypeRow& row : IconTable()) {
    if (row.filename != nullptr && std::strcmp(name, row.filename) == 0) {
      return row.type;
    }
  }
  return 0;
}

int PixelsOfIconsetName(const std::string& name) {
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name != nullptr && name == row.png_name) return row.pixels;
  }
  return 0;
}

std::string MeantIconsetName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  if (PixelsOfIconsetName(lower) != 0) return lower;
  unsigned width = 0, height = 0;
  char rest[8] = {};
  if (std::sscanf(lower.c_str(), "icon_%ux%u%7s", &width, &height, rest) != 3 ||
      width != height) {
    return "";
  }
  unsigned pixels = std::strcmp(rest, "@2x.png") == 0 ? 2 * width
                    : std::strcmp(rest, ".png") == 0  ? width
                                                      : 0;
  // Of two names of one size, the plain one, which comes first.
  for (bool plain : {true, false}) {
    for (const IconTypeRow& row : IconTable()) {
      if (row.png_name != nullptr && row.pixels == static_cast<int>(pixels) &&
          (!plain || std::strchr(row.png_name, '@') == nullptr)) {
        return row.png_name;
      }
    }
  }
  return "";
}

std::vector<std::string> PngExportNames() {
  std::vector<std::string> names;
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name != nullptr &&
        std::find(names.begin(), names.end(), row.png_name) == names.end()) {
      names.push_back(row.png_name);
    }
  }
  return names;
}

std::string IconTypeBytes(IconType type) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((type >> shift) & 0xff);
  }
  return bytes;
}

std::string RawElementFileName(IconType type) {
  std::string bytes = IconTypeBytes(type);
  if (bytes.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    return "";
  }
  return kUnknownFormatFilename + bytes;
}

UnpackNamer::UnpackNamer(const std::vector<uint32_t>& first_of_type)
    : first_of_type_(first_of_type) {}

std::string UnpackNamer::Name(size_t index, IconType type, bool png,
                              std::string* skipped) {
  skipped->clear();
  const IconTypeRow* row = FindIconTypeRow(type);
  if (row != nullptr && row->storage == Storage::kTableOfContents) return "";
  // A raw name is taken where an earlier element of its type has it: for a
  // type without a standard name, any earlier element of the type.
  bool raw_taken = first_of_type_[index] != index;
  if (row != nullptr && row->filename != nullptr) {
    Taken* taken = nullptr;
    for (Taken& standard : standard_taken_) {
      if (standard.type == type) taken = &standard;
    }
    if (taken == nullptr) {
      standard_taken_.push_back({type, false, false});
      taken = &standard_taken_.back();
    }
    if (png && !taken->standard) {
      taken->standard = true;
      return row->filename;
    }
    raw_taken = taken->raw;
    taken->raw = true;
  }
  std::string raw = RawElementFileName(type);
  if (raw.empty()) {
    *skipped = "its type can't be part of a file name";
  } else if (raw_taken) {
    *skipped = EscapeName(raw) + " is taken by an earlier element";
    raw.clear();
  }
  return raw;
}
