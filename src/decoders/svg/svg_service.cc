// icnsmake-svg's service: drawings read from memory by librsvg, with no
// file of their own to resolve references against, and rendered by cairo
// at any size.
#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "decoders.h"
#include "glib_log.h"
#include "image_sniff.h"

namespace {

// No drawing is larger once uncompressed: a gzip bomb stops here.
constexpr size_t kMaxDrawingBytes = size_t{64} << 20;

RsvgHandle* g_drawing = nullptr;
bool g_no_fonts = false;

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

// The MIME types of the images librsvg draws from data: URIs.
std::vector<std::string> g_image_types;

// Whether gdk-pixbuf's loader of name is one a drawing may use: not ICNS
// (icnsmake reads those itself), nor drawings within the drawing, nor XPM,
// whose loader writes a temporary file, which the confinement forbids.
bool Wanted(const std::string& name) {
  return name != "icns" && name != "svg" && name != "wmf" && name != "xpm";
}

// gdk-pixbuf, which decodes the images in data: URIs for librsvg, loads
// each format's module the first time it is met: once confined, too late,
// as its folder can't be read then. So its list is read and its modules
// loaded now; when it opens one later, the one already loaded is given.
void LoadImageLoaders() {
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    gchar* name = gdk_pixbuf_format_get_name(format);
    if (!Wanted(name)) {
      gdk_pixbuf_format_set_disabled(format, TRUE);
    } else if (gchar** types = gdk_pixbuf_format_get_mime_types(format)) {
      for (gchar** type = types; *type != nullptr; ++type) {
        g_image_types.push_back(*type);
      }
      g_strfreev(types);
    }
    g_free(name);
  }
  g_slist_free(formats);
  const char* cache = getenv("GDK_PIXBUF_MODULE_FILE");
  gchar* text = nullptr;
  if (!g_file_get_contents(cache != nullptr ? cache : ICNSPACK_PIXBUF_CACHE,
                           &text, nullptr, nullptr)) {
    return;
  }
  // Each module's line is its path alone, quoted.
  std::string lines = text;
  g_free(text);
  for (size_t at = 0; at < lines.size();) {
    size_t end = std::min(lines.find('\n', at), lines.size());
    std::string line = lines.substr(at, end - at);
    at = end + 1;
    if (line.size() < 6 || line.compare(0, 2, "\"/") != 0 ||
        line.compare(line.size() - 4, 4, ".so\"") != 0) {
      continue;
    }
    std::string path = line.substr(1, line.size() - 2);
    std::string module = path.substr(path.rfind('/') + 1);
    size_t dash = module.rfind('-');
    if (!Wanted(module.substr(dash + 1, module.size() - dash - 4))) continue;
    dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // Kept till the end.
  }
}

