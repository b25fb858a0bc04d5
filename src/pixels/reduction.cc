// The one rule of reducing large masters.
#include "reduction.h"

bool TooLargeMaster(long long width, long long height) {
  return width > kMaxMasterPixels || height > kMaxMasterPixels;
}

int LoadShrink(int longer) {
  int shrink = 1;
  while (longer > kMaxImagePixels && shrink < 8 &&
         longer / shrink > kReducedMasterPixels) {
    shrink *= 2;
  }
  return shrink;
}

int ReductionFactor(int longer, bool shrunk) {
  if (longer <= kMaxImagePixels && !(shrunk && longer > kReducedMasterPixels)) {
    return 1;
  }
  return (longer + kReducedMasterPixels - 1) / kReducedMasterPixels;
}
