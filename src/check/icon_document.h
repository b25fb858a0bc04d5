// The document of macOS 26's layered app icon, a NAME.icon folder's
// icon.json, as its editor writes it: the keys and values editor-made
// packages hold, in one table; reading one from a stranger, bounded; what
// in one no editor writes; a key's value in each look; its colours; and
// the editor's layout of its text.
#ifndef ICNSPACK_ICON_DOCUMENT_H_
#define ICNSPACK_ICON_DOCUMENT_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "icns_check.h"

// A document, or a part of one; its objects keep their keys sorted, as the
// editor writes them.
using IconJson = nlohmann::json;

// The largest document read, and how deep it may nest: editor-made ones
// hold a few KiB, six levels deep.
constexpr size_t kMaxIconDocumentBytes = 1 << 20;
constexpr int kMaxIconDocumentDepth = 32;

// The most groups, and layers in one group, that editor-made packages hold.
constexpr size_t kMaxIconGroups = 4;
constexpr size_t kMaxIconLayers = 12;

// Reads text as a document; false with why, with its line and column,
// where it is not JSON, is larger than kMaxIconDocumentBytes or nests
// deeper than kMaxIconDocumentDepth.
bool ReadIconDocument(const std::string& text, IconJson* document,
                      std::string* why);

// One thing found in a document: what, "WHERE: WHAT" ("groups[0].layers[1]:
// \"frob\", a key no editor writes"), and whether it is a problem or only
// advice.
struct IconFinding {
  Finding finding;
  std::string text;
};

// What in document no editor-made package holds: problems of a key, a
// value or a form of value, a specialization of a look or device, more
// groups or layers than the editor makes, a layer with no image; advice
// of a colour written otherwise than the editor writes it. None where it
// is sound.
std::vector<IconFinding> FindIconDocumentProblems(const IconJson& document);

// document's text in the editor's layout: two spaces a level, keys sorted
// with " : " after each, every array's element on a line of its own, whole
// numbers without a point and others as short as they read back, and no
// newline at the end.
std::string IconDocumentText(const IconJson& document);

// The key whose values for each look or device the list named key holds,
// "fill" for "fill-specializations"; key itself where it is no such list.
std::string SpecializedKey(const std::string& key);

// The three looks of an icon.
enum class IconLook { kLight, kDark, kTinted };
constexpr IconLook kIconLooks[] = {IconLook::kLight, IconLook::kDark,
                                   IconLook::kTinted};

// "light", "dark" or "tinted".
const char* IconLookName(IconLook look);

// The value of key on part (the document, a group or a layer) in look, as
// a Mac shows it: of key-specializations, the entry of look's appearance
// for a Mac's idioms, or else the one of no appearance; else part[key];
// null where there is none.
const IconJson* IconLookValue(const IconJson& part, const std::string& key,
                              IconLook look);

// A colour as the editor writes it, "SPACE:C,C,...", each component to
// five decimals; count is 4 for srgb, display-p3 and extended-srgb, 2 for
// gray and extended-gray.
std::string IconColourText(const char* space, const double* components,
                           int count);

// The straight sRGB colour, 0 to 1 each, that text names (display P3
// converted, extended values clamped); false where it is no colour the
// editor writes.
bool ReadIconColour(const std::string& text, double rgba[4]);

#endif  // ICNSPACK_ICON_DOCUMENT_H_
