// icnsmake-svg's service: drawings read from memory by librsvg, with no
// file of their own to resolve references against, and rendered by cairo
// at any size.
#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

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
#include "svg_renderer.h"
#include "svg_text.h"

namespace {

RsvgHandle* g_drawing = nullptr;

// The MIME types of the images librsvg draws from data: URIs, and whether
// it has fonts.
DrawingReader g_reader;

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
        g_reader.image_types.push_back(*type);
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

}  // namespace

// Fontconfig and gdk-pixbuf read their settings, caches and modules now,
// while they still may; only the fonts' folders stay readable.
std::vector<std::string> PrepareRenderer(const DecoderMessage&) {
  SendGlibLogToIcnsmake();
  LoadImageLoaders();
  std::vector<std::string> folders;
  if (!FcInit()) return folders;
  FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
  g_reader.has_fonts = fonts != nullptr && fonts->nfont > 0;
  FcStrList* dirs = FcConfigGetFontDirs(nullptr);
  for (FcChar8* dir;
       dirs != nullptr && (dir = FcStrListNext(dirs)) != nullptr;) {
    folders.push_back(reinterpret_cast<const char*>(dir));
  }
  if (dirs != nullptr) FcStrListDone(dirs);
  return folders;
}

void OpenDrawing(const DecoderMessage& request, DecoderMessage* answer) {
  std::string inflated;
  const std::string* drawing = DrawingOf(request, &inflated, answer);
  if (drawing == nullptr) return;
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
  AnswerDrawing(*drawing, width, height, g_reader, answer);
}

void RenderDrawing(const DecoderMessage& request, DecoderMessage* answer) {
  // Drawn straight into the answer, then made straight RGBA in place.
  unsigned char* pixels = CanvasFor(request, g_drawing != nullptr, answer);
  if (pixels == nullptr) return;
  int width = answer->image.width, height = answer->image.height;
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
