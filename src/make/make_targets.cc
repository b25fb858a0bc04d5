// icnsmake's outputs: an .icns file, a Windows .ico file and a Linux icon
// theme's files, each written beside its target and checked, then all
// committed together.
#include "make_targets.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "handles.h"
#include "icns_check.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "ico_format.h"
#include "image_sniff.h"
#include "messages.h"
#include "output_set.h"
#include "paths.h"

namespace {

constexpr char kStandardOutput[] = "standard output";

// The sizes drawn flat, and which output takes each. The .ico's are those
// Microsoft's app icon construction guide gives Win32 ICO files (16, 24,
// 32, 48 and 256), the sizes of its scale table at 125% to 200% of the
// title bar and taskbar (20, 30, 36, 40), and 64, which Windows' shell
// wants at 400% of a title bar and in its classic views; at larger scales
// Windows reduces the 256, which stays sharp. The theme's are those of
// hicolor's index.theme that app icons ship in, no other, so that every
// one is found.
struct FlatRow {
  int pixels;
  bool ico;
  bool theme;
};
constexpr FlatRow kFlatRows[] = {
    {16, true, true},   {20, true, false},  {22, false, true},
    {24, true, true},   {30, true, false},  {32, true, true},
    {36, true, false},  {40, true, false},  {48, true, true},
    {64, true, true},   {128, false, true}, {256, true, true},
    {512, false, true},
};

// The folders of app icons that hicolor's index.theme declares. Writing
// an icon into a theme removes its files there that the run doesn't make,
// so that a desktop shows one icon at every size, not the last run's at
// some and an older one's at others.
constexpr const char* kHicolorFolders[] = {
    "16x16",   "16x16@2",   "22x22",    "22x22@2",   "24x24",   "24x24@2",
    "32x32",   "32x32@2",   "36x36",    "36x36@2",   "48x48",   "48x48@2",
    "64x64",   "64x64@2",   "72x72",    "72x72@2",   "96x96",   "96x96@2",
    "128x128", "128x128@2", "192x192",  "192x192@2", "256x256", "256x256@2",
    "512x512", "512x512@2", "scalable", "symbolic",
};

// .ico entries of this size and more are PNG files, as Windows since Vista
// reads them; smaller ones are bitmaps, as every loader reads them.
constexpr int kIcoPngPixels = 256;

// Whether path ends in ".ico", in any case.
bool EndsInIco(const std::string& path) {
  return path.size() > 4 &&
         strcasecmp(path.c_str() + path.size() - 4, ".ico") == 0;
}

// path's last component, less any slashes after it.
std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.substr(path.rfind('/') + 1);
}

// The stem of path: its last component less its last extension.
std::string Stem(const std::string& path) {
  std::string name = LastComponent(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string SquareName(int pixels) {
  return std::to_string(pixels) + "x" + std::to_string(pixels);
}

// The theme's file of icon_name at size ("16x16" or "scalable"), as PNG or
// SVG by extension.
std::string ThemeFile(const Target& target, const std::string& size,
                      const std::string& icon_name, const char* extension) {
  std::string root = target.path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root + "/" + size + "/apps/" + icon_name + extension;
}

// The flat size of pixels that plan made, or null where it made none.
const FlatImage* MadeFlat(const Plan& plan, int pixels) {
  for (const FlatImage& flat : plan.flat) {
    if (flat.pixels == pixels && flat.image.width > 0) return &flat;
  }
  return nullptr;
}

// One file of a target, and what it holds.
struct TargetFile {
  std::string path;
  enum Kind { kIcns, kIco, kPng, kSvg } kind;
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
  }
  return "";
}

// Writes bytes into file, flushed; false after printing why, naming name.
bool WriteAll(OutputFile* file, const std::string& bytes,
              const std::string& name) {
  FILE* stream = file->stream();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() ||
      std::fflush(stream) != 0) {
    PrintSystemError(name);
    return false;
  }
  return true;
}

// Checks the container just written to fd as icnsunpack -t does, so that
// no file that it would find fault with goes out; false after printing why.
bool CheckIcns(const Plan& plan, int fd) {
  struct stat status;
  IcnsFraming framing;
  std::string problem;
  if (fstat(fd, &status) != 0 ||
      !ReadIcnsFraming(fd, static_cast<uint64_t>(status.st_size), &framing) ||
      !CheckElements(fd, framing,
                     [&](Finding finding, const std::string& text) {
                       if (finding == Finding::kProblem && problem.empty())
                         problem = text;
                     })) {
    PrintSystemError();
    return false;
  }
  if (!framing.fault.empty() && problem.empty()) problem = framing.fault;
  if (!problem.empty()) {
    FailWith(plan, "its file would not be sound: " + problem);
    return false;
  }
  return true;
}

