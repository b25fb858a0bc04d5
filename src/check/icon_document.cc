// The .icon package's document: the table of what editor-made packages
// hold, and reading, checking, resolving and writing by it.
#include "icon_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colour.h"

namespace {

// Where in a document a key is found.
enum class Part { kDocument, kGroup, kLayer };

// The forms of value a key takes.
enum class Form {
  kGroups,       // An array of groups.
  kLayers,       // An array of layers.
  kFill,         // "automatic" and the like, or {"solid": COLOUR}...
  kPlatforms,    // {"circles": [...], "squares": "shared" or [...]}.
  kColourSpace,  // "display-p3".
  kFeatures,     // ["refractivity"].
  kText,         // A name.
  kBool,
  kShare,  // A number from 0 to 1.
  kBlendMode,
  kBlurMaterial,  // null, or a share.
  kLighting,      // "individual" or "combined".
  kShadow,        // {"kind": ..., "opacity": SHARE}.
  kTranslucency,  // {"enabled": BOOL, "value": SHARE}.
  kPosition,      // {"scale": N, "translation-in-points": [X, Y]}.
  kRefractivity,  // {"depth": SHARE, "enabled": BOOL, "strength": SHARE}.
};

// One key that editor-made packages hold: where, its form, whether they
// give it a value for each look or device (as "KEY-specializations"), and
// a package it was seen in, as doc/design.md cites them.
struct KeyRow {
  // With key, this picks the row: CheckPart matches both, so one key can stand in several parts
  // under different rules.
  Part part;
  // The plain key, without the "-specializations" ending; CheckPart strips that ending before it
  // compares.
  const char* key;
  // Holds for the plain value and for the "value" of each entry in a specializations list alike.
  Form form;
  // Where false, CheckPart finds no row for "KEY-specializations" and reports it as an unknown
  // key.
  bool specialized;
  const char* seen;
};

// The rules differ by part, so a row can't be shared between parts: position and hidden may be
// specialized on a layer but not on a group, and fill is a key of the document and of layers but
// not of groups.
constexpr KeyRow kKeys[] = {
    {Part::kDocument, "fill", Form::kFill, true, "Dimillian/IceCubesApp"},
    {Part::kDocument, "groups", Form::kGroups, false, "every package"},
    {Part::kDocument, "supported-platforms", Form::kPlatforms, false,
     "every package"},
    {Part::kDocument, "color-space-for-untagged-svg-colors", Form::kColourSpace,
     false, "00Comandos/BookPlayer"},
    {Part::kDocument, "features", Form::kFeatures, false, "Aayush9029/SeedSim"},
    {Part::kGroup, "layers", Form::kLayers, false, "every package"},
    {Part::kGroup, "name", Form::kText, false, "00Comandos/BookPlayer"},
    {Part::kGroup, "hidden", Form::kBool, false, "3llomi/NextPaste"},
    {Part::kGroup, "blend-mode", Form::kBlendMode, true,
     "Dimillian/IceCubesApp"},
    {Part::kGroup, "blur-material", Form::kBlurMaterial, true,
     "Dimillian/IceCubesApp"},
    {Part::kGroup, "lighting", Form::kLighting, false, "Avi0n/PocketMesh"},
    {Part::kGroup, "shadow", Form::kShadow, false, "every package"},
    {Part::kGroup, "specular", Form::kBool, true, "Dimillian/IceCubesApp"},
    {Part::kGroup, "translucency", Form::kTranslucency, true,
     "Dimillian/IceCubesApp"},
    {Part::kGroup, "position", Form::kPosition, false, "Dimillian/IceCubesApp"},
    {Part::kGroup, "refractivity", Form::kRefractivity, false,
     "Aayush9029/SeedSim"},
    {Part::kLayer, "image-name", Form::kText, false, "every package"},
    {Part::kLayer, "name", Form::kText, false, "every package"},
    {Part::kLayer, "glass", Form::kBool, true, "Afcoo/shortcut-dictionary"},
    {Part::kLayer, "hidden", Form::kBool, true, "Dimillian/IceCubesApp"},
    {Part::kLayer, "fill", Form::kFill, true, "Dimillian/IceCubesApp"},
    {Part::kLayer, "blend-mode", Form::kBlendMode, true,
     "Dimillian/IceCubesApp"},
    {Part::kLayer, "opacity", Form::kShare, true,
     "Joseph-Cursio/SwiftLintRuleStudio"},
    {Part::kLayer, "position", Form::kPosition, true, "Axoneur/Trackpad-Hub"},
};

// SpecializedKey strips this ending and IconLookValue appends it, so checking and resolving agree
// on the spelling.
const char* const kSpecialized = "-specializations";

// The words a string value may be, for each form that takes words.
const char* const kFillWords[] = {"automatic", "system-light", "system-dark",
                                  "none"};
// The blend modes of Core Animation's compositing filters, which the
// editor offers; packages show normal, screen, darken and lighten.
const char* const kBlendModes[] = {
    "normal",     "multiply",    "screen",      "overlay",    "darken",
    "lighten",    "color-dodge", "color-burn",  "soft-light", "hard-light",
    "difference", "exclusion",   "hue",         "saturation", "color",
    "luminosity", "plus-darker", "plus-lighter"};
const char* const kLightings[] = {"individual", "combined"};
const char* const kShadowKinds[] = {"neutral", "layer-color", "none"};
// IconLookValue compares an entry's appearance with the words IconLookName returns, so the two
// must stay in step: a word found only here would pass the check but match no look.
const char* const kAppearances[] = {"light", "dark", "tinted"};
// The devices a value may be given for: square icons, and the platforms
// supported-platforms names.
const char* const kIdioms[] = {"square", "macOS", "watchOS"};
const char* const kCirclePlatforms[] = {"watchOS"};
const char* const kSquarePlatforms[] = {"macOS"};
const char* const kColourSpaces[] = {"display-p3"};
const char* const kFeatureNames[] = {"refractivity"};

// Adds text to findings as a problem.
void Problem(std::vector<IconFinding>* findings, std::string text) {
  findings->push_back({Finding::kProblem, std::move(text)});
}

// A key or value as messages quote it: JSON, escaped to ASCII, so that
// nothing in it can forge a line or reach the terminal as a control.
std::string Quoted(const IconJson& value) {
  // The indent of -1 keeps the text on one line, and true escapes everything outside ASCII. The
  // replace handler puts a substitute for invalid UTF-8, where the default handler would throw
  // while a message is being built.
  return value.dump(-1, ' ', true, IconJson::error_handler_t::replace);
}

template <size_t n>
bool OneOf(const std::string& word, const char* const (&words)[n]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](const char* w) { return word == w; });
}

