#include "image_load.h"

#include <stdlib.h>
#include <vips/vips.h>

#include <cstring>
#include <memory>

#include "image_sniff.h"
#include "messages.h"

namespace {

struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImagePtr = std::unique_ptr<VipsImage, Unref>;

// The first line of what libvips has to say, which it then forgets.
std::string TakeVipsError() {
  std::string error = vips_error_buffer();
  vips_error_clear();
  size_t end = error.find('\n');
  if (end != std::string::npos) error.resize(end);
  return error.empty() ? "libvips failed" : error;
}

// Replaces *image by what make, given it, left in *out; false with why in
// *error where make failed.
template <typename Make>
bool Step(ImagePtr* image, Make make, std::string* error) {
  VipsImage* out = nullptr;
  if (make(image->get(), &out) != 0) {
    *error = TakeVipsError();
    return false;
  }
  image->reset(out);
  return true;
}

// Converts image to 8-bit sRGB RGBA in memory.
bool ToRgba(ImagePtr image, RgbaImage* rgba, std::string* error) {
  if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
      !Step(
          &image,
          [](VipsImage* in, VipsImage** out) {
            return vips_icc_transform(in, out, "srgb", "embedded", TRUE,
                                      "intent", VIPS_INTENT_RELATIVE, nullptr);
          },
          error)) {
    return false;
  }
  if (!Step(
          &image,
          [](VipsImage* in, VipsImage** out) {
            return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
          },
          error) ||
      !Step(
          &image,
          [](VipsImage* in, VipsImage** out) {
            return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr);
          },
          error)) {
    return false;
  }
  int bands = vips_image_get_bands(image.get());
  if (bands == 3 && !Step(
                        &image,
                        [](VipsImage* in, VipsImage** out) {
                          return vips_bandjoin_const1(in, out, 255, nullptr);
                        },
                        error)) {
    return false;
  }
  if (bands > 4 && !Step(
                       &image,
                       [](VipsImage* in, VipsImage** out) {
                         return vips_extract_band(in, out, 0, "n", 4, nullptr);
                       },
                       error)) {
    return false;
  }
  if (vips_image_get_bands(image.get()) != 4) {
    *error = "image of " + std::to_string(bands) + " bands";
    return false;
  }
  // Written straight into the image's own buffer: fresh memory costs.
  rgba->width = vips_image_get_width(image.get());
  rgba->height = vips_image_get_height(image.get());
  rgba->pixels.resize(4 * static_cast<size_t>(rgba->width) * rgba->height);
  ImagePtr target(vips_image_new_from_memory(
      rgba->pixels.data(), rgba->pixels.size(), rgba->width, rgba->height, 4,
      VIPS_FORMAT_UCHAR));
  if (!target || vips_image_write(image.get(), target.get()) != 0) {
    *error = TakeVipsError();
    return false;
  }
  return true;
}

}  // namespace

bool StartImageLibrary(const char* program) {
  // libvips loads its plug-in modules from its home folder: HEIF, JPEG XL,
  // and the untrusted ImageMagick, PDF and slide loaders. A home that holds
  // none skips them, and a third of the start-up with them.
  setenv("VIPSHOME", "/nonexistent/icnsmake", 1);
  if (VIPS_INIT(program) != 0) {
    PrintError("libvips: " + TakeVipsError());
    return false;
  }
  vips_block_untrusted_set(TRUE);
  // libvips counts librsvg among the untrusted for its size; drawings are
  // what an icon is most often made from, so it alone is let back in.
  vips_operation_block_set("VipsForeignLoadSvg", FALSE);
  return true;
}

void StopImageLibrary() { vips_shutdown(); }

bool ProbeImage(const std::string& path, bool* svg, int* width, int* height,
                std::string* error) {
  const char* loader = vips_foreign_find_load(path.c_str());
  if (loader == nullptr) {
    vips_error_clear();
    *error = "not an image that icnsmake reads";
    return false;
  }
  ImagePtr image(vips_image_new_from_file(path.c_str(), nullptr));
  if (!image) {
    *error = TakeVipsError();
    return false;
  }
  *svg = std::strstr(loader, "Svg") != nullptr;
  *width = vips_image_get_width(image.get());
  *height = vips_image_get_height(image.get());
  return true;
}

bool LoadImage(const std::string& path, const std::string& bytes,
               int max_pixels, RgbaImage* image, std::string* error) {
  ImagePtr loaded(
      path.empty()
          ? vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr)
          : vips_image_new_from_file(path.c_str(), "access",
                                     VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!loaded) {
    *error = TakeVipsError();
    return false;
  }
  // Loading reads the header alone; the pixels come when they are asked for.
  int width = vips_image_get_width(loaded.get());
  int height = vips_image_get_height(loaded.get());
  if (width > max_pixels || height > max_pixels) {
    *error = "image of " + PixelSize(width, height) + " is larger than " +
             PixelSize(max_pixels, max_pixels);
    return false;
  }
  return ToRgba(std::move(loaded), image, error);
}

bool RenderSvg(const std::string& path, int width, int size, RgbaImage* image,
               std::string* error) {
  VipsImage* out = nullptr;
  if (vips_svgload(path.c_str(), &out, "scale",
                   static_cast<double>(size) / width, nullptr) != 0) {
    *error = TakeVipsError();
    return false;
  }
  if (!ToRgba(ImagePtr(out), image, error)) return false;
  if (image->width != size || image->height != size) {
    *error = "drawing rendered at " + PixelSize(image->width, image->height) +
             ", not " + PixelSize(size, size);
    return false;
  }
  return true;
}
