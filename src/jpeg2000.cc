#include "jpeg2000.h"

#ifdef ICNSPACK_HAVE_OPENJPEG
#include <openjpeg.h>

#include <algorithm>
#include <memory>

#include "byte_copy.h"
#include "image_sniff.h"

namespace {

// The element's bytes, as OpenJPEG asks for them.
struct Source {
  int fd;
  uint64_t offset;
  uint64_t size;
  uint64_t at;
};

OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto source = static_cast<Source*>(user);
  if (source->at >= source->size) return static_cast<OPJ_SIZE_T>(-1);
  size_t wanted =
      static_cast<size_t>(std::min<uint64_t>(bytes, source->size - source->at));
  ssize_t got = ReadAt(source->fd, source->offset + source->at, buffer, wanted);
  if (got <= 0) return static_cast<OPJ_SIZE_T>(-1);
  source->at += static_cast<uint64_t>(got);
  return static_cast<OPJ_SIZE_T>(got);
}

OPJ_OFF_T SkipSource(OPJ_OFF_T bytes, void* user) {
  auto source = static_cast<Source*>(user);
  if (bytes < 0 || source->at + static_cast<uint64_t>(bytes) > source->size) {
    return -1;
  }
  source->at += static_cast<uint64_t>(bytes);
  return bytes;
}

OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user) {
  auto source = static_cast<Source*>(user);
  if (to < 0 || static_cast<uint64_t>(to) > source->size) return OPJ_FALSE;
  source->at = static_cast<uint64_t>(to);
  return OPJ_TRUE;
}

void KeepError(const char* message, void* user) {
  auto error = static_cast<std::string*>(user);
  if (error->empty()) {
    *error = message;
    while (!error->empty() && error->back() == '\n') error->pop_back();
  }
}

void Ignore(const char*, void*) {}

struct StreamCloser {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct CodecCloser {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageCloser {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Sample i of component as 8 bits.
unsigned char Sample(const opj_image_comp_t& component, size_t i) {
  int value = component.data[i];
  int precision = static_cast<int>(component.prec);
  if (component.sgnd) value += 1 << (precision - 1);
  value = precision > 8 ? value >> (precision - 8)
                        : value * 255 / ((1 << precision) - 1);
  return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

}  // namespace

bool CanDecodeJpeg2000() { return true; }

bool DecodeJpeg2000(int fd, uint64_t offset, uint64_t size, uint32_t max_pixels,
                    int* width, int* height, std::vector<unsigned char>* rgba,
                    std::string* error) {
  Jpeg2000Header checked;
  *error = CheckJpeg2000Header(fd, offset, size, max_pixels, &checked);
  if (!error->empty()) return false;
  unsigned char head[1] = {};
  if (ReadAt(fd, offset, head, 1) != 1) {
    *error = "not JPEG 2000";
    return false;
  }
  Source source = {fd, offset, size, 0};
  std::unique_ptr<opj_stream_t, StreamCloser> stream(
      opj_stream_create(64 * 1024, OPJ_TRUE));
  std::unique_ptr<opj_codec_t, CodecCloser> codec(
      opj_create_decompress(head[0] == 0xff ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!stream || !codec) {
    *error = "out of memory";
    return false;
  }
  opj_stream_set_user_data(stream.get(), &source, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), ReadSource);
  opj_stream_set_skip_function(stream.get(), SkipSource);
  opj_stream_set_seek_function(stream.get(), SeekSource);
  opj_set_error_handler(codec.get(), KeepError, error);
  opj_set_warning_handler(codec.get(), Ignore, nullptr);
  opj_set_info_handler(codec.get(), Ignore, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);

  opj_image_t* raw_image = nullptr;
  bool header = opj_setup_decoder(codec.get(), &parameters) &&
                opj_read_header(stream.get(), codec.get(), &raw_image);
  std::unique_ptr<opj_image_t, ImageCloser> image(raw_image);
  if (!header || !image) {
    if (error->empty()) *error = "header refused";
    return false;
  }
  int64_t w = static_cast<int64_t>(image->x1) - image->x0;
  int64_t h = static_cast<int64_t>(image->y1) - image->y0;
  // The decoder's own reading of the size, which the check above has
  // already bounded, bounds the buffers below.
  if (w <= 0 || h <= 0 || w > max_pixels || h > max_pixels) {
    *error = "image of " + PixelSize(w, h) + " is larger than " +
             PixelSize(max_pixels, max_pixels);
    return false;
  }
  if (image->numcomps < 1 || image->numcomps > 4 ||
      (image->color_space != OPJ_CLRSPC_UNKNOWN &&
       image->color_space != OPJ_CLRSPC_UNSPECIFIED &&
       image->color_space != OPJ_CLRSPC_SRGB &&
       image->color_space != OPJ_CLRSPC_GRAY)) {
    *error = "colour space or components not supported";
    return false;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    if (error->empty()) *error = "stream refused";
    return false;
  }
  size_t count = static_cast<size_t>(w * h);
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& component = image->comps[c];
    if (component.data == nullptr || component.w != w || component.h != h ||
        component.prec < 1 || component.prec > 16) {
      *error = "components of other sizes not supported";
      return false;
    }
  }
  rgba->assign(4 * count, 0xff);
  bool grey = image->numcomps < 3;
  for (size_t i = 0; i < count; ++i) {
    unsigned char* pixel = &(*rgba)[4 * i];
    for (int c = 0; c < 3; ++c)
      pixel[c] = Sample(image->comps[grey ? 0 : c], i);
    if (image->numcomps == 2 || image->numcomps == 4) {
      pixel[3] = Sample(image->comps[image->numcomps - 1], i);
    }
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

#else

bool CanDecodeJpeg2000() { return false; }

bool DecodeJpeg2000(int, uint64_t, uint64_t, uint32_t, int*, int*,
                    std::vector<unsigned char>*, std::string* error) {
  *error = "this build has no JPEG 2000 decoder (OpenJPEG)";
  return false;
}

#endif
