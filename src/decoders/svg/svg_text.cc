// What an SVG drawing says of itself, read as text, whichever renderer
// draws it: the drawing within a gzip wrapper, its text, the images it
// won't show, what it draws from outside itself, and the answer to kOpen.
#include "svg_text.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "decoder.h"
#include "image_sniff.h"

namespace {

// No drawing is larger once uncompressed: a gzip bomb stops here.
constexpr size_t kMaxDrawingBytes = size_t{64} << 20;

// Inflates gzip data into *out, up to kMaxDrawingBytes; false with why in
// *error.
bool Gunzip(const std::string& in, std::string* out, std::string* error) {
  z_stream stream = {};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    *error = "zlib could not start";
    return false;
  }
  stream.next_in = const_cast<Bytef*>(Bytes(in));
  stream.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  char buffer[65536];
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out->append(buffer, sizeof(buffer) - stream.avail_out);
    if (out->size() > kMaxDrawingBytes) {
      *error = "uncompressed, it holds more than 64 MiB";
      status = Z_MEM_ERROR;
    } else if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      *error = "its compressed data is cut short";
    } else if (status != Z_OK && status != Z_STREAM_END) {
      *error =
          stream.msg != nullptr ? stream.msg : "its compressed data is damaged";
    }
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

// Warns of each image of drawing that won't be drawn: one named by a
// reference (a drawing is read alone, so nothing beside it is), or in a
// data: URI of none of image_types.
void WarnOfImagesLeftOut(std::string_view drawing,
                         const std::vector<std::string>& image_types) {
  for (size_t at = drawing.find("<image"); at != std::string_view::npos;
       at = drawing.find("<image", at + 1)) {
    size_t end = drawing.find('>', at);
    std::string_view tag = drawing.substr(at, end - at);
    size_t href = tag.find("href");
    if (href == std::string_view::npos) continue;
    size_t quote = tag.find_first_of("\"'", href);
    if (quote == std::string_view::npos) continue;
    size_t close = tag.find(tag[quote], quote + 1);
    std::string_view value = tag.substr(quote + 1, close - quote - 1);
    std::string shown(value.substr(0, 60));
    if (value.size() > 60) shown += "...";
    if (value.compare(0, 5, "data:") != 0) {
      SendWarning("its image \"" + shown +
                  "\" is not drawn, as nothing beside a drawing is read; "
                  "embed it as a data: URI");
      continue;
    }
    std::string type(value.substr(5, value.find_first_of(";,") - 5));
    for (char& c : type) c = static_cast<char>(std::tolower(c));
    if (std::find(image_types.begin(), image_types.end(), type) ==
        image_types.end()) {
      SendWarning("its image of type " + (type.empty() ? "none" : type) +
                  " is not drawn: no decoder here reads it");
    }
  }
}

// The value of the attribute or url() whose opening quote or parenthesis
// is at start, up to its closing one, less leading quotes and spaces.
std::string_view ValueAt(std::string_view drawing, size_t start) {
  char open = drawing[start];
  char close = open == '(' ? ')' : open;
  size_t end = drawing.find(close, start + 1);
  if (end == std::string_view::npos) end = drawing.size();
  std::string_view value = drawing.substr(start + 1, end - start - 1);
  while (!value.empty() &&
         (value[0] == ' ' || value[0] == '\'' || value[0] == '"')) {
    value.remove_prefix(1);
  }
  return value;
}

}  // namespace

// Whether drawing has a text element: a name "text", with or without a
// prefix, right after a "<".
bool HasText(std::string_view drawing) {
  for (size_t at = drawing.find("text"); at != std::string_view::npos;
       at = drawing.find("text", at + 1)) {
    size_t start = at;
    while (start > 0 &&
           (std::isalnum(static_cast<unsigned char>(drawing[start - 1])) ||
            drawing[start - 1] == ':' || drawing[start - 1] == '_' ||
            drawing[start - 1] == '-' || drawing[start - 1] == '.')) {
      --start;
    }
    std::string_view name = drawing.substr(start, at + 4 - start);
    bool named_text =
        name == "text" || (name.size() > 5 && name[name.size() - 5] == ':');
    char after = at + 4 < drawing.size() ? drawing[at + 4] : '>';
    if (start > 0 && drawing[start - 1] == '<' && named_text &&
        (after == '>' || after == '/' ||
         std::isspace(static_cast<unsigned char>(after)))) {
      return true;
    }
  }
  return false;
}

