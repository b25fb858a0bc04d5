// PNG files written by hand around libdeflate: the chunks are few and
// fixed, each row gets the filter that leaves least to compress, and the
// filtered image is compressed in one call, the fastest and densest deflate
// there is.
#include "png_write.h"

#include "rgba_image.h"

#ifdef ICNSPACK_HAVE_DEFLATE
#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// libdeflate's level for an image of this many pixels a side. With the
// filters chosen by entropy, level 3 writes files as small as zlib's level
// 6 with the usual choice, at several times its speed; higher levels gain
// a few per cent more, fast on small images and flat art but slow on large
// photographs, so the largest image, which takes longest, gets the least.
int CompressionLevel(int pixels) {
  return pixels <= 256 ? 9 : pixels <= 512 ? 6 : 3;
}
constexpr unsigned char kSignature[] = {0x89, 'P',  'N',  'G',
                                        '\r', '\n', 0x1a, '\n'};

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

void AppendWord(uint32_t value, std::string* out) {
  const char bytes[4] = {
      static_cast<char>(value >> 24), static_cast<char>(value >> 16),
      static_cast<char>(value >> 8), static_cast<char>(value)};
  out->append(bytes, 4);
}

// Appends a chunk of type with data, its length and CRC.
void AppendChunk(const char* type, const unsigned char* data, size_t size,
                 std::string* out) {
  AppendWord(static_cast<uint32_t>(size), out);
  size_t start = out->size();
  out->append(type, 4);
  out->append(reinterpret_cast<const char*>(data), size);
  AppendWord(libdeflate_crc32(
                 0, reinterpret_cast<const unsigned char*>(out->data()) + start,
                 size + 4),
             out);
}

// The byte that filter makes of row[i], left and above being the bytes a
// pixel before it and the row before (0 beyond the image).
inline unsigned char Filtered(int filter, const unsigned char* row,
                              const unsigned char* above, size_t i) {
  constexpr size_t kPixel = 4;
  int left = i >= kPixel ? row[i - kPixel] : 0;
  int top = above[i];
  int corner = i >= kPixel ? above[i - kPixel] : 0;
  int predicted = 0;
  switch (filter) {
    case 1:
      predicted = left;
      break;
    case 2:
      predicted = top;
      break;
    case 3:
      predicted = (left + top) >> 1;
      break;
    case 4: {
      int to_left = std::abs(top - corner), to_top = std::abs(left - corner);
      int to_corner = std::abs(left + top - 2 * corner);
      predicted = to_left <= to_top && to_left <= to_corner ? left
                  : to_top <= to_corner                     ? top
                                                            : corner;
      break;
    }
  }
  return static_cast<unsigned char>(row[i] - predicted);
}

// row filtered by filter into out; one loop per filter, so that each can
// be vectorized.
template <int filter>
void FilterWith(const unsigned char* row, const unsigned char* above,
                size_t size, unsigned char* out) {
  for (size_t i = 0; i < size; ++i) out[i] = Filtered(filter, row, above, i);
}

// count log2 count, from a table for the counts of an icon's rows.
float CountBits(uint32_t count) {
  constexpr uint32_t kTabled = 4 * 1024;
  static const std::vector<float> table = [] {
    std::vector<float> bits(kTabled + 1, 0);
    for (uint32_t c = 1; c <= kTabled; ++c) {
      bits[c] = static_cast<float>(c * std::log2(static_cast<double>(c)));
    }
    return bits;
  }();
  return count <= kTabled ? table[count]
                          : static_cast<float>(
                                count * std::log2(static_cast<double>(count)));
}

// Of the five filters, the one whose bytes of row would take the fewest
// bits by their own frequencies: a closer guess at what deflate makes of a
// row than the usual sum of their magnitudes, and a smaller file at a
// faster level. Every other byte is enough to tell.
int ChooseFilter(const unsigned char* row, const unsigned char* above,
                 size_t size) {
  uint32_t counts[5][256] = {};
  for (size_t i = 0; i < size; i += 2) {
    for (int filter = 0; filter < 5; ++filter) {
      ++counts[filter][Filtered(filter, row, above, i)];
    }
  }
  int best = 0;
  float best_cost = 0;
  for (int filter = 0; filter < 5; ++filter) {
    // The row's entropy, less the constant size log2 size.
    float cost = 0;
    for (uint32_t count : counts[filter]) cost -= CountBits(count);
    if (filter == 0 || cost < best_cost) {
      best_cost = cost;
      best = filter;
    }
  }
  return best;
}

}  // namespace

bool CanWritePng() { return true; }

std::string EncodePng(const unsigned char* rgba, int width, int height) {
  size_t row_size = 4 * static_cast<size_t>(width);
  // Fresh pages cost more than the work done in them: each thread keeps
  // its buffers for the next image.
  thread_local std::vector<unsigned char, PrefaultedAllocator<unsigned char>>
      filtered;
  // Room for the worst case, which deflate never comes near: left
  // unwritten, so that only the pages it fills are ever touched.
  thread_local std::unique_ptr<unsigned char[]> compressed;
  thread_local size_t compressed_room = 0;
  filtered.resize((row_size + 1) * height);
  std::vector<unsigned char> zeros(row_size, 0);
  using Filter = void (*)(const unsigned char*, const unsigned char*, size_t,
                          unsigned char*);
  static constexpr Filter kFilters[] = {FilterWith<0>, FilterWith<1>,
                                        FilterWith<2>, FilterWith<3>,
                                        FilterWith<4>};
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = rgba + y * row_size;
    const unsigned char* above = y > 0 ? row - row_size : zeros.data();
    int filter = ChooseFilter(row, above, row_size);
    unsigned char* out = &filtered[y * (row_size + 1)];
    out[0] = static_cast<unsigned char>(filter);
    kFilters[filter](row, above, row_size, out + 1);
  }
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(CompressionLevel(std::max(width, height))));
  if (!compressor) return "";
  size_t room =
      libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  if (room > compressed_room) {
    compressed.reset(new unsigned char[room]);
    compressed_room = room;
  }
  size_t size =
      libdeflate_zlib_compress(compressor.get(), filtered.data(),
                               filtered.size(), compressed.get(), room);
  if (size == 0) return "";
  // 8-bit RGBA, deflate, adaptive filtering, no interlacing.
  unsigned char header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  header[8] = 8;
  header[9] = 6;
  // The file's whole size at once: grown as it is written, it would copy
  // the data as often as it grew.
  constexpr size_t kChunkFrame = 12;  // Length, type and CRC.
  std::string png;
  png.reserve(sizeof(kSignature) + 3 * kChunkFrame + sizeof(header) + size);
  png.append(reinterpret_cast<const char*>(kSignature), sizeof(kSignature));
  AppendChunk("IHDR", header, sizeof(header), &png);
  AppendChunk("IDAT", compressed.get(), size, &png);
  AppendChunk("IEND", nullptr, 0, &png);
  return png;
}

#else

bool CanWritePng() { return false; }

std::string EncodePng(const unsigned char*, int, int) { return ""; }

#endif
