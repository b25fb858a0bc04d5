// Strict PNG decoding through libpng, with littleCMS for colour profiles.
#include "png_decode.h"

#include <lcms2.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>


namespace {

// What libpng's callbacks reach: the file, how far it has been read, and
// where messages go.
struct PngSource {
  const std::string* data;
  size_t at;
  std::string error;
  const std::function<void(const std::string&)>* warn;
};

PngSource* SourceOf(png_structp png) {
  return static_cast<PngSource*>(png_get_error_ptr(png));
}

void ReadData(png_structp png, png_bytep out, png_size_t size) {
  PngSource* source = SourceOf(png);
  if (size > source->data->size() - source->at) png_error(png, "file cut short");
  std::memcpy(out, source->data->data() + source->at, size);
  source->at += size;
}

void OnError(png_structp png, png_const_charp message) {
  SourceOf(png)->error = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  (*SourceOf(png)->warn)(message);
}

// The frame of one image's read: what the header says, and how its rows
// come out.
struct Layout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 4;  // 2 where grey stays grey for its grey profile.
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
};

// Reads the header and sets the transformations to 8-bit RGBA (or grey and
// alpha where gray_profile_kept); false on libpng's error. No object with a
// destructor lives here, as libpng's errors jump out.
bool ReadHeader(png_structp png, png_infop info, Layout* layout) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  int bit_depth, color_type;
  png_get_IHDR(png, info, &layout->width, &layout->height, &bit_depth,
               &color_type, nullptr, nullptr, nullptr);
  png_charp name;
  int compression;
  if (png_get_iCCP(png, info, &name, &compression, &layout->profile,
                   &layout->profile_size) == 0) {
    layout->profile = nullptr;
  }
  bool grey = (color_type & PNG_COLOR_MASK_COLOR) == 0;
  bool grey_profile = false;
  if (layout->profile != nullptr && grey && layout->profile_size >= 20) {
    grey_profile = std::memcmp(layout->profile + 16, "GRAY", 4) == 0;
  }
  if (bit_depth == 16) png_set_scale_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (grey && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (grey && !grey_profile) png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->channels = png_get_channels(png, info);
  return true;
}

// Reads the rows into rows and the file on to its end; false on libpng's
// error.
bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

thread_local const std::function<void(const std::string&)>* g_cms_warn;

void OnCmsError(cmsContext, cmsUInt32Number, const char* text) {
  if (g_cms_warn != nullptr) (*g_cms_warn)(std::string("colour profile: ") + text);
}

// Converts pixels, of channels (4, or 2 for grey) a pixel in the colour space
// of profile, to sRGB RGBA in *image; where the profile can't be used, warns
// and takes the pixels as they are.
void ApplyProfile(const Layout& layout, const std::vector<unsigned char>& pixels,
                  const std::function<void(const std::string&)>& warn,
                  RgbaImage* image) {
  size_t count = static_cast<size_t>(layout.width) * layout.height;
  g_cms_warn = &warn;
  cmsSetLogErrorHandler(OnCmsError);
  cmsHPROFILE embedded =
      cmsOpenProfileFromMem(layout.profile, layout.profile_size);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = nullptr;
  if (embedded != nullptr && srgb != nullptr) {
    cmsColorSpaceSignature space = cmsGetColorSpace(embedded);
    bool fits = layout.channels == 2 ? space == cmsSigGrayData
                                     : space == cmsSigRgbData;
    if (fits) {
      transform = cmsCreateTransform(
          embedded, layout.channels == 2 ? TYPE_GRAYA_8 : TYPE_RGBA_8, srgb,
          TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    }
  }
  if (transform != nullptr) {
    cmsDoTransform(transform, pixels.data(), image->pixels.data(),
                   static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(transform);
  } else {
    warn("its colour profile can't be used, so it is taken as sRGB");
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* in = &pixels[layout.channels * i];
      unsigned char* out = &image->pixels[4 * i];
      if (layout.channels == 2) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      } else {
        std::memcpy(out, in, 4);
      }
    }
  }
  if (embedded != nullptr) cmsCloseProfile(embedded);
  if (srgb != nullptr) cmsCloseProfile(srgb);
  g_cms_warn = nullptr;
}

struct PngReadDeleter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadDeleter() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

bool DecodePng(const std::string& png_file, int max_pixels,
               const std::function<void(const std::string&)>& warn,
               RgbaImage* image, std::string* error) {
  PngSource source = {&png_file, 0, "", &warn};
  PngReadDeleter owner;
  owner.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnError,
                                     OnWarning);
  if (owner.png != nullptr) owner.info = png_create_info_struct(owner.png);
  if (owner.info == nullptr) {
    *error = "out of memory";
    return false;
  }
  png_structp png = owner.png;
  png_set_read_fn(png, &source, ReadData);
  // Damage anywhere is an error: a file that readers would refuse must not
  // be copied into an icon.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_user_limits(png, static_cast<png_uint_32>(max_pixels),
                      static_cast<png_uint_32>(max_pixels));
  Layout layout;
  if (!ReadHeader(png, owner.info, &layout)) {
    *error = source.error;
    return false;
  }
  size_t row_bytes = static_cast<size_t>(layout.width) * layout.channels;
  bool convert = layout.profile != nullptr;
  image->width = static_cast<int>(layout.width);
  image->height = static_cast<int>(layout.height);
  image->pixels.resize(4 * static_cast<size_t>(layout.width) * layout.height);
  // Without a profile, straight into the image.
  std::vector<unsigned char> decoded;
  unsigned char* target = image->pixels.data();
  if (convert) {
    decoded.resize(row_bytes * layout.height);
    target = decoded.data();
  }
  std::vector<png_bytep> rows(layout.height);
  for (png_uint_32 y = 0; y < layout.height; ++y) {
    rows[y] = target + y * row_bytes;
  }
  if (!ReadRows(png, rows.data())) {
    *error = source.error;
    return false;
  }
  if (convert) {
    // Copied before libpng's structures go, with the profile in them.
    std::vector<unsigned char> profile(layout.profile,
                                       layout.profile + layout.profile_size);
    layout.profile = profile.data();
    ApplyProfile(layout, decoded, warn, image);
  }
  return true;
}
