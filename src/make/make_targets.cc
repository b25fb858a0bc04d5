// icnsmake's outputs chosen and checked: what each -o names, the files it
// writes, and that no two meet and none replaces what it may not.
#include "make_targets.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "handles.h"
#include "icns_format.h"
#include "ico_format.h"
#include "image_sniff.h"
#include "messages.h"
#include "paths.h"

namespace {

// Whether path ends in extension, in any case.
bool EndsIn(const std::string& path, const char* extension) {
  size_t size = std::strlen(extension);
  return path.size() > size &&
         strcasecmp(path.c_str() + path.size() - size, extension) == 0;
}

// path less any slashes at its end.
std::string LastFolder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// path's last component, less any slashes after it.
std::string LastComponent(const std::string& path) {
  std::string folder = LastFolder(path);
  return folder.substr(folder.rfind('/') + 1);
}

// The stem of path: its last component less its last extension.
std::string Stem(const std::string& path) {
  std::string name = LastComponent(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// One file of a target, and what it holds.
struct TargetFile {
  std::string path;
  enum Kind { kIcns, kIco, kPng, kSvg, kJson } kind;
};

// The files target writes; a theme's, every file of the icon's in the
// folders hicolor declares, which it writes or removes.
std::vector<TargetFile> FilesOf(const Target& target,
                                const std::string& icon_name) {
  switch (target.kind) {
    case TargetKind::kIcns:
      return {{target.path, TargetFile::kIcns}};
    case TargetKind::kIco:
      return {{target.path, TargetFile::kIco}};
    case TargetKind::kPackage:
      return {{PackageDocumentFile(target), TargetFile::kJson},
              {PackageAssetsFolder(target) + "/" + icon_name + ".png",
               TargetFile::kPng},
              {PackageAssetsFolder(target) + "/" + icon_name + ".svg",
               TargetFile::kSvg}};
    case TargetKind::kTheme:
      break;
  }
  std::vector<TargetFile> files;
  for (const char* folder : kHicolorFolders) {
    files.push_back(
        {ThemeFile(target, folder, icon_name, ".png"), TargetFile::kPng});
    files.push_back(
        {ThemeFile(target, folder, icon_name, ".svg"), TargetFile::kSvg});
  }
  return files;
}

// Whether the regular file path holds something other than kind, which a
// slip of the arguments (the master named as the output) would lose. An
// empty file, or one that can't be read, is left for the writing.
bool HoldsOtherKind(const std::string& path, TargetFile::Kind kind) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size == 0) {
    return false;
  }
  unsigned char head[512] = {};
  ssize_t got = ReadAt(fd.get(), 0, head, sizeof(head));
  size_t size = got > 0 ? static_cast<size_t>(got) : 0;
  switch (kind) {
    case TargetFile::kIcns:
      return size < 4 || ReadUint32(head) != kIcnsMagic;
    case TargetFile::kIco:
      return !IsIco(head, size);
    case TargetFile::kPng:
      return !IsPng(head, size);
    case TargetFile::kSvg:
      return !LooksLikeSvg(head, size) && !IsGzip(head, size);
    case TargetFile::kJson: {
      size_t at = 0;
      while (at < size && std::isspace(head[at])) ++at;
      return at == size || head[at] != '{';
    }
  }
  return true;
}

const char* KindName(TargetFile::Kind kind) {
  switch (kind) {
    case TargetFile::kIcns:
      return "an ICNS file";
    case TargetFile::kIco:
      return "an ICO file";
    case TargetFile::kPng:
      return "a PNG file";
    case TargetFile::kSvg:
      return "an SVG drawing";
    case TargetFile::kJson:
      return "a JSON document";
  }
  return "";
}

// A place an output writes: where, links followed, and the file there, if
// there is one.
struct Place {
  std::string where;
  bool tree = false;  // A theme's or package's folder, which holds all
                      // below it.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// The places target writes: its file, or a theme's folder and every file
// it may write or remove; standard output by its file alone.
std::vector<Place> PlacesOf(const Target& target,
                            const std::string& icon_name) {
  std::vector<Place> places;
  struct stat status;
  if (target.to_standard_output) {
    Place place;
    if (fstat(STDOUT_FILENO, &status) == 0) {
      place.exists = true;
      place.device = status.st_dev;
      place.inode = status.st_ino;
    }
    return {place};
  }
  bool tree = IsIconFolder(target.kind);
  std::vector<std::string> paths;
  if (tree) paths.push_back(target.path);
  for (const TargetFile& file : FilesOf(target, icon_name)) {
    paths.push_back(file.path);
  }
  for (const std::string& path : paths) {
    Place place;
    place.where = WhereWritten(path);
    place.tree = places.empty() && tree;
    if (stat(path.c_str(), &status) == 0) {
      place.exists = true;
      place.device = status.st_dev;
      place.inode = status.st_ino;
    }
    places.push_back(place);
  }
  return places;
}

// Whether a and b, places of two outputs, meet: the same file, or one
// within the other's tree.
bool Meet(const Place& a, const Place& b) {
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) {
    return true;
  }
  if (a.where.empty() || b.where.empty()) return false;
  auto within = [](const Place& tree, const Place& other) {
    return tree.tree && other.where.size() > tree.where.size() &&
           other.where.compare(0, tree.where.size(), tree.where) == 0 &&
           other.where[tree.where.size()] == '/';
  };
  return a.where == b.where || within(a, b) || within(b, a);
}

// Whether no two of targets write the same file, by name or through links,
// nor one within another's theme; false after printing why.
bool CheckNoneMeet(const std::vector<Target>& targets,
                   const std::string& icon_name) {
  std::vector<std::vector<Place>> places;
  for (const Target& target : targets) {
    places.push_back(PlacesOf(target, icon_name));
  }
  for (size_t b = 1; b < targets.size(); ++b) {
    for (size_t a = 0; a < b; ++a) {
      for (const Place& in_a : places[a]) {
        for (const Place& in_b : places[b]) {
          if (!Meet(in_a, in_b)) continue;
          PrintError(EscapeName(targets[b].path) + " and " +
                     EscapeName(targets[a].path) +
                     ": two outputs that would write the same file");
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

std::string SquareName(int pixels) {
  return std::to_string(pixels) + "x" + std::to_string(pixels);
}

std::string ThemeFile(const Target& target, const std::string& size,
                      const std::string& icon_name, const char* extension) {
  return LastFolder(target.path) + "/" + size + "/apps/" + icon_name +
         extension;
}

std::string PackageDocumentFile(const Target& target) {
  return LastFolder(target.path) + "/icon.json";
}

std::string PackageAssetsFolder(const Target& target) {
  return LastFolder(target.path) + "/Assets";
}

bool IsIconFolder(TargetKind kind) {
  return kind == TargetKind::kTheme || kind == TargetKind::kPackage;
}

TargetKind KindOfOutput(const std::string& path) {
  return EndsIn(path, ".ico")                   ? TargetKind::kIco
         : EndsIn(LastComponent(path), ".icon") ? TargetKind::kPackage
         : LastComponent(path) == "hicolor"     ? TargetKind::kTheme
                                                : TargetKind::kIcns;
}

std::string WhyNotIconName(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (name[0] == '.') return "it starts with a dot";
  if (name.size() > 200) return "it is longer than 200 bytes";
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::strchr("._-+", c) == nullptr) {
      return "it may hold only letters, digits, \".\", \"_\", \"-\" and "
             "\"+\"";
    }
  }
  return "";
}

bool ChooseTargets(const MakeOptions& options, std::vector<Target>* targets,
                   std::string* icon_name) {
  for (const char* output : options.outputs) {
    Target target;
    target.path = output;
    target.kind = KindOfOutput(target.path);
    target.to_standard_output = target.path == "-";
    for (const Target& other : *targets) {
      if (other.path == target.path) {
        PrintError(EscapeName(target.path) + ": named by -o more than once");
        return false;
      }
    }
    targets->push_back(target);
  }
  if (targets->empty()) {
    char base[kBasenameBufferSize];
    if (Basename(options.source, base) == nullptr) {
      PrintError(EscapeName(options.source) + ": name too long");
      return false;
    }
    targets->push_back({TargetKind::kIcns, Stem(base) + ".icns", false});
  }
  bool named = std::any_of(
      targets->begin(), targets->end(),
      [](const Target& target) { return IsIconFolder(target.kind); });
  if (options.name != nullptr) {
    *icon_name = options.name;
  } else if (named) {
    *icon_name = Stem(options.source);
    std::string why = WhyNotIconName(*icon_name);
    if (!why.empty()) {
      PrintError(EscapeName(options.source) + ": its name, " +
                 EscapeName(*icon_name) + ", is no icon's name (" + why +
                 "); give one with --name");
      return false;
    }
  }
  return true;
}

bool CheckTargets(const Source& source, const std::vector<Target>& targets,
                  const std::string& icon_name, bool named, bool force) {
  if (!CheckNoneMeet(targets, icon_name)) return false;
  for (const Target& target : targets) {
    if (target.to_standard_output) {
      struct stat status;
      if (fstat(STDOUT_FILENO, &status) == 0 &&
          status.st_dev == source.device && status.st_ino == source.inode) {
        PrintError(source.shown + ": the output would replace its source");
        return false;
      }
      continue;
    }
    for (const TargetFile& file : FilesOf(target, icon_name)) {
      struct stat status;
      if (stat(file.path.c_str(), &status) == 0 &&
          status.st_dev == source.device && status.st_ino == source.inode) {
        PrintError(source.shown + ": " +
                   (IsIconFolder(target.kind)
                        ? "the output " + EscapeName(file.path)
                        : std::string("the output")) +
                   " would replace its source" +
                   (named ? "" : "; name another with -o"));
        return false;
      }
      if (!force && HoldsOtherKind(file.path, file.kind)) {
        PrintError(EscapeName(file.path) + ": not " + KindName(file.kind) +
                   ", so not replaced; -f replaces it");
        return false;
      }
    }
  }
  return true;
}

bool WantsIcns(const std::vector<Target>& targets) {
  return std::any_of(targets.begin(), targets.end(), [](const Target& t) {
    return t.kind == TargetKind::kIcns;
  });
}

std::vector<FlatImage> FlatSizesFor(const std::vector<Target>& targets) {
  bool ico = false, theme = false;
  for (const Target& target : targets) {
    ico = ico || target.kind == TargetKind::kIco;
    theme = theme || target.kind == TargetKind::kTheme;
  }
  std::vector<FlatImage> sizes;
  for (const FlatRow& row : kFlatRows) {
    if ((ico && row.ico) || (theme && row.theme)) {
      FlatImage size;
      size.pixels = row.pixels;
      size.png_wanted = (theme && row.theme) ||
                        (ico && row.ico && row.pixels >= kIcoPngPixels);
      sizes.push_back(std::move(size));
    }
  }
  return sizes;
}
