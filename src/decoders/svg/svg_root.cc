// Finding a drawing's root start tag as text, and rewriting its size and
// viewBox, so that the rest of the drawing's bytes stay as they are.
#include "svg_root.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoders.h"
#include "image_sniff.h"

namespace {

// One attribute of a start tag: its name, and the whole of it as written.
struct Attribute {
  std::string_view name;
  std::string_view value;
  std::string_view text;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the root element's start tag lies in drawing; false where drawing
// has none.
bool FindRootTag(std::string_view drawing, size_t* start, size_t* end) {
  if (!FindXmlRoot(drawing, start)) return false;
  for (size_t i = *start + 1; i < drawing.size(); ++i) {
    char c = drawing[i];
    if (c == '"' || c == '\'') {
      i = drawing.find(c, i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == '>') {
      *end = i + 1;
      return true;
    }
  }
  return false;
}

// The name, attributes and end ("/>" or ">") of the start tag; false where
// it is not one.
bool ReadTag(std::string_view tag, std::string_view* name,
             std::vector<Attribute>* attributes, std::string_view* close) {
  size_t at = 1;
  while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '/' &&
         tag[at] != '>') {
    ++at;
  }
  *name = tag.substr(1, at - 1);
  for (;;) {
    while (at < tag.size() && IsSpace(tag[at])) ++at;
    if (at >= tag.size()) return false;
    if (tag[at] == '>' || tag[at] == '/') {
      *close = tag.substr(at);
      return *close == ">" || *close == "/>";
    }
    size_t begin = at;
    while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '=') ++at;
    std::string_view attribute_name = tag.substr(begin, at - begin);
    while (at < tag.size() && IsSpace(tag[at])) ++at;
    if (at >= tag.size() || tag[at] != '=') return false;
    ++at;
    while (at < tag.size() && IsSpace(tag[at])) ++at;
    if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\'')) return false;
    size_t quote = tag.find(tag[at], at + 1);
    if (quote == std::string_view::npos) return false;
    attributes->push_back({attribute_name, tag.substr(at + 1, quote - at - 1),
                           tag.substr(begin, quote + 1 - begin)});
    at = quote + 1;
  }
}

// The four numbers of a viewBox; false where it holds other than that or
// a side is not positive.
bool ReadViewBox(std::string_view text, double box[4]) {
  std::string copy(text);
  for (char& c : copy) {
    if (c == ',') c = ' ';
  }
  const char* at = copy.c_str();
  for (int i = 0; i < 4; ++i) {
    char* next;
    box[i] = std::strtod(at, &next);
    if (next == at || !std::isfinite(box[i])) return false;
    at = next;
  }
  while (IsSpace(*at)) ++at;
  return *at == '\0' && box[2] > 0 && box[3] > 0;
}

// How preserveAspectRatio places a viewBox in a viewport: where along each
// axis (0, a half or 1 of the space left), whether it meets or slices, or
// stretches ("none").
struct Alignment {
  double x = 0.5, y = 0.5;
  bool slice = false;
  bool stretch = false;
};

Alignment ReadAlignment(std::string_view text) {
  Alignment alignment;
  if (text.find("none") != std::string_view::npos) {
    alignment.stretch = true;
    return alignment;
  }
  if (text.find("xMin") != std::string_view::npos) alignment.x = 0;
  if (text.find("xMax") != std::string_view::npos) alignment.x = 1;
  if (text.find("YMin") != std::string_view::npos) alignment.y = 0;
  if (text.find("YMax") != std::string_view::npos) alignment.y = 1;
  alignment.slice = text.find("slice") != std::string_view::npos;
  return alignment;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.10g", value);
  return text;
}

}  // namespace

void FitRoot(std::string_view drawing, double width, double height,
             const DecoderMessage& request, DecoderMessage* answer) {
  size_t start = 0, end = 0;
  std::string_view name, close;
  std::vector<Attribute> attributes;
  if (drawing.empty() || !FindRootTag(drawing, &start, &end) ||
      !ReadTag(drawing.substr(start, end - start), &name, &attributes,
               &close) ||
      !(name == "svg" ||
        (name.size() > 4 && name.substr(name.size() - 4) == ":svg"))) {
    *answer = ErrorAnswer("its root element can't be found");
    return;
  }
  // From the drawing's pixels to its own units, as its viewBox maps them.
  double view[4] = {0, 0, width, height};
  Alignment alignment;
  for (const Attribute& attribute : attributes) {
    if (attribute.name == "viewBox" && !ReadViewBox(attribute.value, view)) {
      view[0] = view[1] = 0;
      view[2] = width;
      view[3] = height;
    }
    if (attribute.name == "preserveAspectRatio") {
      alignment = ReadAlignment(attribute.value);
    }
  }
  double scale_x = width / view[2], scale_y = height / view[3];
  if (!alignment.stretch) {
    scale_x = scale_y = alignment.slice ? std::max(scale_x, scale_y)
                                        : std::min(scale_x, scale_y);
  }
  double offset_x = (width - view[2] * scale_x) * alignment.x;
  double offset_y = (height - view[3] * scale_y) * alignment.y;
  const double* box = request.box;
  double user[4] = {view[0] + (box[0] - offset_x) / scale_x,
                    view[1] + (box[1] - offset_y) / scale_y, box[2] / scale_x,
                    box[3] / scale_y};
  std::string tag = "<" + std::string(name);
  for (const Attribute& attribute : attributes) {
    if (attribute.name == "width" || attribute.name == "height" ||
        attribute.name == "viewBox" || attribute.name == "x" ||
        attribute.name == "y") {
      continue;
    }
    tag += " " + std::string(attribute.text);
  }
  bool sized = request.width > 0 && request.height > 0;
  tag += " width=\"" + Number(sized ? request.width : box[2]) + "\" height=\"" +
         Number(sized ? request.height : box[3]) + "\" viewBox=\"" +
         Number(user[0]) + " " + Number(user[1]) + " " + Number(user[2]) + " " +
         Number(user[3]) + "\"" + std::string(close);
  answer->kind = MessageKind::kRoot;
  answer->bytes = std::move(tag);
  answer->set_tag_span(static_cast<double>(start), static_cast<double>(end));
}
