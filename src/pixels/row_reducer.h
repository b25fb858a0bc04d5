// Box reduction of an image by a whole factor as its rows come, so that a
// large image is never held whole.
#ifndef ICNSPACK_ROW_REDUCER_H_
#define ICNSPACK_ROW_REDUCER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgba_image.h"

// Box sums of rows of channels bytes a pixel, factor by factor pixels,
// alpha last, in premultiplied alpha, so that transparent pixels lend no
// colour; rows of (width + factor - 1) / factor pixels written to out.
class RowReducer {
 public:
  RowReducer(uint32_t width, int channels, int factor, unsigned char* out);

  // Adds one row; writes a row of out where factor rows are in.
  void Add(const unsigned char* row);

  // Writes what rows are left, a last row of fewer.
  void Flush();

 private:
  uint32_t width_;
  int channels_, factor_;
  uint32_t out_width_;
  std::vector<uint64_t> sums_;
  std::vector<uint32_t> counts_;
  unsigned char* out_;
  int rows_ = 0;
};

// image box-reduced by factor, a last row and column of fewer pixels.
RgbaImage BoxReduced(const RgbaImage& image, int factor);

#endif  // ICNSPACK_ROW_REDUCER_H_
