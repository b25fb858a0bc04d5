// icnsmake's outputs written: an .icns file, a Windows .ico file and a
// Linux icon theme's files, each beside its target and checked, then all
// committed together.
#include "make_writing.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "icns_check.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "ico_format.h"
#include "icon_document.h"
#include "image_sniff.h"
#include "make_package.h"
#include "messages.h"
#include "output_set.h"
#include "paths.h"

namespace {

constexpr char kStandardOutput[] = "standard output";

// The flat size of pixels that plan made, or null where it made none.
const FlatImage* MadeFlat(const Plan& plan, int pixels) {
  for (const FlatImage& flat : plan.flat) {
    if (flat.pixels == pixels && flat.image.width > 0) return &flat;
  }
  return nullptr;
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
    if (!plan.slots[slot].data.empty()) {
      parts.push_back({plan.slots[slot].row->type, &plan.slots[slot].data});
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
  if (output == nullptr || !output->Write(IcoDirectory(entries))) {
    return false;
  }
  for (const std::string& image : images) {
    if (!output->Write(image)) return false;
  }
  return CheckIco(plan, fileno(output->stream()), target.path);
}

// Writes the theme's file of plan's flat size pixels, or its drawing, as
// path; false after printing why.
bool WriteThemeFile(const std::string& path, const std::string& bytes,
                    OutputSet* outputs) {
  if (!outputs->MakeFolder(DirectoryOf(path))) return false;
  OutputFile* output = outputs->Open(path, false, path);
  return output != nullptr && output->Write(bytes);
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

// Writes the .icon package of icon_name: its layer's image in Assets/ and
// its document, which is first checked as icnsunpack -t checks one; an
// image of the icon's name of the other kind there, an older run's, is
// removed. False after printing why.
bool WritePackage(const Plan& plan, const Target& target,
                  const std::string& icon_name, OutputSet* outputs) {
  struct stat status;
  if (stat(target.path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    PrintError(EscapeName(target.path) +
               ": not a folder, so no .icon package can be written there");
    return false;
  }
  const std::string document = PackageDocument(plan, icon_name);
  IconJson read;
  std::string why;
  if (plan.layer.file.empty() || !ReadIconDocument(document, &read, &why) ||
      !FindIconDocumentProblems(read).empty()) {
    FailWith(plan, "its .icon package's document would not be sound");
    return false;
  }
  const std::string assets = PackageAssetsFolder(target);
  const std::string image = assets + "/" + plan.layer.file;
  if (!outputs->MakeFolder(assets)) return false;
  OutputFile* output = outputs->Open(image, false, image);
  if (output == nullptr || !output->Write(plan.layer.bytes)) {
    return false;
  }
  const std::string json = PackageDocumentFile(target);
  output = outputs->Open(json, false, json);
  if (output == nullptr || !output->Write(document)) return false;
  for (const char* extension : {".png", ".svg"}) {
    std::string other = assets + "/" + icon_name + extension;
    if (other != image) outputs->RemoveOnCommit(other);
  }
  return true;
}

}  // namespace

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
      case TargetKind::kPackage:
        written = WritePackage(plan, target, icon_name, &outputs);
        break;
    }
    if (!written) return false;
  }
  return outputs.Commit();
}
