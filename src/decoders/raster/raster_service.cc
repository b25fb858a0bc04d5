// icnsmake-raster's service: JPEG, WebP, GIF and TIFF files, each read by
// its own library, where natively libvips reads them, by libvips's rules:
// any warning fails the load, a large image is reduced as it is decoded,
// only the first frame of an animation is read, and the image comes out
// upright as 8-bit sRGB RGBA.
// clang-format off
#include <stdio.h>  // Before jpeglib.h, which wants FILE declared.
#include <jpeglib.h>
// clang-format on
#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour_profile.h"
#include "decoders.h"
#include "row_reducer.h"

namespace {

// What a reader makes: the pixels, sRGB unless profile says otherwise, and
// how they are to be turned.
struct Read {
  RgbaImage image;  // Or the size of one too large to read.
  std::string profile;
  int orientation = 1;
  bool shrunk = false;   // Reduced as it was decoded,
  int source_width = 0;  // from the source's own size.
  int source_height = 0;
};

// A reduced copy of image, by factor.
RgbaImage Reduced(const RgbaImage& image, int factor) {
  RgbaImage out;
  out.width = (image.width + factor - 1) / factor;
  out.height = (image.height + factor - 1) / factor;
  out.pixels.resize(4 * static_cast<size_t>(out.width) * out.height);
  RowReducer reducer(image.width, 4, factor, out.pixels.data());
  for (int y = 0; y < image.height; ++y) {
    reducer.Add(&image.pixels[4 * static_cast<size_t>(y) * image.width]);
  }
  reducer.Flush();
  return out;
}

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

// WebP, through libwebp: its first frame, scaled as it is decoded.
bool ReadWebp(const std::string& bytes, Read* read, std::string* error) {
  WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()),
                   bytes.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&data),
                                                               WebPDemuxDelete);
  WebPIterator frame;
  if (!demuxer || !WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
    *error = "a WebP file cut short or damaged";
    return false;
  }
  if (WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) > 1) {
    SendWarning("it is animated: only its first frame is used");
  }
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
    read->profile.assign(reinterpret_cast<const char*>(chunk.chunk.bytes),
                         chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) {
    read->orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size,
                      &config.input) != VP8_STATUS_OK) {
    WebPDemuxReleaseIterator(&frame);
    *error = "a WebP frame that can't be read";
    return false;
  }
  int factor =
      ReductionFactor(std::max(config.input.width, config.input.height), false);
  int width = (config.input.width + factor - 1) / factor;
  int height = (config.input.height + factor - 1) / factor;
  read->image.width = width;
  read->image.height = height;
  read->image.pixels.resize(4 * static_cast<size_t>(width) * height);
  read->source_width = config.input.width;
  read->source_height = config.input.height;
  if (factor > 1) {
    read->shrunk = true;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = read->image.pixels.data();
  config.output.u.RGBA.stride = 4 * width;
  config.output.u.RGBA.size = read->image.pixels.size();
  VP8StatusCode status =
      WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  WebPDemuxReleaseIterator(&frame);
  if (status != VP8_STATUS_OK) {
    *error = "its WebP data is damaged (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

// GIF, through giflib: the first image, on its screen, its transparent
// colour clear.
struct GifSource {
  const std::string* bytes;
  size_t at;
};

std::string GifText(int error) {
  const char* text = GifErrorString(error);
  return text != nullptr ? text : "its GIF data is damaged";
}

int ReadGifBytes(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  size_t count =
      std::min(static_cast<size_t>(size), source->bytes->size() - source->at);
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
  return static_cast<int>(count);
}

// Reads past the rest of an extension's sub-blocks, extension being the
// last read; a broken one ends it, for the next read to report.
void SkipSubBlocks(GifFileType* gif, GifByteType* extension) {
  while (extension != nullptr &&
         DGifGetExtensionNext(gif, &extension) != GIF_ERROR) {
  }
}

bool ReadGif(const std::string& bytes, Read* read, std::string* error) {
  GifSource source = {&bytes, 0};
  int failure = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(
      DGifOpen(&source, ReadGifBytes, &failure),
      [](GifFileType* file) { DGifCloseFile(file, nullptr); });
  if (!gif) {
    *error = GifText(failure);
    return false;
  }
  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) break;
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* extension;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr &&
          extension[0] >= 4 && (extension[1] & 1) != 0) {
        transparent = extension[4];
      }
      SkipSubBlocks(gif.get(), extension);
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE ||
        DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      break;
    }
    const GifImageDesc& desc = gif->Image;
    int width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0 || desc.Left < 0 || desc.Top < 0 ||
        desc.Width <= 0 || desc.Height <= 0 || desc.Left + desc.Width > width ||
        desc.Top + desc.Height > height) {
      *error = "a GIF image outside its screen";
      return false;
    }
    if (TooLargeMaster(width, height)) {
      *error = "";
      read->image.width = width;
      read->image.height = height;
      return false;
    }
    const ColorMapObject* colours =
        desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) {
      *error = "a GIF image with no colours";
      return false;
    }
    std::vector<GifPixelType> line(desc.Width);
    RgbaImage& image = read->image;
    image.width = width;
    image.height = height;
    image.pixels.assign(4 * static_cast<size_t>(width) * height, 0);
    // An interlaced image's rows come in four passes.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    std::vector<int> order;
    for (int pass = 0; pass < (desc.Interlace ? 4 : 1); ++pass) {
      for (int y = desc.Interlace ? kStart[pass] : 0; y < desc.Height;
           y += desc.Interlace ? kStep[pass] : 1) {
        order.push_back(y);
      }
    }
    for (int y : order) {
      if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
        *error = GifText(gif->Error);
        return false;
      }
      unsigned char* out =
          &image.pixels[4 * (static_cast<size_t>(desc.Top + y) * width +
                             desc.Left)];
      for (int x = 0; x < desc.Width; ++x, out += 4) {
        int index = line[x];
        if (index == transparent || index >= colours->ColorCount) continue;
        out[0] = colours->Colors[index].Red;
        out[1] = colours->Colors[index].Green;
        out[2] = colours->Colors[index].Blue;
        out[3] = 255;
      }
    }
    // Anything after the first image is more frames.
    GifRecordType next = TERMINATE_RECORD_TYPE;
    while (DGifGetRecordType(gif.get(), &next) != GIF_ERROR &&
           next == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* extension;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) break;
      SkipSubBlocks(gif.get(), extension);
    }
    if (next == IMAGE_DESC_RECORD_TYPE) {
      SendWarning("it is animated: only its first frame is used");
    }
    return true;
  }
  *error = gif->Error != 0 ? GifText(gif->Error) : "a GIF of no image";
  return false;
}

