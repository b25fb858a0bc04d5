// JPEG 2000 icons: their headers checked, then decoded with OpenJPEG.
#include "jpeg2000.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "byte_copy.h"
#include "icns_format.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "messages.h"

namespace {

// Before the decoder fills in an image, it sets up bookkeeping for each
// tile of the grid: some 6 KiB, and 1 KiB more for each component. The
// image itself takes 4 bytes a sample.
constexpr uint64_t kTileCost = 6 * 1024;
constexpr uint64_t kTileComponentCost = 1024;
constexpr uint64_t kSampleCost = 4;
// Icons have a handful of boxes before their codestream; this many can
// only be a file made to keep the reader busy.
constexpr int kMaxBoxes = 1000;
constexpr unsigned char kCodestreamStart[] = {0xff, 0x4f, 0xff, 0x51};
// A JP2 file's signature box, the longest of the two starts.
constexpr size_t kSignatureSize = 12;

uint32_t ReadUint16(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
}

uint64_t CeilDivide(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Checks the size marker of the codestream of size bytes at offset.
std::string CheckCodestream(int fd, uint64_t offset, uint64_t size,
                            uint32_t max_pixels, Jpeg2000Header* header) {
  // SOC, then SIZ: its length, capabilities, the reference grid's size,
  // the image's and the first tile's offsets on it, the tiles' size, and
  // the components with 3 bytes each.
  unsigned char siz[42];
  if (size < sizeof(siz) || ReadAt(fd, offset, siz, sizeof(siz)) !=
                                static_cast<ssize_t>(sizeof(siz))) {
    return "codestream header cut short";
  }
  if (std::memcmp(siz, kCodestreamStart, sizeof(kCodestreamStart)) != 0) {
    return "codestream does not start with its size marker";
  }
  uint64_t grid_width = ReadUint32(siz + 8), grid_height = ReadUint32(siz + 12);
  uint64_t image_x = ReadUint32(siz + 16), image_y = ReadUint32(siz + 20);
  uint64_t tile_width = ReadUint32(siz + 24),
           tile_height = ReadUint32(siz + 28);
  uint64_t tile_x = ReadUint32(siz + 32), tile_y = ReadUint32(siz + 36);
  uint32_t components = ReadUint16(siz + 40);
  if (grid_width <= image_x || grid_height <= image_y) {
    return "codestream states an empty image";
  }
  header->width = static_cast<uint32_t>(grid_width - image_x);
  header->height = static_cast<uint32_t>(grid_height - image_y);
  header->components = components;
  if (header->width > max_pixels || header->height > max_pixels) {
    return "image of " + SizeText(header->width, header->height) +
           " is larger than " + SizeText(max_pixels, max_pixels);
  }
  if (components < 1 || components > 4) {
    return std::to_string(components) + " components, not 1 to 4";
  }
  unsigned char sampling[3 * 4];
  size_t sampling_size = 3 * components;
  if (ReadUint16(siz + 4) != 38 + sampling_size ||
      size < sizeof(siz) + sampling_size ||
      ReadAt(fd, offset + sizeof(siz), sampling, sampling_size) !=
          static_cast<ssize_t>(sampling_size)) {
    return "codestream header cut short";
  }
  for (uint32_t c = 0; c < components; ++c) {
    if (sampling[3 * c + 1] == 0 || sampling[3 * c + 2] == 0) {
      return "component of no size";
    }
  }
  if (tile_width == 0 || tile_height == 0 || tile_x > image_x ||
      tile_y > image_y || tile_x + tile_width <= image_x ||
      tile_y + tile_height <= image_y) {
    return "tile grid does not cover the image";
  }
  header->tiles = CeilDivide(grid_width - tile_x, tile_width) *
                  CeilDivide(grid_height - tile_y, tile_height);
  uint64_t image_cost =
      uint64_t{header->width} * header->height * components * kSampleCost;
  if (header->tiles > 1 &&
      header->tiles >
          image_cost / (kTileCost + components * kTileComponentCost)) {
    return "tile grid of " + std::to_string(header->tiles) +
           " tiles would take more memory than the image";
  }
  return "";
}

// A box of a JP2 file: its type and where its content lies.
struct Box {
  uint32_t type = 0;
  uint64_t content = 0;  // Offset of its content.
  uint64_t end = 0;      // Offset just past it.
};

// Reads the header of the box at `at`, which must end by `end`; false where
// it doesn't or can't be read.
bool ReadBox(int fd, uint64_t at, uint64_t end, Box* box) {
  unsigned char head[16];
  if (end - at < 8 || ReadAt(fd, at, head, 8) != 8) return false;
  uint64_t length = ReadUint32(head);
  box->type = ReadUint32(head + 4);
  box->content = at + 8;
  if (length == 1) {
    if (end - at < 16 || ReadAt(fd, at + 8, head + 8, 8) != 8) return false;
    length = uint64_t{ReadUint32(head + 8)} << 32 | ReadUint32(head + 12);
    box->content = at + 16;
  } else if (length == 0) {
    length = end - at;  // The last box runs to the end.
  }
  if (length < box->content - at || length > end - at) return false;
  box->end = at + length;
  return true;
}

// Checks the JP2 header box (the image header's size and components, and
// a palette's, which the decoder expands into components) that spans
// [at, end).
std::string CheckJp2HeaderBox(int fd, uint64_t at, uint64_t end,
                              uint32_t max_pixels) {
  for (int boxes = 0; at < end; ++boxes) {
    Box box;
    if (boxes == kMaxBoxes || !ReadBox(fd, at, end, &box)) {
      return "JP2 header box is damaged";
    }
    unsigned char content[10];
    size_t wanted = box.type == IconTypeOf("ihdr")   ? 10
                    : box.type == IconTypeOf("pclr") ? 3
                                                     : 0;
    if (wanted > 0 && (box.end - box.content < wanted ||
                       ReadAt(fd, box.content, content, wanted) !=
                           static_cast<ssize_t>(wanted))) {
      return "JP2 header box is damaged";
    }
    if (box.type == IconTypeOf("ihdr")) {
      uint32_t height = ReadUint32(content), width = ReadUint32(content + 4);
      uint32_t components = ReadUint16(content + 8);
      if (width > max_pixels || height > max_pixels) {
        return "image of " + SizeText(width, height) + " is larger than " +
               SizeText(max_pixels, max_pixels);
      }
      if (components < 1 || components > 4) {
        return std::to_string(components) + " components, not 1 to 4";
      }
    } else if (box.type == IconTypeOf("pclr") && content[2] > 4) {
      return "palette of " + std::to_string(content[2]) +
             " components, not 1 to 4";
    }
    at = box.end;
  }
  return "";
}

}  // namespace

std::string CheckJpeg2000Header(int fd, uint64_t offset, uint64_t size,
                                uint32_t max_pixels, Jpeg2000Header* header) {
  *header = Jpeg2000Header();
  unsigned char head[kSignatureSize];
  ssize_t got =
      ReadAt(fd, offset, head, std::min<uint64_t>(size, sizeof(head)));
  if (got < 0 || !IsJpeg2000(head, static_cast<size_t>(got))) {
    return "not JPEG 2000";
  }
  if (head[0] == 0xff) {
    return CheckCodestream(fd, offset, size, max_pixels, header);
  }
  // A JP2 file: boxes, the header box among them, up to the codestream.
  uint64_t at = offset, end = offset + size;
  for (int boxes = 0; at < end; ++boxes) {
    Box box;
    if (boxes == kMaxBoxes || !ReadBox(fd, at, end, &box)) {
      return "JP2 box is damaged";
    }
    if (box.type == IconTypeOf("jp2h")) {
      std::string problem =
          CheckJp2HeaderBox(fd, box.content, box.end, max_pixels);
      if (!problem.empty()) return problem;
    } else if (box.type == IconTypeOf("jp2c")) {
      return CheckCodestream(fd, box.content, box.end - box.content, max_pixels,
                             header);
    }
    at = box.end;
  }
  return "JP2 file holds no codestream";
}

#ifdef ICNSPACK_HAVE_OPENJPEG
#include <openjpeg.h>

#include <memory>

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
    *error = "image of " + SizeText(w, h) + " is larger than " +
             SizeText(max_pixels, max_pixels);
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