template <size_t n>
bool IsWord(const IconJson& value, const char* const (&words)[n]) {
  // The type test must come first, since get<std::string>() throws for a value that isn't a
  // string.
  return value.is_string() && OneOf(value.get<std::string>(), words);
}

bool IsShare(const IconJson& value) {
  // Both ends are included, and integers count as numbers, so 0, 1 and 0.35 pass while -0.1, 1.01
  // and "0.5" don't.
  return value.is_number() && value.get<double>() >= 0 &&
         value.get<double>() <= 1;
}

// The colour spaces, and their components.
struct SpaceRow {
  const char* name;
  // How many components follow the colon, the last of them alpha. ParseIconColour writes this many
  // doubles, and its callers give it arrays of four, so a space with more components needs larger
  // arrays there.
  int count;
  // Set where one level stands for red, green and blue; ReadIconColour then spreads it over the
  // three.
  bool gray;
};
constexpr SpaceRow kSpaces[] = {
    {"srgb", 4, false}, {"display-p3", 4, false},   {"extended-srgb", 4, false},
    {"gray", 2, true},  {"extended-gray", 2, true},
};

// text's space and components; false where it is none of kSpaces's.
bool ParseIconColour(const std::string& text, const SpaceRow** space,
                     double* components, bool* five_decimals) {
  // The name is what precedes the first colon: "gray:0.50000,1.00000" gives "gray", whose row asks
  // for two components, and the loop below starts at "0.50000".
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  std::string name = text.substr(0, colon);
  auto row = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                          [&](const SpaceRow& r) { return name == r.name; });
  if (row == std::end(kSpaces)) return false;
  *space = row;
  *five_decimals = true;
  const char* at = text.c_str() + colon + 1;
  for (int i = 0; i < row->count; ++i) {
    // Every component but the first needs a comma directly before it. At the end of the text this
    // reads the terminating zero, which is no comma, so too few components fail here.
    if (i > 0 && *at++ != ',') return false;
    const char* start = at;
    char* end;
    components[i] = std::strtod(at, &end);
    // strtod skips leading blanks and also reads words such as "inf" and "nan"; the tests on the
    // first character and on finiteness refuse "srgb: 0.5" and those words. Where it reads
    // nothing, end stays at the start, as for an empty component between two commas.
    if (end == at || !std::isfinite(components[i]) || *start == ' ') {
      return false;
    }
    // The search runs on through the rest of the text, so for "1,0.50000" it finds the second
    // component's point; point < end tells that the point belongs to this number. Five decimals
    // make six characters from the point to the end: "0.50000" passes, "0.5" gives two and
    // doesn't. One loose component clears the flag for the whole colour.
    const char* point = std::strchr(start, '.');
    *five_decimals =
        *five_decimals && point != nullptr && point < end && end - point == 6;
    at = end;
  }
  // Anything after the last component fails, such as a third number for gray.
  return *at == '\0';
}

