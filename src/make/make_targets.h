// icnsmake's outputs: the kind each -o names, what each may replace, the
// flat sizes each wants and the files each writes. Not their writing,
// which is make_writing's.
#ifndef ICNSPACK_MAKE_TARGETS_H_
#define ICNSPACK_MAKE_TARGETS_H_

#include <string>
#include <vector>

#include "make_options.h"
#include "make_plan.h"
#include "make_source.h"

// What an output is.
enum class TargetKind {
  kIcns,     // An .icns file, or standard output.
  kIco,      // A Windows .ico file: a name that ends in ".ico".
  kTheme,    // A Linux icon theme's tree: a folder named "hicolor".
  kPackage,  // macOS 26's layered icon: a folder whose name ends in ".icon".
};

// One output of a run.
struct Target {
  TargetKind kind = TargetKind::kIcns;
  std::string path;
  bool to_standard_output = false;
};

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
inline constexpr FlatRow kFlatRows[] = {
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
inline constexpr const char* kHicolorFolders[] = {
    "16x16",   "16x16@2",   "22x22",    "22x22@2",   "24x24",   "24x24@2",
    "32x32",   "32x32@2",   "36x36",    "36x36@2",   "48x48",   "48x48@2",
    "64x64",   "64x64@2",   "72x72",    "72x72@2",   "96x96",   "96x96@2",
    "128x128", "128x128@2", "192x192",  "192x192@2", "256x256", "256x256@2",
    "512x512", "512x512@2", "scalable", "symbolic",
};

// .ico entries of this size and more are PNG files, as Windows since Vista
// reads them; smaller ones are bitmaps, as every loader reads them.
inline constexpr int kIcoPngPixels = 256;

// "NxN" for pixels.
std::string SquareName(int pixels);

// The theme's file of icon_name at size ("16x16" or "scalable"), as PNG or
// SVG by extension.
std::string ThemeFile(const Target& target, const std::string& size,
                      const std::string& icon_name, const char* extension);

// The package's document, and the folder of its images, in target.
std::string PackageDocumentFile(const Target& target);
std::string PackageAssetsFolder(const Target& target);

// Whether an output of kind is a folder of files named after the icon: a
// theme or a package.
bool IsIconFolder(TargetKind kind);

// The kind of output path names: a name ending in ".ico" (in any case) an
// .ico file, one ending in ".icon" (in any case) a .icon package, a folder
// named "hicolor" a theme, anything else an .icns file.
TargetKind KindOfOutput(const std::string& path);

// Why name can't be an icon's name in a theme, or "": it must be a file
// name of letters, digits, ".", "_", "-" and "+", not starting with a dot.
std::string WhyNotIconName(const std::string& name);

// The outputs options ask for (the source's name with ".icns" in the
// working directory where none is given), and the icon's name in a theme
// and a package; false after printing why.
bool ChooseTargets(const MakeOptions& options, std::vector<Target>* targets,
                   std::string* icon_name);

// Whether every target may be written from source: none replaces the
// source itself, and none a file of another kind unless force; named says
// whether -o named them. False after printing why.
bool CheckTargets(const Source& source, const std::vector<Target>& targets,
                  const std::string& icon_name, bool named, bool force);

// Whether targets want the .icns's slots made.
bool WantsIcns(const std::vector<Target>& targets);

// The flat sizes targets want, smallest first, each with whether its PNG
// file is wanted.
std::vector<FlatImage> FlatSizesFor(const std::vector<Target>& targets);

#endif  // ICNSPACK_MAKE_TARGETS_H_
