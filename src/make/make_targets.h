// icnsmake's outputs: the kind each -o names, what each may replace, the
// flat sizes each wants, and their writing, every output checked before
// any is committed.
#ifndef ICNSPACK_MAKE_TARGETS_H_
#define ICNSPACK_MAKE_TARGETS_H_

#include <string>
#include <vector>

#include "make_options.h"
#include "make_plan.h"
#include "make_source.h"

// What an output is.
enum class TargetKind {
  kIcns,   // An .icns file, or standard output.
  kIco,    // A Windows .ico file: a name that ends in ".ico".
  kTheme,  // A Linux icon theme's tree: a folder named "hicolor".
};

// One output of a run.
struct Target {
  TargetKind kind = TargetKind::kIcns;
  std::string path;
  bool to_standard_output = false;
};

// The kind of output path names: a name ending in ".ico" (in any case) an
// .ico file, a folder named "hicolor" a theme, anything else an .icns file.
TargetKind KindOfOutput(const std::string& path);

// Why name can't be an icon's name in a theme, or "": it must be a file
// name of letters, digits, ".", "_", "-" and "+", not starting with a dot.
std::string WhyNotIconName(const std::string& name);

// The outputs options ask for (the source's name with ".icns" in the
// working directory where none is given), and the icon's name in a theme;
// false after printing why.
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

// Writes every target from plan and source, each checked as icnsunpack -t
// would check it, and only then commits them all: a failure leaves every
// target as it was. False after printing why.
bool WriteTargets(const Plan& plan, const Source& source,
                  const std::vector<Target>& targets,
                  const std::string& icon_name);

#endif  // ICNSPACK_MAKE_TARGETS_H_