// Whether value is a colour, as the editor writes it where exact is set.
bool IsColour(const IconJson& value, bool exact) {
  const SpaceRow* space;
  double components[4];
  bool five;
  // space, components and five are set only once ParseIconColour succeeds, so five must be read
  // after it. Without exact, "srgb:1,0,0,1" is a colour; with it, each component needs its five
  // decimals.
  return value.is_string() &&
         ParseIconColour(value.get<std::string>(), &space, components, &five) &&
         (five || !exact);
}

// Whether object has exactly the keys of names.
bool HasKeys(const IconJson& object, std::vector<const char*> names) {
  // Equal size plus every name present leaves no room for an extra key, provided the names are
  // distinct. Callers rely on this test coming first in their conditions: indexing a const object
  // by a key it lacks is undefined.
  if (!object.is_object() || object.size() != names.size()) return false;
  return std::all_of(names.begin(), names.end(),
                     [&](const char* name) { return object.contains(name); });
}

bool IsPoint(const IconJson& point) {
  return HasKeys(point, {"x", "y"}) && point["x"].is_number() &&
         point["y"].is_number();
}

bool IsFill(const IconJson& fill) {
  // A fill is one of the words, or an object with a single kind of paint. Colours are tested
  // without exact throughout, because loose decimals are only advice, which FindLooseColours
  // gives, and must not make the whole fill a problem.
  if (fill.is_string()) return IsWord(fill, kFillWords);
  if (!fill.is_object()) return false;
  if (HasKeys(fill, {"solid"})) return IsColour(fill["solid"], false);
  if (HasKeys(fill, {"automatic-gradient"})) {
    return IsColour(fill["automatic-gradient"], false);
  }
  // A gradient takes exactly two colours and, optionally, an orientation.
  if (!fill.contains("linear-gradient")) return false;
  const IconJson& colours = fill["linear-gradient"];
  bool oriented = fill.contains("orientation");
  // The size leaves room for the gradient and, where there is one, the orientation; with any other
  // key beside them the fill is refused. Testing for an array of two before indexing keeps
  // colours[0] and colours[1] in range.
  if (fill.size() != (oriented ? 2u : 1u) || !colours.is_array() ||
      colours.size() != 2 || !IsColour(colours[0], false) ||
      !IsColour(colours[1], false)) {
    return false;
  }
  const IconJson* orientation = oriented ? &fill["orientation"] : nullptr;
  return !oriented ||
         (HasKeys(*orientation, {"start", "stop"}) &&
          IsPoint((*orientation)["start"]) && IsPoint((*orientation)["stop"]));
}

template <size_t n>
bool IsWordList(const IconJson& list, const char* const (&words)[n]) {
  // An empty array passes, since all_of holds for no items.
  return list.is_array() &&
         std::all_of(list.begin(), list.end(),
                     [&](const IconJson& w) { return IsWord(w, words); });
}

