// Box reduction of an image's rows as they come.
#include "row_reducer.h"

#include <algorithm>

RowReducer::RowReducer(uint32_t width, int channels, int factor,
                       unsigned char* out)
    : width_(width),
      channels_(channels),
      factor_(factor),
      out_width_((width + factor - 1) / factor),
      sums_(static_cast<size_t>(out_width_) * channels),
      counts_(out_width_),
      out_(out) {}

void RowReducer::Add(const unsigned char* row) {
  const int alpha_at = channels_ - 1;
  for (uint32_t out_x = 0, x = 0; out_x < out_width_; ++out_x) {
    uint64_t* sum = &sums_[static_cast<size_t>(out_x) * channels_];
    uint32_t end = std::min(width_, x + factor_);
    counts_[out_x] += end - x;
    for (; x < end; ++x) {
      const unsigned char* pixel = row + static_cast<size_t>(x) * channels_;
      uint32_t alpha = pixel[alpha_at];
      for (int c = 0; c < alpha_at; ++c) sum[c] += pixel[c] * alpha;
      sum[alpha_at] += alpha;
    }
  }
  if (++rows_ == factor_) Flush();
}

void RowReducer::Flush() {
  if (rows_ == 0) return;
  int alpha_at = channels_ - 1;
  for (uint32_t x = 0; x < out_width_; ++x) {
    const uint64_t* sum = &sums_[static_cast<size_t>(x) * channels_];
    unsigned char* pixel = out_ + static_cast<size_t>(x) * channels_;
    uint64_t alpha = sum[alpha_at];
    for (int c = 0; c < alpha_at; ++c) {
      pixel[c] = alpha > 0
                     ? static_cast<unsigned char>((sum[c] + alpha / 2) / alpha)
                     : 0;
    }
    pixel[alpha_at] =
        static_cast<unsigned char>((alpha + counts_[x] / 2) / counts_[x]);
  }
  out_ += static_cast<size_t>(out_width_) * channels_;
  std::fill(sums_.begin(), sums_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
  rows_ = 0;
}

RgbaImage BoxReduced(const RgbaImage& image, int factor) {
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
