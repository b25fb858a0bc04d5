// Separable Lanczos-3 through a ring of filtered rows, so that memory
// stays small whatever the size.
#include "resample.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3;

double Sinc(double x) {
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}

double Lanczos3(double x) {
  return std::fabs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0;
}

// The source pixels and weights that make one output pixel, and how much
// of that pixel the image covers.
struct Taps {
  int first = 0;
  std::vector<float> weights;  // None where the image misses the pixel.
  float coverage = 0;
};

// For each of out pixels, of which [start, start + extent) shows in pixels
// of the image, which of those count and how much: the filter centred on
// the output pixel's centre, stretched by in / extent, and its weights
// scaled to sum to 1 over the pixels inside the image.
std::vector<Taps> MakeTaps(int in, int out, double start, double extent) {
  double scale = in / extent;
  double support = kLobes * std::max(1.0, scale);
  std::vector<Taps> taps(out);
  for (int x = 0; x < out; ++x) {
    double coverage =
        std::min(x + 1.0, start + extent) - std::max<double>(x, start);
    if (coverage <= 0) continue;
    double centre = (x + 0.5 - start) * scale;
    int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    int last = std::min(in, static_cast<int>(std::ceil(centre + support)));
    std::vector<double> weights;
    double sum = 0;
    for (int i = first; i < last; ++i) {
      double weight = Lanczos3((i + 0.5 - centre) / std::max(1.0, scale));
      weights.push_back(weight);
      sum += weight;
    }
    if (weights.empty() || sum == 0) continue;
    taps[x].first = first;
    taps[x].coverage = static_cast<float>(std::min(1.0, coverage));
    for (double weight : weights) {
      taps[x].weights.push_back(static_cast<float>(weight / sum));
    }
  }
  return taps;
}

unsigned char ToByte(double value) {
  return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// Source row y of image, premultiplied, filtered across into out: width
// pixels of 4 floats.
void FilterRow(const RgbaImage& image, int y, const std::vector<Taps>& across,
               std::vector<float>* premultiplied, float* out) {
  const unsigned char* in =
      &image.pixels[4 * static_cast<size_t>(y) * image.width];
  float* row = premultiplied->data();
  for (int x = 0; x < image.width; ++x) {
    float alpha = in[4 * x + 3];
    for (int c = 0; c < 3; ++c) row[4 * x + c] = in[4 * x + c] * alpha / 255;
    row[4 * x + 3] = alpha;
  }
  for (size_t x = 0; x < across.size(); ++x) {
    const Taps& taps = across[x];
    float sum[4] = {0, 0, 0, 0};
    const float* pixel = row + 4 * taps.first;
    for (float weight : taps.weights) {
      for (int c = 0; c < 4; ++c) sum[c] += weight * pixel[c];
      pixel += 4;
    }
    for (int c = 0; c < 4; ++c) out[4 * x + c] = sum[c] * taps.coverage;
  }
}

}  // namespace

RgbaImage ResampleLanczos3(const RgbaImage& image, int width, int height) {
  return ResampleInto(image, width, height,
                      {0, 0, static_cast<double>(width),
                       static_cast<double>(height)});
}

RgbaImage ResampleInto(const RgbaImage& image, int width, int height,
                       const Placement& placement) {
  // Across each source row as it is needed, then down; a ring holds the
  // filtered rows that one output row takes.
  std::vector<Taps> across =
      MakeTaps(image.width, width, placement.x, placement.width);
  std::vector<Taps> down =
      MakeTaps(image.height, height, placement.y, placement.height);
  size_t ring_rows = 0;
  for (const Taps& taps : down) {
    ring_rows = std::max(ring_rows, taps.weights.size());
  }
  size_t row_floats = 4 * static_cast<size_t>(width);
  std::vector<float> ring(ring_rows * row_floats);
  std::vector<float> premultiplied(4 * static_cast<size_t>(image.width));
  std::vector<float> sums(row_floats);
  RgbaImage result;
  result.width = width;
  result.height = height;
  result.pixels.assign(4 * static_cast<size_t>(width) * height, 0);
  if (ring_rows == 0) return result;
  int next_row = 0;  // The first source row not yet in the ring.
  for (int y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    int end = taps.first + static_cast<int>(taps.weights.size());
    next_row = std::max(next_row, taps.first);
    for (; next_row < end; ++next_row) {
      FilterRow(image, next_row, across, &premultiplied,
                &ring[(next_row % ring_rows) * row_floats]);
    }
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (size_t t = 0; t < taps.weights.size(); ++t) {
      float weight = taps.weights[t] * taps.coverage;
      const float* row = &ring[((taps.first + t) % ring_rows) * row_floats];
      for (size_t i = 0; i < row_floats; ++i) sums[i] += weight * row[i];
    }
    unsigned char* out = &result.pixels[4 * static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const float* sum = &sums[4 * x];
      unsigned char alpha = ToByte(sum[3]);
      if (alpha == 0) {
        std::fill(out + 4 * x, out + 4 * x + 4, 0);
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        out[4 * x + c] = ToByte(sum[c] * 255 / sum[3]);
      }
      out[4 * x + 3] = alpha;
    }
  }
  return result;
}