bool IsPlatforms(const IconJson& platforms) {
  // At least one of the two shapes must be given, but either may be left out.
  if (!platforms.is_object() || platforms.empty()) return false;
  for (auto entry = platforms.begin(); entry != platforms.end(); ++entry) {
    const IconJson& value = entry.value();
    // Only "squares" may be the word "shared"; "circles" needs a list. Any other key makes the
    // whole value unsound.
    bool sound = entry.key() == "circles" ? IsWordList(value, kCirclePlatforms)
                 : entry.key() == "squares"
                     ? value == "shared" || IsWordList(value, kSquarePlatforms)
                     : false;
    if (!sound) return false;
  }
  return true;
}

// Whether value is of form; groups and layers are looked into apart.
bool HasForm(const IconJson& value, Form form) {
  switch (form) {
    case Form::kGroups:
    case Form::kLayers:
      // Only the outer shape is tested here; CheckValue goes on to hand each item to CheckPart.
      return value.is_array();
    case Form::kFill:
      return IsFill(value);
    case Form::kPlatforms:
      return IsPlatforms(value);
    case Form::kColourSpace:
      return IsWord(value, kColourSpaces);
    case Form::kFeatures:
      return IsWordList(value, kFeatureNames);
    case Form::kText:
      // An empty name is refused, for an image as for a label.
      return value.is_string() && !value.get<std::string>().empty();
    case Form::kBool:
      return value.is_boolean();
    case Form::kShare:
      return IsShare(value);
    case Form::kBlendMode:
      return IsWord(value, kBlendModes);
    case Form::kBlurMaterial:
      // Null is a value in its own right here, distinct from the key being absent.
      return value.is_null() || IsShare(value);
    case Form::kLighting:
      return IsWord(value, kLightings);
    case Form::kShadow:
      return HasKeys(value, {"kind", "opacity"}) &&
             IsWord(value["kind"], kShadowKinds) && IsShare(value["opacity"]);
    case Form::kTranslucency:
      return HasKeys(value, {"enabled", "value"}) &&
             value["enabled"].is_boolean() && IsShare(value["value"]);
    case Form::kPosition: {
      if (!HasKeys(value, {"scale", "translation-in-points"})) return false;
      const IconJson& moved = value["translation-in-points"];
      // A scale of zero or less is refused, while the translation may be any two numbers, negative
      // ones included.
      return value["scale"].is_number() && value["scale"].get<double>() > 0 &&
             moved.is_array() && moved.size() == 2 && moved[0].is_number() &&
             moved[1].is_number();
    }
    case Form::kRefractivity:
      return HasKeys(value, {"depth", "enabled", "strength"}) &&
             IsShare(value["depth"]) && value["enabled"].is_boolean() &&
             IsShare(value["strength"]);
  }
  // The switch has no default, so a compiler that warns of unhandled enumerators can point out a
  // Form added without a case. A value outside the enumerators ends up here.
  return false;
}

// Every colour in value that is not written to five decimals.
void FindLooseColours(const IconJson& value, const std::string& where,
                      std::vector<IconFinding>* problems) {
  // Picks the strings that parse as a colour but fail the exact test: "srgb:1,0,0,1" is advised
  // on, while "srgb:1.00000,0.00000,0.00000,1.00000" and plain words are passed over.
  if (value.is_string() && IsColour(value, false) && !IsColour(value, true)) {
    problems->push_back(
        {Finding::kAdvice, where + ": " + Quoted(value) +
                               ", a colour not to five decimals, as the editor "
                               "writes every component"});
  } else if (value.is_structured()) {
    for (const IconJson& item : value) FindLooseColours(item, where, problems);
  }
}

// Declared ahead because the two call each other: CheckPart hands each key's value to CheckValue,
// which hands each group or layer back to CheckPart, one level further down.
void CheckPart(const IconJson& part, Part kind, const std::string& where,
               std::vector<IconFinding>* problems);

