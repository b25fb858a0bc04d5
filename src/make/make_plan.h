// icnsmake's plan of a file: which slot each size fills and from what,
// worked out from the source's images as its decoder decodes them. Not the
// making of what is missing (make_sizes) nor the writing (make).
#ifndef ICNSPACK_MAKE_PLAN_H_
#define ICNSPACK_MAKE_PLAN_H_

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "art_layout.h"
#include "decoder_client.h"
#include "icon_table.h"
#include "make_source.h"
#include "rgba_image.h"
#include "shape.h"

// One size of the icon as Windows and Linux draw it: the art alone,
// trimmed to its visible pixels and contained in the square.
struct FlatImage {
  int pixels = 0;
  bool png_wanted = false;  // Whether its PNG file is wanted too.
  RgbaImage image;          // Empty where the master is too small for it,
  std::string png;          // and its PNG file, where wanted.
};

// The one layer of the .icon package: its image in Assets/, and where it
// goes on the canvas.
struct PackageLayer {
  std::string file;   // "NAME.svg" or "NAME.png", "" until made,
  std::string bytes;  // and its bytes.
  double scale = 1;   // Its side on the canvas, in its own sides.
};

// One image of the .icns, and what fills it.
struct Slot {
  const IconTypeRow* row;
  std::string data;         // "" until made.
  std::string filled_by;    // The source file it comes from, if any,
  RgbaImage own;            // and that file's image, kept to be drawn again.
  bool full_bleed = false;  // Whether its image's corners are opaque.
};

// What the files are to hold, as it is worked out, and the decoder that
// reads the source for them.
struct Plan {
  std::string shown;                 // The source, for messages.
  bool shape = false;                // Drawn into Apple's grid,
  Colour plate;                      // on this plate,
  bool plate_given = false;          // which the user chose.
  ArtLayout layout;                  // The master's kind and visible box,
  bool contain = false;              // --fit contain,
  double glyph_share = kGlyphShare;  // and --inset, under the grid.
  std::vector<Slot> slots;           // What is made, in order.
  std::vector<std::pair<IconType, std::string>> extras;  // Raw elements.
  bool icns = true;             // Whether the .icns's slots are made,
  std::vector<FlatImage> flat;  // which flat sizes, smallest first,
  bool package = false;         // and whether a .icon package is, with
  PackageLayer layer;           // its layer, whether all of the art
  bool shows_on_dark = true;    // shows on the dark look's plate, and
  bool one_colour = false;      // whether it is all of one colour.
  std::string outside;   // What a drawing takes from outside itself, if any,
  std::string fitted;    // and the drawing as a theme holds it, if it may.
  RgbaImage master;      // What the missing sizes are resampled from, if any,
  bool drawing = false;  // or whether the decoder renders them,
  double width = 0;      // the size of either,
  double height = 0;
  long long shown_width = 0;   // and the size messages give, the source's
  long long shown_height = 0;  // own where its decoder reduced it.
  DecoderProgram program = DecoderProgram::kPng;
  std::unique_ptr<Decoder> decoder;
  std::mutex warned_mutex;
  std::set<std::string> warned;  // What the decoder warned of, said once.
};

// Why icnsmake stopped where its own memory ran out.
constexpr char kOutOfMemoryHere[] = "icnsmake ran out of memory";

// The slots icnsmake makes, the table of contents aside, in their order,
// each empty.
std::vector<Slot> MadeSlots();

// Prints "Error: SOURCE: problem".
void FailWith(const Plan& plan, const std::string& problem);

// What failed, where the decoder fails on the source itself: its image
// decoded, or its drawing rendered.
const char* DecoderFailure(const Plan& plan);

// Says the decoder's warning, once for each text.
void Warn(Plan* plan, const DecoderMessage& warning);

// A decoder's words, escaped, without trailing space.
std::string Trimmed(std::string why);

// Asks plan's decoder, saying each of its warnings once; the final answer,
// or false with why in *error.
bool Ask(Plan* plan, DecoderMessage request, DecoderMessage* answer,
         std::string* error);

// Takes the image the decoder answered with; false with why in *error
// where the answer isn't one.
bool ImageOf(DecoderMessage* answer, RgbaImage* image, std::string* error);

// Where plan's drawing goes, whole and contained, in a side x side canvas.
Placement Contained(const Plan& plan, int side);

// Renders plan's drawing into a side x side canvas, placed in box, into
// *image; false with why in *error.
bool Render(Plan* plan, int side, const Placement& box, RgbaImage* image,
            std::string* error);

// Puts the files of an iconset into plan: each image of a standard name
// into its slot, decoded whole, checked and, at 16 and 32 pixels, made
// ARGB; raw element files into their slot, where they must decode as its
// image, or after the rest; the largest image as the master. False after
// printing why.
bool PlanFiles(std::vector<SourceFile> files, Plan* plan);

// Takes the images of an ICNS file as icnsunpack -p picks them, each
// crossing from the decoder once as pixels, into their slots as an
// iconset's files go; lets go of source's bytes. False after printing why.
bool PlanIcns(Source* source, Plan* plan);

// Puts the one image or drawing of source into plan as the master, its PNG
// bytes into the slots of its size where they may go as they are. False
// after printing why.
bool PlanImage(const Source& source, Plan* plan);

#endif  // ICNSPACK_MAKE_PLAN_H_
