// icnsmake's command line: its options, its help and its usage line.
#include "make_options.h"

#include <cstdlib>
#include <string>

#include "arguments.h"
#include "make_targets.h"
#include "messages.h"
#include "paths.h"

namespace {

constexpr char kHelp[] =
    "Usage: icnsmake [-f] [-o OUT]... [--name NAME] [--shape [--background\n"
    "                COLOR] | --no-shape] SOURCE\n"
    "       icnsmake -h | --help | --version\n"
    "\n"
    "Makes a Finder-ready .icns file from one image (PNG, SVG, JPEG, WebP,\n"
    "TIFF, GIF, JPEG 2000), an .iconset folder or an older .icns file:\n"
    "every size up to the source's, resampled with Lanczos-3, 16 and 32\n"
    "pixels as ARGB.\n"
    "Writes Foo.icns for path/to/Foo.png into the current directory, or\n"
    "each OUT: a name ending in .ico gets a Windows icon, one ending in\n"
    ".icon macOS 26's layered icon package, a folder named hicolor a Linux\n"
    "icon theme's sizes of the icon, any other name an .icns file; -o -\n"
    "writes that to standard output. One run writes every OUT or none. An\n"
    "existing file is replaced only where it is of its kind, or with -f.\n"
    "\n"
    "  -f                  replace OUT whatever it holds\n"
    "  --name NAME         the icon's name in a theme and a package\n"
    "                      (default: SOURCE's, less its extension)\n"
    "  --shape             draw the art into Apple's macOS app icon grid: a\n"
    "                      rounded square of 824/1024, with a drop shadow\n"
    "  --background COLOR  the plate under the art with --shape: #RRGGBB,\n"
    "                      #RRGGBBAA or none (default white, or #1E1E1E\n"
    "                      where part of the art would vanish on white;\n"
    "                      none under art with its own tile)\n"
    "  --fit contain       with --shape, keep all of a photo on the plate\n"
    "                      rather than let it cover the body\n"
    "  --inset PERCENT     with --shape, the share of the body's side a\n"
    "                      glyph on transparency takes (default 70)\n"
    "  --no-shape          full-bleed art is meant: no warning of it\n";

constexpr char kUsageLine[] =
    "Usage: %s [-f] [-o OUT]... [--name NAME] [--shape [--background COLOR]"
    " | --no-shape] SOURCE | --help\n";

}  // namespace

const char* MakeHelp() { return kHelp; }

bool ParseMakeArguments(int argc, char** argv, MakeOptions* options) {
  options->program = ProgramName(argc, argv, options->program);
  CommandLine line(kUsageLine, options->program);
  if (!line.Read(
          argc, argv, "fho", "o",
          {"shape", "no-shape", "background=", "fit=", "inset=", "name="})) {
    return false;
  }
  const auto& given = line.arguments.long_options;
  options->shape = given.count("shape") != 0;
  options->no_shape = given.count("no-shape") != 0;
  if (options->shape && options->no_shape) {
    return line.Fail("Options --shape and --no-shape exclude each other.");
  }
  if (given.count("background") != 0) {
    const char* colour = given.at("background");
    options->background_given = true;
    if (!options->shape) return line.Fail("Option --background needs --shape.");
    if (!ParseColour(colour, &options->background)) {
      return line.Fail(
          "Option --background takes #RRGGBB, #RRGGBBAA or "
          "none, not " +
          EscapeName(colour) + ".");
    }
  }
  if (given.count("fit") != 0) {
    std::string fit = given.at("fit");
    if (!options->shape) return line.Fail("Option --fit needs --shape.");
    if (fit != "contain" && fit != "cover") {
      return line.Fail("Option --fit takes contain or cover, not " +
                       EscapeName(fit) + ".");
    }
    options->contain = fit == "contain";
  }
  if (given.count("inset") != 0) {
    const char* inset = given.at("inset");
    if (!options->shape) return line.Fail("Option --inset needs --shape.");
    char* end = nullptr;
    double percent = std::strtod(inset, &end);
    if (end == inset || *end != '\0' || !(percent >= 10 && percent <= 100)) {
      return line.Fail("Option --inset takes a percentage of 10 to 100, not " +
                       EscapeName(inset) + ".");
    }
    options->glyph_share = percent / 100;
  }
  if (line.Given('o')) {
    options->outputs = line.arguments.values['o'];
    for (const char* output : options->outputs) {
      if (output[0] == '\0') return line.Fail("Option -o needs a file.");
    }
  }
  if (given.count("name") != 0) {
    options->name = given.at("name");
    bool named = false;
    for (const char* output : options->outputs) {
      named = named || IsIconFolder(KindOfOutput(output));
    }
    if (!named) {
      return line.Fail("Option --name needs -o PATH/hicolor or -o NAME.icon.");
    }
    std::string why = WhyNotIconName(options->name);
    if (!why.empty()) {
      return line.Fail("Option --name takes an icon's name, not " +
                       EscapeName(options->name) + ": " + why + ".");
    }
  }
  options->force = line.Given('f');
  if (line.Help() || line.arguments.version) {
    options->mode = line.Help() ? MakeOptions::kHelp : MakeOptions::kVersion;
    return true;
  }
  if (!line.TakeOperand("source", &options->source)) return false;
  // Written there, the icon would replace a file of its own source.
  for (const char* output : options->outputs) {
    if (std::string(output) != "-" && LiesWithin(output, options->source)) {
      return line.Fail("Option -o names " + EscapeName(output) +
                       ", inside the source " + EscapeName(options->source) +
                       ".");
    }
  }
  options->mode = MakeOptions::kMake;
  return true;
}
