// JPEG for icnsmake-raster, through libjpeg-turbo: shrunk by its DCT as it
// loads, a warning of damaged data an error.
// clang-format off
#include <stdio.h>  // Before jpeglib.h, which wants FILE declared.
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "raster_read.h"
#include "reduction.h"

namespace {

// JPEG, through libjpeg-turbo: shrunk by its DCT on load, a warning of
// damaged data an error.
struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegFail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  longjmp(errors->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
  if (level < 0) JpegFail(info);  // A warning: its data is damaged.
}

// The decoding itself, apart, as longjmp skips what is made in its frame.
bool DecodeJpeg(jpeg_decompress_struct* info, JpegErrors* errors,
                const std::string& bytes, Read* read, std::string* error) {
  if (setjmp(errors->jump) != 0) {
    *error = errors->message;
    return false;
  }
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xffff);  // EXIF.
  jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);  // ICC profile.
  jpeg_read_header(info, TRUE);
  uint32_t longer = std::max(info->image_width, info->image_height);
  if (TooLargeMaster(info->image_width, info->image_height)) {
    read->image.width = static_cast<int>(info->image_width);
    read->image.height = static_cast<int>(info->image_height);
    *error = "";  // Too large, which the caller says.
    return false;
  }
  int shrink = LoadShrink(static_cast<int>(longer));
  info->scale_num = 1;
  info->scale_denom = static_cast<unsigned>(shrink);
  read->shrunk = shrink > 1;
  read->source_width = static_cast<int>(info->image_width);
  read->source_height = static_cast<int>(info->image_height);
  bool cmyk =
      info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(info);
  read->image.width = static_cast<int>(info->output_width);
  read->image.height = static_cast<int>(info->output_height);
  read->image.pixels.resize(4 * static_cast<size_t>(info->output_width) *
                            info->output_height);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row =
        &read->image.pixels[4 * static_cast<size_t>(info->output_scanline) *
                            info->output_width];
    jpeg_read_scanlines(info, &row, 1);
  }
  if (cmyk) {
    // Adobe's CMYK is stored inverted, as nearly every CMYK JPEG is.
    bool inverted = info->saw_Adobe_marker;
    unsigned char* pixel = read->image.pixels.data();
    for (size_t at = 0; at < read->image.pixels.size(); at += 4) {
      unsigned k = inverted ? pixel[at + 3] : 255 - pixel[at + 3];
      for (int c = 0; c < 3; ++c) {
        unsigned ink = inverted ? pixel[at + c] : 255 - pixel[at + c];
        pixel[at + c] = static_cast<unsigned char>((ink * k + 127) / 255);
      }
      pixel[at + 3] = 255;
    }
  }
  for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 &&
        std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
      read->orientation =
          ExifOrientation(marker->data + 6, marker->data_length - 6);
    }
  }
  JOCTET* profile = nullptr;
  unsigned profile_size = 0;
  if (!cmyk && jpeg_read_icc_profile(info, &profile, &profile_size)) {
    read->profile.assign(reinterpret_cast<const char*>(profile), profile_size);
    free(profile);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

bool ReadJpeg(const std::string& bytes, Read* read, std::string* error) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.emit_message = JpegMessage;
  jpeg_create_decompress(&info);
  bool decoded = DecodeJpeg(&info, &errors, bytes, read, error);
  jpeg_destroy_decompress(&info);
  return decoded;
}
