// Strict PNG decoding through libpng.
#include "png_decode.h"

#ifdef ICNSPACK_HAVE_PNG
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reduction.h"
#include "row_reducer.h"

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
  if (size > source->data->size() - source->at)
    png_error(png, "file cut short");
  std::memcpy(out, source->data->data() + source->at, size);
  source->at += size;
}

void OnError(png_structp png, png_const_charp message) {
  SourceOf(png)->error = message;
  png_longjmp(png, 1);
}

// libpng warns of an ancillary chunk it drops or disputes (iCCP, cHRM,
// sRGB, tEXt) by the chunk's name, lower-case first; the image reads as
// sRGB all the same, and nothing is left for the user to do.
void OnWarning(png_structp png, png_const_charp message) {
  bool ancillary = std::islower(static_cast<unsigned char>(message[0])) &&
                   std::strlen(message) > 5 && message[4] == ':';
  if (!ancillary) (*SourceOf(png)->warn)(message);
}

// The frame of one image's read: what the header says, and how its rows
// come out.
struct Layout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 4;        // 2 where grey stays grey for its grey profile.
  bool keep_grey = false;  // Whether a grey profile is to be applied.
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
};

// Reads the header and sets the transformations to 8-bit RGBA (or grey and
// alpha where a grey profile is to be kept); false on libpng's error. No object
// with a destructor lives here, as libpng's errors jump out.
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
  if (layout->keep_grey && layout->profile != nullptr && grey &&
      layout->profile_size >= 20) {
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
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// Reads the rows one at a time into reducer and the file on to its end;
// false on libpng's error.
bool ReadReduced(png_structp png, png_infop info, png_uint_32 height,
                 png_bytep row, RowReducer* reducer) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row, nullptr);
    reducer->Add(row);
  }
  reducer->Flush();
  png_read_end(png, info);
  return true;
}

struct PngReadDeleter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadDeleter() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

bool DecodePng(const std::string& png_file, int max_pixels,
               const std::function<void(const std::string&)>& warn,
               const ProfileConversion& convert, RgbaImage* image,
               std::string* error, bool reduce) {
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
  const int largest =
      reduce ? std::max(max_pixels, kMaxMasterPixels) : max_pixels;
  png_set_user_limits(png, static_cast<png_uint_32>(largest),
                      static_cast<png_uint_32>(largest));
  Layout layout;
  layout.keep_grey = static_cast<bool>(convert);
  if (!ReadHeader(png, owner.info, &layout)) {
    *error = source.error;
    return false;
  }
  // Larger than an icon needs, a master is reduced as it is read.
  png_uint_32 longer = std::max(layout.width, layout.height);
  int factor =
      reduce ? ReductionFactor(static_cast<int>(longer), /*shrunk=*/false) : 1;
  if (factor > 1 &&
      png_get_interlace_type(png, owner.info) != PNG_INTERLACE_NONE) {
    *error = "an interlaced PNG larger than " + std::to_string(max_pixels) +
             "x" + std::to_string(max_pixels) + ", which must be read whole";
    return false;
  }
  png_uint_32 width = (layout.width + factor - 1) / factor;
  png_uint_32 height = (layout.height + factor - 1) / factor;
  size_t row_bytes = static_cast<size_t>(width) * layout.channels;
  bool converting = layout.profile != nullptr && convert;
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.resize(4 * static_cast<size_t>(width) * height);
  // Without a profile, straight into the image.
  std::vector<unsigned char> decoded;
  unsigned char* target = image->pixels.data();
  if (converting) {
    decoded.resize(row_bytes * height);
    target = decoded.data();
  }
  bool read;
  if (factor > 1) {
    std::vector<unsigned char> row(static_cast<size_t>(layout.width) *
                                   layout.channels);
    RowReducer reducer(layout.width, layout.channels, factor, target);
    read = ReadReduced(png, owner.info, layout.height, row.data(), &reducer);
  } else {
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = target + y * row_bytes;
    read = ReadRows(png, owner.info, rows.data());
  }
  if (!read) {
    *error = source.error;
    return false;
  }
  if (converting) {
    convert(std::string(reinterpret_cast<const char*>(layout.profile),
                        layout.profile_size),
            layout.channels, decoded.data(),
            static_cast<size_t>(width) * height, image->pixels.data());
  }
#ifdef PNG_eXIf_SUPPORTED
  // Upright as its camera meant it, by the orientation of its eXIf chunk,
  // before or after its pixels.
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, owner.info, &exif_size, &exif) != 0) {
    Reorient(ExifOrientation(exif, exif_size), image);
  }
#endif
  return true;
}

#else

bool DecodePng(const std::string&, int,
               const std::function<void(const std::string&)>&,
               const ProfileConversion&, RgbaImage*, std::string* error, bool) {
  *error = "this build reads no PNG (it has no libpng)";
  return false;
}

#endif
