// icnsmake-vips's service: every image libvips reads with its trusted
// loaders but PNG and SVG, which have decoders of their own, as 8-bit sRGB
// RGBA.

#include <stdlib.h>
#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoders.h"
#include "glib_log.h"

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
  return error.empty() ? "libvips gave no reason" : error;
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

// Converts image, width x height, to 8-bit sRGB RGBA in pixels.
bool ToRgba(ImagePtr image, unsigned char* pixels, int width, int height,
            std::string* error) {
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
  // Written straight into the answer: fresh memory costs.
  ImagePtr target(vips_image_new_from_memory(
      pixels, 4 * static_cast<size_t>(width) * height, width, height, 4,
      VIPS_FORMAT_UCHAR));
  if (!target || vips_image_write(image.get(), target.get()) != 0) {
    *error = TakeVipsError();
    return false;
  }
  return true;
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

// Readies libvips, once, inside the sandbox: with its trusted loaders
// alone, so that ImageMagick, PDF, slide and SVG loaders never see a file,
// and none of its plug-in modules; false with why in *error.
bool StartVips(std::string* error) {
  static bool started = false;
  if (started) return true;
  // libvips loads its plug-in modules from its home folder: HEIF, JPEG XL,
  // and the untrusted ImageMagick, PDF and slide loaders. A home that holds
  // none skips them.
  setenv("VIPSHOME", "/nonexistent/icnsmake", 1);
  if (VIPS_INIT("icnsmake-vips") != 0) {
    *error = TakeVipsError();
    return false;
  }
  vips_block_untrusted_set(TRUE);
  vips_concurrency_set(1);
  SendGlibLogToIcnsmake();
  started = true;
  return true;
}

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  std::string error;
  if (!StartVips(&error)) {
    *answer = ErrorAnswer(error);
    return;
  }
  const char* loader =
      vips_foreign_find_load_buffer(request.bytes.data(), request.bytes.size());
  if (loader == nullptr) {
    vips_error_clear();
    *answer = ErrorAnswer("not an image that icnsmake reads");
    return;
  }
  // A warning, of damaged or missing data say, fails the load: what
  // readers would stumble on must not go into an icon. Read top to bottom
  // once, a large image is reduced as it streams, never held whole.
  ImagePtr loaded(vips_image_new_from_buffer(
      request.bytes.data(), request.bytes.size(), "", "fail_on",
      VIPS_FAIL_ON_WARNING, "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
  if (!loaded) {
    *answer = ErrorAnswer(TakeVipsError());
    return;
  }
  const int source_width = vips_image_get_width(loaded.get());
  const int source_height = vips_image_get_height(loaded.get());
  int longer = std::max(source_width, source_height);
  if (TooLargeMaster(source_width, source_height)) {
    *answer = TooLargeAnswer(vips_image_get_width(loaded.get()),
                             vips_image_get_height(loaded.get()));
    return;
  }
  // JPEG decodes at a half, a quarter or an eighth of its size for almost
  // nothing: a large photo is read so.
  int shrink = LoadShrink(longer);
  if (shrink > 1 && std::strstr(loader, "Jpeg") != nullptr) {
    loaded.reset(vips_image_new_from_buffer(
        request.bytes.data(), request.bytes.size(), "", "fail_on",
        VIPS_FAIL_ON_WARNING, "access", VIPS_ACCESS_SEQUENTIAL, "shrink",
        shrink, nullptr));
    if (!loaded) {
      *answer = ErrorAnswer(TakeVipsError());
      return;
    }
  }
  // Only the first frame of an animation is loaded; say so once.
  if (vips_image_get_typeof(loaded.get(), VIPS_META_N_PAGES) != 0) {
    int pages = 1;
    if (vips_image_get_int(loaded.get(), VIPS_META_N_PAGES, &pages) == 0 &&
        pages > 1) {
      SendWarning("it is animated: only its first frame is used");
    }
  }
  // Whatever is still larger than an icon needs, a box reduction by a
  // whole factor brings down, its rows streamed.
  longer = std::max(vips_image_get_width(loaded.get()),
                    vips_image_get_height(loaded.get()));
  if (int reduction = ReductionFactor(longer, shrink > 1); reduction > 1) {
    double factor = reduction;
    if (!Step(
            &loaded,
            [factor](VipsImage* in, VipsImage** out) {
              return vips_shrink(in, out, factor, factor, nullptr);
            },
            &error)) {
      *answer = ErrorAnswer(error);
      return;
    }
  }
  // Upright as its camera meant it, by its EXIF orientation: turned in
  // memory, as a stream read once can't be read across.
  ImagePtr upright(vips_image_copy_memory(loaded.get()));
  if (!upright) {
    *answer = ErrorAnswer(TakeVipsError());
    return;
  }
  loaded = std::move(upright);
  if (!Step(
          &loaded,
          [](VipsImage* in, VipsImage** out) {
            return vips_autorot(in, out, nullptr);
          },
          &error)) {
    *answer = ErrorAnswer(error);
    return;
  }
  // Loading reads the header alone; the pixels come when they are asked for.
  int width = vips_image_get_width(loaded.get());
  int height = vips_image_get_height(loaded.get());
  answer->kind = MessageKind::kImage;
  answer->image.width = width;
  answer->image.height = height;
  answer->set_own_size(source_width, source_height);
  answer->image.pixels.resize(4 * static_cast<size_t>(width) * height);
  if (!ToRgba(std::move(loaded), answer->image.pixels.data(), width, height,
              &error)) {
    *answer = ErrorAnswer(error);
  }
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  if (request.kind == MessageKind::kOpen) return Open(request, answer);
  *answer = ErrorAnswer("a request this decoder doesn't take");
}

}  // namespace

DecoderService VipsDecoderService() { return {Prepare, Answer}; }