// Writes the container of plan, a table of contents, the slots made and
// the raw elements, to target, checked. False after printing why.
bool WriteIcns(const Plan& plan, const Target& target, OutputSet* outputs) {
  std::vector<IcnsPart> parts;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.data[slot].empty()) {
      parts.push_back({plan.slots[slot]->type, &plan.data[slot]});
    }
  }
  for (const auto& extra : plan.extras) {
    parts.push_back({extra.first, &extra.second});
  }
  std::string toc = TableOfContents(parts);
  parts.insert(parts.begin(), {IconTypeOf("TOC "), &toc});
  std::string name = target.to_standard_output ? kStandardOutput : target.path;
  OutputFile* output =
      outputs->Open(target.path, target.to_standard_output, name);
  if (output == nullptr) return false;
  FILE* stream = output->stream();
  if (!WriteIcnsContainer(parts, stream) || std::fflush(stream) != 0) {
    if (errno == EFBIG) {
      FailWith(plan, "too large for an ICNS file");
    } else {
      PrintSystemError(name);
    }
    return false;
  }
  return CheckIcns(plan, fileno(stream));
}

// Checks the ICO file just written to fd as icnsunpack -t checks one's
// directory and entries; false after printing why.
bool CheckIco(const Plan& plan, int fd, const std::string& name) {
  struct stat status;
  IcoFraming framing;
  std::vector<std::string> problems;
  if (fstat(fd, &status) != 0 ||
      !ReadIcoFraming(fd, static_cast<uint64_t>(status.st_size), &framing) ||
      (framing.fault.empty() &&
       !FindIcoImageProblems(fd, framing, &problems))) {
    PrintSystemError(name);
    return false;
  }
  problems.insert(problems.begin(), framing.fault);
  auto problem = std::find_if(problems.begin(), problems.end(),
                              [](const std::string& p) { return !p.empty(); });
  if (problem == problems.end()) return true;
  FailWith(plan, EscapeName(name) + " would not be sound: " + *problem);
  return false;
}

// Writes the .ico of plan's flat sizes, smallest first, to target, checked;
// false after printing why.
bool WriteIco(const Plan& plan, const Target& target, OutputSet* outputs) {
  std::vector<IcoEntry> entries;
  std::vector<std::string> images;
  for (const FlatRow& row : kFlatRows) {
    const FlatImage* flat = MadeFlat(plan, row.pixels);
    if (!row.ico || flat == nullptr) continue;
    images.push_back(row.pixels >= kIcoPngPixels
                         ? flat->png
                         : IcoBitmap(flat->image.pixels.data(), row.pixels));
    IcoEntry entry;
    entry.width = entry.height = static_cast<uint32_t>(row.pixels);
    entry.planes = 1;
    entry.bit_count = 32;
    entry.length = static_cast<uint32_t>(images.back().size());
    entries.push_back(entry);
  }
  if (entries.empty()) {
    FailWith(plan, "gives no size of a Windows icon");
    return false;
  }
  OutputFile* output = outputs->Open(target.path, false, target.path);
  if (output == nullptr ||
      !WriteAll(output, IcoDirectory(entries), target.path)) {
    return false;
  }
  for (const std::string& image : images) {
    if (!WriteAll(output, image, target.path)) return false;
  }
  return CheckIco(plan, fileno(output->stream()), target.path);
}

// Writes the theme's file of plan's flat size pixels, or its drawing, as
// path; false after printing why.
bool WriteThemeFile(const std::string& path, const std::string& bytes,
                    OutputSet* outputs) {
  if (!outputs->MakeFolder(DirectoryOf(path))) return false;
  OutputFile* output = outputs->Open(path, false, path);
  return output != nullptr && WriteAll(output, bytes, path);
}