// TIFF, through libtiff: its first directory, upright, its alpha straight.
struct TiffSource {
  const std::string* bytes;
  toff_t at;
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (source->at >= source->bytes->size()) return 0;
  size_t count =
      std::min(static_cast<size_t>(size),
               static_cast<size_t>(source->bytes->size() - source->at));
  std::memcpy(out, source->bytes->data() + source->at, count);
  source->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = whence == SEEK_CUR   ? source->at
                : whence == SEEK_END ? source->bytes->size()
                                     : 0;
  source->at = base + offset;
  return source->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) {
  return static_cast<TiffSource*>(handle)->bytes->size();
}

// libtiff's errors, kept for the error a failed read gives. Its warnings,
// of tags it doesn't know and the like, which real files are full of, fail
// nothing, as they fail nothing in libvips.
std::string g_tiff_message;
void TiffMessage(const char*, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof(text), format, args);
  if (g_tiff_message.empty()) g_tiff_message = text;
}

bool ReadTiff(const std::string& bytes, Read* read, std::string* error) {
  TIFFSetErrorHandler(TiffMessage);
  TIFFSetWarningHandler(nullptr);
  g_tiff_message.clear();
  TiffSource source = {&bytes, 0};
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpen("source", "rm", &source, TiffRead, TiffWrite, TiffSeek,
                     TiffClose, TiffSize, nullptr, nullptr),
      TIFFClose);
  uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    *error =
        g_tiff_message.empty() ? "not a TIFF file it reads" : g_tiff_message;
    return false;
  }
  if (TooLargeMaster(width, height)) {
    *error = "";
    read->image.width = static_cast<int>(width);
    read->image.height = static_cast<int>(height);
    return false;
  }
  uint32_t count = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &count, &profile) &&
      profile != nullptr) {
    read->profile.assign(static_cast<const char*>(profile), count);
  }
  if (TIFFNumberOfDirectories(tiff.get()) > 1) {
    SendWarning("it has several pages: only its first is used");
  }
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(),
                                 ORIENTATION_TOPLEFT, 0) ||
      !g_tiff_message.empty()) {
    *error =
        g_tiff_message.empty() ? "its TIFF data is damaged" : g_tiff_message;
    return false;
  }
  RgbaImage& image = read->image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(4 * raster.size());
  // libtiff gives alpha premultiplied.
  for (size_t i = 0; i < raster.size(); ++i) {
    uint32_t pixel = raster[i];
    unsigned alpha = TIFFGetA(pixel);
    unsigned char* out = &image.pixels[4 * i];
    const unsigned channel[3] = {TIFFGetR(pixel), TIFFGetG(pixel),
                                 TIFFGetB(pixel)};
    for (int c = 0; c < 3; ++c) {
      out[c] = alpha == 0 ? 0
                          : static_cast<unsigned char>(std::min(
                                255u, (channel[c] * 255 + alpha / 2) / alpha));
    }
    out[3] = static_cast<unsigned char>(alpha);
  }
  return true;
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