// Checks value, of row's form, at where.
void CheckValue(const IconJson& value, const KeyRow& row,
                const std::string& where, std::vector<IconFinding>* problems) {
  if (!HasForm(value, row.form)) {
    Problem(problems,
            where + ": " + Quoted(value) + ", a value no editor writes there");
    // A value of the wrong form is reported once as a whole; nothing inside it is looked into, as
    // the code below counts on an array for groups and layers.
    return;
  }
  FindLooseColours(value, where, problems);
  if (row.form != Form::kGroups && row.form != Form::kLayers) return;
  bool groups = row.form == Form::kGroups;
  size_t most = groups ? kMaxIconGroups : kMaxIconLayers;
  // Too many is one problem for the whole list. The items are still checked afterwards, those past
  // the limit too.
  if (value.size() > most) {
    Problem(problems, where + ": " + std::to_string(value.size()) +
                          (groups ? " groups" : " layers") +
                          ", more than the editor makes (" +
                          std::to_string(most) + ")");
  }
  for (size_t i = 0; i < value.size(); ++i) {
    // The index becomes part of the place, so a finding deep in the document reads like
    // "groups[0].layers[2].opacity".
    CheckPart(value[i], groups ? Part::kGroup : Part::kLayer,
              where + "[" + std::to_string(i) + "]", problems);
  }
}

// Checks the entries of a KEY-specializations list at where.
void CheckSpecializations(const IconJson& list, const KeyRow& row,
                          const std::string& where,
                          std::vector<IconFinding>* problems) {
  // An empty list is a problem as well, as it gives no value for any look or device.
  if (!list.is_array() || list.empty()) {
    Problem(problems, where + ": not a list of values for looks or devices");
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const IconJson& entry = list[i];
    std::string at = where + "[" + std::to_string(i) + "]";
    if (!entry.is_object() || !entry.contains("value")) {
      Problem(problems, at + ": no value");
      // Skips to the next entry, because CheckValue below needs entry["value"] to exist.
      continue;
    }
    for (auto item = entry.begin(); item != entry.end(); ++item) {
      const std::string& key = item.key();
      // An entry needs neither appearance nor idiom: with "value" alone it passes, and
      // IconLookValue takes it as the fallback for every look.
      bool sound =
          key == "value" ||
          (key == "appearance" && IsWord(item.value(), kAppearances)) ||
          (key == "idiom" && IsWord(item.value(), kIdioms));
      if (!sound) {
        Problem(problems, at + ": " + Quoted(key) + " : " +
                              Quoted(item.value()) +
                              ", a look or device no editor writes");
      }
    }
    // Runs even where the look or device was refused, so both faults of an entry are reported. The
    // value must have the same form as the plain key's would.
    CheckValue(entry["value"], row, at + ".value", problems);
  }
}

void CheckPart(const IconJson& part, Part kind, const std::string& where,
               std::vector<IconFinding>* problems) {
  if (!part.is_object()) {
    Problem(problems, where + ": not an object");
    return;
  }
  // The document itself has an empty place, so its keys appear bare, as "fill", and those below it
  // with a dot, as "groups[0].name".
  std::string prefix = where.empty() ? "" : where + ".";
  for (auto item = part.begin(); item != part.end(); ++item) {
    const std::string& key = item.key();
    std::string base = SpecializedKey(key);
    // True where SpecializedKey took an ending off. The plain key and its specialized list are
    // looked up in the same row, and only a row marked specialized matches the list.
    bool varied = base != key;
    auto row =
        std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyRow& r) {
          return r.part == kind && base == r.key && (!varied || r.specialized);
        });
    if (row == std::end(kKeys)) {
      Problem(problems, (where.empty() ? std::string("icon.json") : where) +
                            ": " + Quoted(key) + ", a key no editor writes");
    } else if (varied) {
      CheckSpecializations(item.value(), *row, prefix + key, problems);
    } else {
      CheckValue(item.value(), *row, prefix + key, problems);
    }
  }
  // A specialized image-name is already reported above as an unknown key, as its row isn't marked
  // specialized; accepting it here keeps that layer from also being called one without an image.
  if (kind == Part::kLayer && !part.contains("image-name") &&
      !part.contains(std::string("image-name") + kSpecialized)) {
    Problem(problems, where + ": no image");
  }
  if (kind == Part::kGroup && !part.contains("layers")) {
    Problem(problems, where + ": no layers");
  }
  // Names the file outright, since where is empty for the document.
  if (kind == Part::kDocument && !part.contains("groups")) {
    Problem(problems, "icon.json: no groups");
  }
}

