// Any bytes as a JPEG 2000 element: decoding gives an image of at most
// 1024 x 1024 whose pixels fill the buffer exactly, or refuses with a
// reason; either way nothing crashes, leaks or runs away.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "jpeg2000.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("jpeg2000", 0);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  std::string error;
  if (DecodeJpeg2000(fd, 0, size, 1024, &width, &height, &rgba, &error)) {
    Check(width > 0 && height > 0 && width <= 1024 && height <= 1024);
    Check(rgba.size() == 4u * static_cast<size_t>(width) * height);
  } else {
    Check(!error.empty());
  }
  return 0;
}