// Warns of each image of drawing that won't be drawn: one named by a
// reference (a drawing is read alone, so nothing beside it is), or in a
// data: URI of a type no loader decodes.
void WarnOfImagesLeftOut(std::string_view drawing) {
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
    if (std::find(g_image_types.begin(), g_image_types.end(), type) ==
        g_image_types.end()) {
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

// Fontconfig and gdk-pixbuf read their settings, caches and modules now,
// while they still may; only the fonts' folders stay readable.
std::vector<std::string> Prepare(const DecoderMessage&) {
  SendGlibLogToIcnsmake();
  LoadImageLoaders();
  std::vector<std::string> folders;
  if (!FcInit()) return folders;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
  g_no_fonts = fonts == nullptr || fonts->nfont == 0;
  FcStrList* dirs = FcConfigGetFontDirs(nullptr);
  for (FcChar8* dir;
       dirs != nullptr && (dir = FcStrListNext(dirs)) != nullptr;) {
    folders.push_back(reinterpret_cast<const char*>(dir));
  }
  if (dirs != nullptr) FcStrListDone(dirs);
  return folders;
}

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  std::string inflated, error;
  const std::string* drawing = &request.bytes;
  if (IsGzip(Bytes(request.bytes), request.bytes.size())) {
    if (!Gunzip(request.bytes, &inflated, &error)) {
      *answer = ErrorAnswer(error);
      return;
    }
    drawing = &inflated;
  }
  if (!LooksLikeSvg(Bytes(*drawing), drawing->size())) {
    *answer = ErrorAnswer("not an SVG drawing");
    return;
  }
  GError* failure = nullptr;
  // From memory: with no file of its own, the drawing can't name another
  // one, in any folder, that librsvg would read; data: URIs still work.
  RsvgHandle* handle =
      rsvg_handle_new_from_data(Bytes(*drawing), drawing->size(), &failure);
  if (handle == nullptr) {
    *answer =
        ErrorAnswer(failure != nullptr ? failure->message : "librsvg failed");
    if (failure != nullptr) g_error_free(failure);
    return;
  }
  if (g_drawing != nullptr) g_object_unref(g_drawing);
  g_drawing = handle;
  double width = 0, height = 0;
  gboolean has_width, has_height, has_box;
  RsvgLength length_width, length_height;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &length_width,
                                       &has_height, &length_height, &has_box,
                                       &box);
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) ||
      !(width > 0 && height > 0 && std::isfinite(width) &&
        std::isfinite(height))) {
    width = has_box ? box.width : 0;
    height = has_box ? box.height : 0;
  }
  if (!(width > 0 && height > 0 && std::isfinite(width) &&
        std::isfinite(height))) {
    *answer = ErrorAnswer("the drawing gives neither its size nor a viewBox");
    return;
  }
  WarnOfImagesLeftOut(*drawing);
  if (g_no_fonts && HasText(*drawing)) {
    SendWarning("no font is installed, so its text is not drawn");
  }
  answer->kind = MessageKind::kDrawing;
  answer->bytes = WhatItDrawsFromOutside(*drawing);
  answer->box[2] = width;
  answer->box[3] = height;
}

void Render(const DecoderMessage& request, DecoderMessage* answer) {
  int width = static_cast<int>(request.width);
  int height = static_cast<int>(request.height);
  if (g_drawing == nullptr || width < 1 || height < 1 ||
      width > kMaxImagePixels || height > kMaxImagePixels) {
    *answer = ErrorAnswer("nothing to render");
    return;
  }
  // Drawn straight into the answer, then made straight RGBA in place.
  answer->kind = MessageKind::kImage;
  answer->image.width = width;
  answer->image.height = height;
  answer->image.pixels.resize(4 * static_cast<size_t>(width) * height);
  unsigned char* pixels = answer->image.pixels.data();
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, width, height, 4 * width);
  cairo_t* cairo = cairo_create(surface);
  RsvgRectangle viewport = {request.box[0], request.box[1], request.box[2],
                            request.box[3]};
  // As a browser clips a root <svg> to its viewport.
  cairo_rectangle(cairo, viewport.x, viewport.y, viewport.width,
                  viewport.height);
  cairo_clip(cairo);
  GError* failure = nullptr;
  bool rendered =
      cairo_status(cairo) == CAIRO_STATUS_SUCCESS &&
      rsvg_handle_render_document(g_drawing, cairo, &viewport, &failure);
  cairo_status_t status = cairo_status(cairo);
  cairo_destroy(cairo);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!rendered || status != CAIRO_STATUS_SUCCESS) {
    *answer = ErrorAnswer(failure != nullptr ? failure->message
                                             : cairo_status_to_string(status));
    if (failure != nullptr) g_error_free(failure);
    return;
  }
  // Cairo's pixels are premultiplied words, alpha in the top byte.
  for (size_t at = 0; at < answer->image.pixels.size(); at += 4) {
    uint32_t pixel;
    std::memcpy(&pixel, pixels + at, 4);
    unsigned alpha = pixel >> 24;
    if (alpha == 0) {
      std::memset(pixels + at, 0, 4);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      unsigned value = (pixel >> (16 - 8 * c)) & 0xff;
      pixels[at + c] = static_cast<unsigned char>(
          std::min(255u, (value * 255 + alpha / 2) / alpha));
    }
    pixels[at + 3] = static_cast<unsigned char>(alpha);
  }
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  switch (request.kind) {
    case MessageKind::kOpen:
      return Open(request, answer);
    case MessageKind::kRender:
      return Render(request, answer);
    default:
      *answer = ErrorAnswer("a request this decoder doesn't take");
  }
}

}  // namespace

DecoderService SvgDecoderService() { return {Prepare, Answer}; }