// Writes value into text in the editor's layout, its first line at the
// current place and the rest indent spaces in.
void WriteValue(const IconJson& value, int indent, std::string* text) {
  // Works by recursion, each level two spaces further in. Numbers held as floating point but
  // whole, below 1e15 in size, are written without a fraction, so 1.0 becomes 1; doubles of that
  // size convert to long long exactly. Other scalars are written as the JSON library dumps them,
  // not escaped to ASCII.
  std::string inner(indent + 2, ' ');
  if (value.is_object() || value.is_array()) {
    bool object = value.is_object();
    *text += object ? "{\n" : "[\n";
    if (value.empty()) *text += "\n";
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (!first) *text += ",\n";
      first = false;
      *text += inner;
      // Going through IconJson quotes and escapes the key. Arrays have no keys, and asking an
      // array's iterator for one would throw.
      if (object) *text += IconJson(item.key()).dump() + " : ";
      WriteValue(item.value(), indent + 2, text);
    }
    *text += "\n" + std::string(indent, ' ') + (object ? "}" : "]");
  } else if (value.is_number_float() &&
             value.get<double>() == std::floor(value.get<double>()) &&
             std::fabs(value.get<double>()) < 1e15) {
    *text += std::to_string(static_cast<long long>(value.get<double>()));
  } else {
    *text += value.dump(-1, ' ', false, IconJson::error_handler_t::replace);
  }
}

}  // namespace

bool ReadIconDocument(const std::string& text, IconJson* document,
                      std::string* why) {
  // Tested before parsing, so an oversized text costs no parse. Where parsing throws, the
  // assignment never happens and *document keeps what it held; where the text is JSON but no
  // object, *document has already been replaced.
  if (text.size() > kMaxIconDocumentBytes) {
    *why = "larger than " + std::to_string(kMaxIconDocumentBytes >> 10) +
           " KiB, which no editor-made document comes near";
    return false;
  }
  // Tells the exception thrown from the callback from any other runtime_error, which is thrown on
  // to the caller.
  bool too_deep = false;
  try {
    *document = IconJson::parse(
        text, [&](int depth, IconJson::parse_event_t, IconJson&) {
          // Throwing stops the parse at once; returning false would only discard the value and
          // read on. The limit also bounds the recursion of the checks and of WriteValue for a
          // document read here.
          if (depth > kMaxIconDocumentDepth) {
            too_deep = true;
            throw std::runtime_error("too deep");
          }
          return true;
        });
  } catch (const IconJson::parse_error& error) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5:
    // syntax error while parsing value - invalid literal; last read: 'x'"
    std::string message = error.what();
    size_t at = message.find("parse error at ");
    *why = "not JSON: " +
           (at == std::string::npos
                ? message
                : message.substr(at + std::strlen("parse error at ")));
    return false;
  } catch (const std::runtime_error&) {
    if (!too_deep) throw;
    *why = "nested more than " + std::to_string(kMaxIconDocumentDepth) +
           " levels deep, which no editor-made document comes near";
    return false;
  }
  if (!document->is_object()) {
    *why = "not a JSON object";
    return false;
  }
  return true;
}

// The list holds advice as well as problems, so a caller must look at each finding's kind; a list
// that isn't empty doesn't by itself mean the document is wrong.
std::vector<IconFinding> FindIconDocumentProblems(const IconJson& document) {
  std::vector<IconFinding> problems;
  CheckPart(document, Part::kDocument, "", &problems);
  return problems;
}

// The text ends at the closing brace, with no newline after it.
std::string IconDocumentText(const IconJson& document) {
  std::string text;
  WriteValue(document, 0, &text);
  return text;
}

std::string SpecializedKey(const std::string& key) {
  size_t size = std::strlen(kSpecialized);
  // The size must be strictly greater, so the bare ending isn't taken for a specialized empty key.
  // "fill-specializations" has 20 characters and the ending 16, which leaves "fill"; a key without
  // the ending comes back unchanged, which is how CheckPart tells the two apart.
  if (key.size() > size &&
      key.compare(key.size() - size, size, kSpecialized) == 0) {
    return key.substr(0, key.size() - size);
  }
  return key;
}

