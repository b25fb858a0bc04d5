// How large a master a decoder reads, and how one larger than an icon
// needs is reduced as it is decoded: one rule, which every decoder follows.
#ifndef ICNSPACK_REDUCTION_H_
#define ICNSPACK_REDUCTION_H_

// The largest image a decoder decodes or renders, wide or high; larger
// ones are refused before their pixels are decoded: an icon needs no more,
// and each pixel costs 4 bytes and more while it is worked on.
constexpr int kMaxImagePixels = 4096;

// The largest master a decoder reads, wide or high: one larger than
// kMaxImagePixels is reduced as it is decoded to at most
// kReducedMasterPixels, twice the largest icon, which Lanczos-3 still
// resamples from at its best and a good deal faster.
constexpr int kMaxMasterPixels = 16384;
constexpr int kReducedMasterPixels = 2048;

// Whether a master of width x height is larger than any a decoder reads.
bool TooLargeMaster(long long width, long long height);

// The power of two, up to 8, that a decoder able to shrink a master as it
// loads it (JPEG by its DCT) divides one of longer pixels by: none at or
// below kMaxImagePixels, else the least that brings it to
// kReducedMasterPixels or less.
int LoadShrink(int longer);

// The whole factor by which a master of longer pixels, as loaded, is then
// box-reduced: to at most kReducedMasterPixels where it is larger than
// kMaxImagePixels, or larger than kReducedMasterPixels having been shrunk
// on load; else 1.
int ReductionFactor(int longer, bool shrunk);

#endif  // ICNSPACK_REDUCTION_H_
