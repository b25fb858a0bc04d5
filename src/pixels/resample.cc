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

// A pixel of premultiplied RGBA in floats, worked on whole: one vector
// instruction for four channels.
using Pixel = float __attribute__((vector_size(16)));

Pixel Splat(float value) { return Pixel{value, value, value, value}; }

unsigned char ToByte(float value) {
  return static_cast<unsigned char>(
      std::clamp(static_cast<int>(value + 0.5f), 0, 255));
}

// Source row y of image, premultiplied, filtered across into out.
void FilterRow(const RgbaImage& image, int y, const std::vector<Taps>& across,
               std::vector<Pixel>* premultiplied, Pixel* out) {
  const unsigned char* in =
      &image.pixels[4 * static_cast<size_t>(y) * image.width];
  Pixel* row = premultiplied->data();
  for (int x = 0; x < image.width; ++x, in += 4) {
    float alpha = in[3];
    float scale = alpha / 255;
    row[x] = Pixel{in[0] * scale, in[1] * scale, in[2] * scale, alpha};
  }
  for (size_t x = 0; x < across.size(); ++x) {
    const Taps& taps = across[x];
    const Pixel* pixel = row + taps.first;
    const float* weight = taps.weights.data();
    size_t count = taps.weights.size();
    // Four sums in turn, so that each add need not wait for the one
    // before: the filter is as wide as 384 pixels at 16 from 1024.
    Pixel sums[4] = {Splat(0), Splat(0), Splat(0), Splat(0)};
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      for (int k = 0; k < 4; ++k)
        sums[k] += Splat(weight[i + k]) * pixel[i + k];
    }
    for (; i < count; ++i) sums[0] += Splat(weight[i]) * pixel[i];
    out[x] = (sums[0] + sums[1] + sums[2] + sums[3]) * Splat(taps.coverage);
  }
}

}  // namespace

RgbaImage ResampleLanczos3(const RgbaImage& image, int width, int height) {
  return ResampleInto(
      image, width, height,
      {0, 0, static_cast<double>(width), static_cast<double>(height)});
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
  size_t row_pixels = static_cast<size_t>(width);
  std::vector<Pixel> ring(ring_rows * row_pixels);
  std::vector<Pixel> premultiplied(static_cast<size_t>(image.width));
  std::vector<Pixel> sums(row_pixels);
  RgbaImage result;
  result.width = width;
  result.height = height;
  result.pixels.resize(4 * static_cast<size_t>(width) * height);
  if (ring_rows == 0) return result;
  int next_row = 0;  // The first source row not yet in the ring.
  for (int y = 0; y < height; ++y) {
    const Taps& taps = down[y];
    int end = taps.first + static_cast<int>(taps.weights.size());
    next_row = std::max(next_row, taps.first);
    for (; next_row < end; ++next_row) {
      FilterRow(image, next_row, across, &premultiplied,
                &ring[(next_row % ring_rows) * row_pixels]);
    }
    std::fill(sums.begin(), sums.end(), Splat(0));
    for (size_t t = 0; t < taps.weights.size(); ++t) {
      Pixel weight = Splat(taps.weights[t] * taps.coverage);
      const Pixel* row = &ring[((taps.first + t) % ring_rows) * row_pixels];
      for (size_t i = 0; i < row_pixels; ++i) sums[i] += weight * row[i];
    }
    unsigned char* out = &result.pixels[4 * static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x, out += 4) {
      Pixel sum = sums[x];
      unsigned char alpha = ToByte(sum[3]);
      if (alpha == 0) continue;  // Left 0, colour and all.
      Pixel colour = sum * Splat(255 / sum[3]);
      for (int c = 0; c < 3; ++c) out[c] = ToByte(colour[c]);
      out[3] = alpha;
    }
  }
  return result;
}