const char* IconLookName(IconLook look) {
  switch (look) {
    case IconLook::kLight:
      return "light";
    case IconLook::kDark:
      return "dark";
    case IconLook::kTinted:
      return "tinted";
  }
  return "light";
}

// The result points into part and holds only while part lives unchanged. nullptr means no value
// was found; a JSON null, as blur-material may have, comes back as a pointer to that null.
const IconJson* IconLookValue(const IconJson& part, const std::string& key,
                              IconLook look) {
  if (!part.is_object()) return nullptr;
  auto list = part.find(key + kSpecialized);
  if (list != part.end() && list->is_array()) {
    // The entry for this look, on a Mac; a device's own before any device's.
    const IconJson* best = nullptr;
    // Below the lowest rank, so that an entry with neither look nor device, rank 0, can still be
    // taken.
    int best_rank = -1;
    for (const IconJson& entry : *list) {
      if (!entry.is_object() || !entry.contains("value")) continue;
      std::string appearance = entry.value("appearance", "");
      std::string idiom = entry.value("idiom", "");
      // Entries for other devices, such as watchOS, don't count; square and macOS are treated
      // alike.
      if (!idiom.empty() && idiom != "square" && idiom != "macOS") continue;
      bool mine = appearance == IconLookName(look);
      // An entry for another look is never a fallback; one that names no look is.
      if (!appearance.empty() && !mine) continue;
      // The look outweighs the device: both give 3, the look alone 2, the device alone 1, neither
      // 0. For dark, entries with no keys but value, with dark, and with square rank 0, 2 and 1,
      // so the dark one is chosen.
      int rank = (mine ? 2 : 0) + (idiom.empty() ? 0 : 1);
      // With >= the later of two entries of equal rank wins.
      if (rank >= best_rank) {
        best = &entry["value"];
        best_rank = rank;
      }
    }
    if (best != nullptr) return best;
  }
  // Reached too where the list exists but none of its entries fits, so the plain value serves as
  // the last fallback.
  auto plain = part.find(key);
  return plain != part.end() ? &*plain : nullptr;
}

std::string IconColourText(const char* space, const double* components,
                           int count) {
  std::string text = std::string(space) + ":";
  for (int i = 0; i < count; ++i) {
    char number[32];
    // Five decimals are what IsColour asks for when exact is set: "gray" with 0.5 and 1 becomes
    // "gray:0.50000,1.00000". count has to be the number of components the space takes, or
    // ParseIconColour won't read the text back.
    std::snprintf(number, sizeof(number), "%.5f", components[i]);
    text += (i > 0 ? "," : "") + std::string(number);
  }
  return text;
}

bool ReadIconColour(const std::string& text, double rgba[4]) {
  const SpaceRow* space;
  double c[4];
  bool five;
  // On failure rgba is left untouched.
  if (!ParseIconColour(text, &space, c, &five)) return false;
  if (space->gray) {
    // Gray's second component is its alpha, so it must move to c[3] before c[1] is overwritten
    // with the level: 0.5 and 1 become 0.5, 0.5, 0.5 and 1.
    c[3] = c[1];
    c[1] = c[2] = c[0];
  }
  if (std::strcmp(space->name, "display-p3") == 0) {
    // P3's primaries to sRGB's, in linear light, then encoded again.
    double r = SrgbToLinear(c[0]), g = SrgbToLinear(c[1]),
           b = SrgbToLinear(c[2]);
    // r, g and b were copied out first, so overwriting c here doesn't disturb the later rows. Each
    // row's factors add up to 1 but for rounding, which keeps white and grays neutral. Alpha in
    // c[3] isn't converted.
    c[0] = LinearToSrgb(1.2249401 * r - 0.2249404 * g);
    c[1] = LinearToSrgb(-0.0420569 * r + 1.0420571 * g);
    c[2] = LinearToSrgb(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b);
  }
  // Extended spaces, and P3 colours outside sRGB, can give components below 0 or above 1; they are
  // cut to the range one by one, so 1.2 becomes 1 and -0.1 becomes 0.
  for (int i = 0; i < 4; ++i) rgba[i] = std::min(1.0, std::max(0.0, c[i]));
  return true;
}
