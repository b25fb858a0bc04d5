// icnsmake's .icon package: its layer made from the art, and its document
// written with the keys and values editor-made packages of such art hold.
#include "make_package.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "art_layout.h"
#include "icon_document.h"
#include "make_art.h"
#include "make_targets.h"
#include "messages.h"
#include "png_write.h"
#include "resample.h"
#include "shape.h"
#include "visibility.h"

namespace {

// Whether the layer is a glyph's, which sits on the package's fill.
bool IsGlyph(const Plan& plan) { return plan.layout.kind == ArtKind::kGlyph; }

// The square of the master, in its own units, that the layer shows: a
// glyph's visible box made square, which the layer's scale then makes its
// share of the canvas; any other art's part that fills the canvas, as
// --shape fills the body with it.
Placement LayerSquare(const Plan& plan) {
  const Placement& box = plan.layout.box;
  if (IsGlyph(plan) && box.width > 0 && box.height > 0) {
    double side = std::max(box.width, box.height);
    return {box.x - (side - box.width) / 2, box.y - (side - box.height) / 2,
            side, side};
  }
  const Placement canvas = {0, 0, kPackageCanvas, kPackageCanvas};
  Placement placed = PlaceArt(plan.layout, plan.width, plan.height, canvas,
                              plan.contain, plan.glyph_share);
  double units = plan.width / placed.width;
  return {-placed.x * units, -placed.y * units, kPackageCanvas * units,
          kPackageCanvas * units};
}

// The layer's scale where its image is pixels a side: the editor's, to
// two decimals.
double LayerScale(const Plan& plan, double pixels) {
  double share = IsGlyph(plan) ? plan.glyph_share : 1;
  return std::round(100 * share * kPackageCanvas / pixels) / 100;
}

// A colour of the sRGB plate as the document writes it.
IconJson Solid(const Colour& colour) {
  const double components[4] = {colour.red / 255.0, colour.green / 255.0,
                                colour.blue / 255.0, colour.alpha / 255.0};
  return {{"solid", IconColourText("srgb", components, 4)}};
}

}  // namespace

bool MakePackageLayer(const Source& source, const std::string& name,
                      Plan* plan) {
  const Placement square = LayerSquare(*plan);
  PackageLayer& layer = plan->layer;
  if (IsSelfContainedDrawing(source, *plan)) {
    layer.bytes = FittedRoot(source, square, kPackageCanvas, plan);
    if (!layer.bytes.empty()) {
      layer.file = name + ".svg";
      layer.scale = LayerScale(*plan, kPackageCanvas);
      return true;
    }
  }
  // Pixels: as many as the master has for the square, at most the canvas's.
  int pixels = kPackageCanvas;
  if (!plan->drawing) {
    pixels = std::min(kPackageCanvas,
                      std::max(1, static_cast<int>(std::lround(square.width))));
  }
  double scale = pixels / square.width;
  const Placement placed = {-square.x * scale, -square.y * scale,
                            plan->width * scale, plan->height * scale};
  RgbaImage image;
  std::string error;
  if (plan->drawing) {
    if (!Render(plan, pixels, placed, &image, &error)) {
      FailWith(*plan, std::string(DecoderFailure(*plan)) + ": " + error);
      return false;
    }
  } else {
    image = ResampleInto(plan->master, pixels, pixels, placed);
  }
  layer.bytes = EncodePng(image.pixels.data(), pixels, pixels);
  if (layer.bytes.empty()) {
    FailWith(*plan, "its .icon package's layer could not be written");
    return false;
  }
  layer.file = name + ".png";
  layer.scale = LayerScale(*plan, pixels);
  // A Mac draws the canvas in the body of its largest icon, 824 of 1024
  // pixels: art with fewer than that is drawn larger than it is.
  int shown = static_cast<int>(std::lround(
      kPackageCanvas * kBodyShare * (IsGlyph(*plan) ? plan->glyph_share : 1)));
  if (pixels < shown) {
    PrintWarning(plan->shown + ": its art has " + SquareName(pixels) +
                 " pixels for the .icon package, where the Dock shows it at "
                 "up to " +
                 std::to_string(shown) + ": give a 1024x1024 image or an SVG");
  }
  return true;
}

std::string PackageDocument(const Plan& plan, const std::string& name) {
  const PackageLayer& image = plan.layer;
  IconJson layer = {{"image-name", image.file}, {"name", name}};
  IconJson group;
  IconJson document;
  if (IsGlyph(plan)) {
    // As editor-made glyph icons hold it: glass, and the editor's own
    // shadow and translucency; a glyph of one colour white where the
    // system tints the icon, as editor-made ones of one colour are. The
    // system draws the lightness of art of more colours tinted, which
    // white all over would lose.
    layer["glass"] = true;
    const IconJson white = {{"solid", "extended-gray:1.00000,1.00000"}};
    IconJson looks = IconJson::array();
    group["shadow"] = {{"kind", "neutral"}, {"opacity", 0.5}};
    group["translucency"] = {{"enabled", true}, {"value", 0.5}};
    // The plate is the fill. The dark look's is the dark plate where all
    // of the art shows on it, or where art of one colour that would vanish
    // there is drawn in white; else the plate stays.
    const Colour& plate = plan.plate;
    bool dark_already = plate.red == kDarkBackground.red &&
                        plate.green == kDarkBackground.green &&
                        plate.blue == kDarkBackground.blue;
    bool inked = !plan.shows_on_dark && plan.one_colour;
    if (plate.alpha == 0) {
      document["fill"] = "automatic";
    } else if (!dark_already && (plan.shows_on_dark || inked)) {
      document["fill-specializations"] = IconJson::array(
          {{{"value", Solid(plate)}},
           {{"appearance", "dark"}, {"value", Solid(kDarkBackground)}}});
      if (inked) looks.push_back({{"appearance", "dark"}, {"value", white}});
    } else {
      document["fill"] = Solid(plate);
    }
    if (plan.one_colour) {
      looks.push_back({{"appearance", "tinted"}, {"value", white}});
    }
    if (!looks.empty()) layer["fill-specializations"] = looks;
  } else {
    // Art that fills the canvas, as editor-made full-bleed icons hold it:
    // no glass, no shadow, opaque.
    layer["glass"] = false;
    group["shadow"] = {{"kind", "none"}, {"opacity", 0.5}};
    group["specular"] = false;
    group["translucency"] = {{"enabled", false}, {"value", 0.5}};
  }
  if (image.scale != 1) {
    layer["position"] = {{"scale", image.scale},
                         {"translation-in-points", {0, 0}}};
  }
  group["layers"] = IconJson::array({layer});
  document["groups"] = IconJson::array({group});
  document["supported-platforms"] = {{"squares", {"macOS"}}};
  return IconDocumentText(document);
}
