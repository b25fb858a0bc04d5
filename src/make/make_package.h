// icnsmake's .icon package, macOS 26's layered app icon: its one layer and
// its document, from the reading of the art that --shape makes, as the
// editor's own packages of such art hold them (doc/design.md says which).
#ifndef ICNSPACK_MAKE_PACKAGE_H_
#define ICNSPACK_MAKE_PACKAGE_H_

#include <string>

#include "make_plan.h"
#include "make_source.h"

// The side of the package's canvas, in points, which a layer's image of as
// many pixels fills at its scale of 1.
constexpr int kPackageCanvas = 1024;

// Makes plan's package layer, named name: a glyph's art made square, a
// tile's, full-bleed art's or a photo's the part that fills the canvas;
// the drawing itself, its root fitted to that, where it draws nothing from
// outside itself, else a PNG file of kPackageCanvas pixels (fewer where the
// master has fewer, with a warning). Asks plan's decoder, which must still
// be there. False after printing why.
bool MakePackageLayer(const Source& source, const std::string& name,
                      Plan* plan);

// The package's document for plan's art and layer, in the editor's
// layout.
std::string PackageDocument(const Plan& plan, const std::string& name);

#endif  // ICNSPACK_MAKE_PACKAGE_H_