// Whether the theme gets plan's drawing itself, which it can't where the
// drawing is compressed or draws from outside itself: a warning says so.
bool WantsDrawing(const Plan& plan, const Source& source) {
  if (!plan.drawing) return false;
  std::string why;
  if (IsGzip(Bytes(source.bytes), source.bytes.size())) {
    why = "it is compressed, which not every theme's reader reads";
  } else if (!plan.outside.empty()) {
    why = "it draws " + plan.outside + " from outside itself";
  }
  if (!why.empty()) {
    PrintWarning(plan.shown + ": not in the theme as a drawing, as " + why +
                 "; its sizes are there as PNG files");
    return false;
  }
  return true;
}

// Writes the theme's files for icon_name: a PNG file of each of its sizes
// plan gives, and a drawing's own bytes where it draws nothing from outside
// itself. False after printing why.
bool WriteTheme(const Plan& plan, const Source& source, const Target& target,
                const std::string& icon_name, OutputSet* outputs) {
  struct stat status;
  if (stat(target.path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    PrintError(EscapeName(target.path) +
               ": not a folder, so no icon theme can be written there");
    return false;
  }
  std::vector<std::string> written;
  for (const FlatRow& row : kFlatRows) {
    const FlatImage* flat = MadeFlat(plan, row.pixels);
    if (!row.theme || flat == nullptr) continue;
    // Checked as icnsunpack -t checks a PNG's header, before it is written.
    uint32_t width = 0, height = 0;
    if (!PngSize(Bytes(flat->png), flat->png.size(), &width, &height) ||
        width != static_cast<uint32_t>(row.pixels) || height != width) {
      FailWith(plan, "its " + SquareName(row.pixels) +
                         " PNG file would not be sound");
      return false;
    }
    std::string path =
        ThemeFile(target, SquareName(row.pixels), icon_name, ".png");
    if (!WriteThemeFile(path, flat->png, outputs)) return false;
    written.push_back(path);
  }
  if (written.empty()) {
    FailWith(plan, "gives no size of a Linux icon theme");
    return false;
  }
  std::string drawing = ThemeFile(target, "scalable", icon_name, ".svg");
  if (WantsDrawing(plan, source) && !plan.fitted.empty()) {
    if (!WriteThemeFile(drawing, plan.fitted, outputs)) return false;
    written.push_back(drawing);
  }
  for (const char* folder : kHicolorFolders) {
    for (const char* extension : {".png", ".svg"}) {
      std::string path = ThemeFile(target, folder, icon_name, extension);
      if (std::find(written.begin(), written.end(), path) == written.end()) {
        outputs->RemoveOnCommit(path);
      }
    }
  }
  return true;
}

// A place an output writes: where, links followed, and the file there, if
// there is one.
struct Place {
  std::string where;
  bool tree = false;  // A theme's folder, which holds all below it.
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
  std::vector<std::string> paths;
  if (target.kind == TargetKind::kTheme) paths.push_back(target.path);
  for (const TargetFile& file : FilesOf(target, icon_name)) {
    paths.push_back(file.path);
  }
  for (const std::string& path : paths) {
    Place place;
    place.where = WhereWritten(path);
    place.tree = places.empty() && target.kind == TargetKind::kTheme;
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

TargetKind KindOfOutput(const std::string& path) {
  return EndsInIco(path)                    ? TargetKind::kIco
         : LastComponent(path) == "hicolor" ? TargetKind::kTheme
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
    target.kind = EndsInIco(target.path)                    ? TargetKind::kIco
                  : LastComponent(target.path) == "hicolor" ? TargetKind::kTheme
                                                            : TargetKind::kIcns;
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
  bool theme = std::any_of(
      targets->begin(), targets->end(),
      [](const Target& target) { return target.kind == TargetKind::kTheme; });
  if (options.name != nullptr) {
    *icon_name = options.name;
  } else if (theme) {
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
                   (target.kind == TargetKind::kTheme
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

bool WriteTargets(const Plan& plan, const Source& source,
                  const std::vector<Target>& targets,
                  const std::string& icon_name) {
  OutputSet outputs;
  for (const Target& target : targets) {
    bool written = false;
    switch (target.kind) {
      case TargetKind::kIcns:
        written = WriteIcns(plan, target, &outputs);
        break;
      case TargetKind::kIco:
        written = WriteIco(plan, target, &outputs);
        break;
      case TargetKind::kTheme:
        written = WriteTheme(plan, source, target, icon_name, &outputs);
        break;
    }
    if (!written) return false;
  }
  return outputs.Commit();
}
