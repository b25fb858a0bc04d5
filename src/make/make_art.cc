// Reading the art for its kind, its plate and what would not show of it.
#include "make_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "art_layout.h"
#include "image_sniff.h"
#include "messages.h"
#include "resample.h"
#include "row_reducer.h"
#include "visibility.h"

namespace {

// The side of a drawing's sample, rendered to tell its kind and plate,
// and how many times larger it is rendered before it is box-reduced: its
// edges, where its visible box is found, are then the mean of many samples
// a pixel, on which two renderers' antialiasing agrees.
constexpr int kSampleSide = 256;
constexpr int kSampleDetail = 2;

// A share of the art that may vanish on its plate, or a desktop, unsaid:
// the fringe of antialiasing, a faint glint.
constexpr double kMayVanish = 0.02;

// A share as a whole percentage, "37%".
std::string Percent(double share) {
  return std::to_string(static_cast<int>(std::lround(100 * share))) + "%";
}

// art, or a copy no larger than the sample, which tells as much of what
// shows.
RgbaImage Reduced(const RgbaImage& art) {
  int side = std::max(art.width, art.height);
  if (side <= kSampleSide) return art;
  double scale = static_cast<double>(kSampleSide) / side;
  int width = std::max(1, static_cast<int>(std::lround(art.width * scale)));
  int height = std::max(1, static_cast<int>(std::lround(art.height * scale)));
  return ResampleInto(
      art, width, height,
      {0, 0, static_cast<double>(width), static_cast<double>(height)});
}

// Warns of art whose visible box is at least twice as wide as tall, or as
// tall as wide: no square icon shows it well.
void WarnOfProportions(const Plan& plan) {
  const Placement& box = plan.layout.box;
  if (box.width <= 0 || box.height <= 0) return;
  double wide = box.width / box.height;
  double aspect = std::max(wide, 1 / wide);
  if (aspect < 2) return;
  char ratio[32];
  std::snprintf(ratio, sizeof(ratio), "%.1f", aspect);
  PrintWarning(plan.shown + ": its art is " + ratio + " times as " +
               (wide > 1 ? "wide as tall" : "tall as wide") + ", too " +
               (wide > 1 ? "wide" : "tall") +
               " for a square icon: whole, it fills " + Percent(1 / aspect) +
               " of the square, and filling it, it " + "loses " +
               Percent(1 - 1 / aspect) +
               "; give a square mark of it instead (its emblem alone, say)");
}

// Warns where most of art would vanish on light, or dark, desktops, on
// which Windows and Linux draw app icons with no plate.
void WarnOfFlatVisibility(const RgbaImage& art, const Plan& plan) {
  double light = VanishingShare(art, {255, 255, 255, 255});
  double dark = VanishingShare(art, kDarkBackground);
  if (std::max(light, dark) < 0.5) return;
  bool on_light = light >= dark;
  PrintWarning(plan.shown + ": " + Percent(on_light ? light : dark) +
               " of its art hardly shows on " + (on_light ? "white" : "black") +
               ", so its .ico and theme sizes will vanish on " +
               (on_light ? "light" : "dark") + " backgrounds (" +
               (on_light ? "Explorer's and light panels'" : "dark panels'") +
               "); give art with an outline or a tile of its own");
}

// The plate under art with transparency, chosen so that no part of the
// art vanishes on it: white unless more than kMayVanish of the art would,
// then dark where less of it does there, with a warning; a plate the user
// chose is kept, with a warning where part of the art vanishes on it. Art
// with no transparency hides the plate, which is then moot.
void ChoosePlate(const RgbaImage& art, Plan* plan) {
  if (plan->plate.alpha == 0 || art.width == 0) return;
  bool see_through = false;
  for (size_t at = 3; at < art.pixels.size() && !see_through; at += 4) {
    see_through = art.pixels[at] < 255;
  }
  if (!see_through) return;
  double lost = VanishingShare(art, plan->plate);
  if (lost <= kMayVanish) return;
  if (plan->plate_given) {
    PrintWarning(plan->shown + ": " + Percent(lost) +
                 " of its art hardly shows on the plate given");
    return;
  }
  double dark = VanishingShare(art, kDarkBackground);
  if (dark >= lost) {
    PrintWarning(plan->shown + ": " + Percent(lost) +
                 " of its art hardly shows on a white plate, and " +
                 Percent(dark) +
                 " on a dark one; --background chooses "
                 "another");
    return;
  }
  plan->plate = kDarkBackground;
  PrintWarning(plan->shown + ": " + Percent(lost) +
               " of its art would vanish on a white plate, so the plate is "
               "#1E1E1E" +
               (dark > kMayVanish
                    ? "; " + Percent(dark) + " of it hardly shows even there"
                    : "") +
               "; --background chooses another");
}

// The box of plan's visible pixels, in its master's units: all of it where
// nothing shows.
Placement VisibleBox(const Plan& plan) {
  const Placement& box = plan.layout.box;
  if (box.width > 0 && box.height > 0) return box;
  return {0, 0, plan.width, plan.height};
}

}  // namespace