// What drawing takes from outside itself, as another renderer would draw
// it where its theme is shown: a file that a reference, a style sheet, an
// entity or an inclusion names, or its text's fonts; "" where nothing.
std::string WhatItDrawsFromOutside(std::string_view drawing) {
  auto outside = [](std::string_view value) {
    return !value.empty() && value[0] != '#' &&
           value.compare(0, 5, "data:") != 0;
  };
  for (size_t at = drawing.find("href"); at != std::string_view::npos;
       at = drawing.find("href", at + 1)) {
    size_t quote = drawing.find_first_not_of(" \t\r\n=", at + 4);
    if (quote == std::string_view::npos ||
        (drawing[quote] != '"' && drawing[quote] != '\'')) {
      continue;
    }
    if (outside(ValueAt(drawing, quote))) return "a file it refers to";
  }
  for (size_t at = drawing.find("url("); at != std::string_view::npos;
       at = drawing.find("url(", at + 1)) {
    if (outside(ValueAt(drawing, at + 3))) return "a file it refers to";
  }
  if (drawing.find("@import") != std::string_view::npos ||
      drawing.find("<?xml-stylesheet") != std::string_view::npos) {
    return "a style sheet";
  }
  // A document type may name its DTD, which no renderer reads; an entity
  // that names a file is read.
  for (size_t at = drawing.find("<!ENTITY"); at != std::string_view::npos;
       at = drawing.find("<!ENTITY", at + 1)) {
    std::string_view entity = drawing.substr(at, drawing.find('>', at) - at);
    if (entity.find("SYSTEM") != std::string_view::npos ||
        entity.find("PUBLIC") != std::string_view::npos) {
      return "an entity it names";
    }
  }
  if (drawing.find("XInclude") != std::string_view::npos) {
    return "a file it includes";
  }
  if (HasText(drawing)) return "the fonts of its text";
  return "";
}

const std::string* DrawingOf(const DecoderMessage& request,
                             std::string* inflated, DecoderMessage* answer) {
  if (IsGzip(Bytes(request.bytes), request.bytes.size())) {
    std::string error;
    if (!Gunzip(request.bytes, inflated, &error)) {
      *answer = ErrorAnswer(error);
      return nullptr;
    }
    if (!LooksLikeSvg(Bytes(*inflated), inflated->size())) {
      *answer = ErrorAnswer("not an SVG drawing");
      return nullptr;
    }
    return inflated;
  }
  if (!LooksLikeSvg(Bytes(request.bytes), request.bytes.size())) {
    *answer = ErrorAnswer("not an SVG drawing");
    return nullptr;
  }
  return &request.bytes;
}

void AnswerDrawing(std::string_view drawing, double width, double height,
                   const DrawingReader& reader, DecoderMessage* answer) {
  if (!(width > 0 && height > 0 && std::isfinite(width) &&
        std::isfinite(height))) {
    *answer = ErrorAnswer("the drawing gives neither its size nor a viewBox");
    return;
  }
  WarnOfImagesLeftOut(drawing, reader.image_types);
  if (!reader.has_fonts && HasText(drawing)) {
    SendWarning("no font is installed, so its text is not drawn");
  }
  answer->kind = MessageKind::kDrawing;
  answer->bytes = WhatItDrawsFromOutside(drawing);
  answer->set_own_size(width, height);
}

unsigned char* CanvasFor(const DecoderMessage& request, bool open,
                         DecoderMessage* answer) {
  int width = static_cast<int>(request.width);
  int height = static_cast<int>(request.height);
  if (!open || width < 1 || height < 1 || width > kMaxImagePixels ||
      height > kMaxImagePixels) {
    *answer = ErrorAnswer("nothing to render");
    return nullptr;
  }
  answer->kind = MessageKind::kImage;
  answer->image.width = width;
  answer->image.height = height;
  answer->image.pixels.resize(4 * static_cast<size_t>(width) * height);
  return answer->image.pixels.data();
}
