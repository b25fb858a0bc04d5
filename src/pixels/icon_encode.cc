// Encoding ARGB icon data, the 16 and 32 pixel images icnsmake writes.
#include "icon_encode.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr size_t kMaxLiteral = 128;
constexpr size_t kMinRepeat = 3;
constexpr size_t kMaxRepeat = 130;

}  // namespace

void EncodeRunLength(const unsigned char* data, size_t count, size_t stride,
                     std::string* out) {
  auto at = [&](size_t i) { return data[i * stride]; };
  size_t literal_start = 0;  // Of the bytes not yet written.
  auto flush_literals = [&](size_t end) {
    while (literal_start < end) {
      size_t run = std::min(kMaxLiteral, end - literal_start);
      *out += static_cast<char>(run - 1);
      for (size_t i = 0; i < run; ++i) {
        *out += static_cast<char>(at(literal_start + i));
      }
      literal_start += run;
    }
  };
  for (size_t i = 0; i < count;) {
    size_t run = 1;
    while (i + run < count && run < kMaxRepeat && at(i + run) == at(i)) ++run;
    // Two equal bytes cost as much as a repeat among literals: only three
    // or more are worth one.
    if (run < kMinRepeat) {
      i += run;
      continue;
    }
    flush_literals(i);
    *out += static_cast<char>(run + 125);
    *out += static_cast<char>(at(i));
    i += run;
    literal_start = i;
  }
  flush_literals(count);
}

std::string EncodeArgb(const unsigned char* rgba, int pixels) {
  size_t count = static_cast<size_t>(pixels) * static_cast<size_t>(pixels);
  std::string data = "ARGB";
  for (int channel : {3, 0, 1, 2}) {
    EncodeRunLength(rgba + channel, count, 4, &data);
  }
  data += '\0';
  return data;
}