std::string FittedRoot(const Source& source, const Placement& square,
                       int pixels, Plan* plan) {
  DecoderMessage request, answer;
  request.kind = MessageKind::kFitRoot;
  request.box[0] = square.x;
  request.box[1] = square.y;
  request.box[2] = square.width;
  request.box[3] = square.height;
  request.width = request.height = pixels;
  std::string error;
  if (!(square.width > 0) || !Ask(plan, request, &answer, &error) ||
      answer.kind != MessageKind::kRoot) {
    return "";
  }
  // Checked as a stranger's: one start tag, of the element that begins
  // where it says the drawing's root begins.
  const std::string& drawing = source.bytes;
  const std::string& tag = answer.bytes;
  double start = answer.tag_start(), end = answer.tag_end();
  if (!(start >= 0 && start < end &&
        end <= static_cast<double>(drawing.size()) &&
        start == std::floor(start) && end == std::floor(end)) ||
      tag.size() < 6 || tag.front() != '<' || tag.back() != '>' ||
      std::count(tag.begin(), tag.end(), '<') != 1) {
    return "";
  }
  size_t from = static_cast<size_t>(start), to = static_cast<size_t>(end);
  size_t name = tag.find_first_of(" \t\r\n/>");
  if (drawing[from] != '<' || drawing[to - 1] != '>' ||
      drawing.compare(from, name, tag, 0, name) != 0) {
    return "";
  }
  return drawing.substr(0, from) + tag + drawing.substr(to);
}

bool IsSelfContainedDrawing(const Source& source, const Plan& plan) {
  return plan.drawing && plan.outside.empty() &&
         !IsGzip(Bytes(source.bytes), source.bytes.size());
}

void FitDrawing(const Source& source, Plan* plan) {
  if (!IsSelfContainedDrawing(source, *plan)) return;
  const Placement& art = plan->layout.box;
  double side = std::max(art.width, art.height);
  const Placement square = {art.x - (side - art.width) / 2,
                            art.y - (side - art.height) / 2, side, side};
  plan->fitted = FittedRoot(source, square, 0, plan);
  if (plan->fitted.empty()) {
    PrintWarning(plan->shown +
                 ": not in the theme as a drawing, as its root element "
                 "can't be fitted to its art; its sizes are there as PNG "
                 "files");
  }
}

void LayOut(Plan* plan) {
  RgbaImage sample;
  std::string error;  // A failed render is said by its sizes' own renders.
  const Placement fitted = Contained(*plan, kSampleSide);
  if (plan->drawing) {
    const Placement detailed = Contained(*plan, kSampleSide * kSampleDetail);
    if (Render(plan, kSampleSide * kSampleDetail, detailed, &sample, &error)) {
      sample = BoxReduced(sample, kSampleDetail);
    }
  }
  const RgbaImage& art = plan->drawing ? sample : plan->master;
  if (art.width == 0) return;
  plan->layout = LayOutArt(art);
  if (plan->drawing) {
    // From the sample's pixels to the drawing's own units.
    double scale = fitted.width / plan->width;
    Placement& box = plan->layout.box;
    box = {(box.x - fitted.x) / scale, (box.y - fitted.y) / scale,
           box.width / scale, box.height / scale};
  }
  WarnOfProportions(*plan);
  const RgbaImage small = Reduced(art);
  if (!plan->flat.empty()) WarnOfFlatVisibility(small, *plan);
  if (plan->package) {
    plan->shows_on_dark = VanishingShare(small, kDarkBackground) <= kMayVanish;
    plan->one_colour = IsOneColour(small);
  }
  // A package's fill is the grid's plate.
  if (!plan->shape && !plan->package) return;
  // Art with its own tile has no plate: its outline is the only one.
  if (plan->layout.kind == ArtKind::kTile && !plan->plate_given) {
    plan->plate = {0, 0, 0, 0};
  }
  ChoosePlate(small, plan);
}

std::string WhyBlank(const RgbaImage& art, const Plan& plan) {
  if (art.width == 0) return "";
  bool on_plate = plan.shape && plan.plate.alpha == 255;
  const unsigned char plate[3] = {plan.plate.red, plan.plate.green,
                                  plan.plate.blue};
  bool seen = false;
  for (size_t at = 0; at < art.pixels.size() && !seen; at += 4) {
    const unsigned char* pixel = &art.pixels[at];
    if (pixel[3] == 0) continue;
    seen = !on_plate;
    for (int c = 0; c < 3 && !seen; ++c) {
      // Blended over the plate, as it will show.
      int shown = (pixel[c] * pixel[3] + plate[c] * (255 - pixel[3])) / 255;
      seen = std::abs(shown - plate[c]) > 2;
    }
  }
  if (seen) return "";
  return on_plate ? "nothing in its art differs from the plate, so the icon "
                    "would be blank; give another --background"
                  : "its art is transparent all over, so the icon would "
                    "show nothing";
}

Placement PlaceMaster(const Plan& plan, int pixels) {
  if (plan.shape) {
    return PlaceArt(plan.layout, plan.width, plan.height, BodyOf(pixels),
                    plan.contain, plan.glyph_share);
  }
  double side = std::max(plan.width, plan.height);
  double scale = pixels / side;
  double x = std::floor((side - plan.width) / 2);
  double y = std::floor((side - plan.height) / 2);
  return {x * scale, y * scale, plan.width * scale, plan.height * scale};
}

Placement FlatPlacement(const Plan& plan, int pixels) {
  Placement box = VisibleBox(plan);
  double scale = pixels / std::max(box.width, box.height);
  double x = std::round((pixels - box.width * scale) / 2);
  double y = std::round((pixels - box.height * scale) / 2);
  return {x - box.x * scale, y - box.y * scale, plan.width * scale,
          plan.height * scale};
}

bool SamePlacement(const Placement& a, const Placement& b) {
  auto near = [](double p, double q) { return std::fabs(p - q) < 1e-6; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) &&
         near(a.height, b.height);
}