void Open(const DecoderMessage& request, DecoderMessage* answer) {
  const std::string& bytes = request.bytes;
  auto starts = [&](const char* magic, size_t at = 0) {
    size_t size = std::strlen(magic);
    return bytes.size() >= at + size &&
           std::memcmp(bytes.data() + at, magic, size) == 0;
  };
  Read read;
  std::string error;
  bool decoded;
  if (starts("\xff\xd8\xff")) {
    decoded = ReadJpeg(bytes, &read, &error);
  } else if (starts("RIFF") && starts("WEBP", 8)) {
    decoded = ReadWebp(bytes, &read, &error);
  } else if (starts("GIF87a") || starts("GIF89a")) {
    decoded = ReadGif(bytes, &read, &error);
  } else if (starts("II*") || starts("MM")) {
    decoded = ReadTiff(bytes, &read, &error);
  } else {
    *answer = ErrorAnswer("not an image that icnsmake reads");
    return;
  }
  if (!decoded) {
    *answer = error.empty()
                  ? TooLargeAnswer(read.image.width, read.image.height)
                  : ErrorAnswer(error);
    return;
  }
  if (read.source_width == 0) {
    read.source_width = read.image.width;
    read.source_height = read.image.height;
  }
  int factor = ReductionFactor(std::max(read.image.width, read.image.height),
                               read.shrunk);
  if (factor > 1) read.image = Reduced(read.image, factor);
  if (!read.profile.empty()) {
    unsigned char* pixels = read.image.pixels.data();
    ConvertToSrgb(read.profile, 4, pixels, read.image.pixels.size() / 4,
                  pixels);
  }
  Reorient(read.orientation, &read.image);
  answer->kind = MessageKind::kImage;
  answer->image = std::move(read.image);
  answer->set_own_size(read.source_width, read.source_height);
}

void Answer(const DecoderMessage& request, DecoderMessage* answer) {
  if (request.kind == MessageKind::kOpen) return Open(request, answer);
  *answer = ErrorAnswer("a request this decoder doesn't take");
}

}  // namespace

DecoderService RasterDecoderService() { return {Prepare, Answer}; }
