// Reading a colour as the command line gives it; sRGB's transfer curve.
#include "colour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool ParseColour(const std::string& text, Colour* colour) {
  if (text == "none") {
    *colour = {0, 0, 0, 0};
    return true;
  }
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#' ||
      text.find_first_not_of("0123456789abcdefABCDEF", 1) !=
          std::string::npos) {
    return false;
  }
  auto channel = [&](size_t at) {
    return static_cast<uint8_t>(
        std::strtoul(text.substr(at, 2).c_str(), nullptr, 16));
  };
  *colour = {channel(1), channel(3), channel(5),
             text.size() == 9 ? channel(7) : uint8_t{255}};
  return true;
}

double SrgbToLinear(double value) {
  return value <= 0.04045 ? value / 12.92
                          : std::pow((value + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double value) {
  value = std::min(1.0, std::max(0.0, value));
  return value <= 0.0031308 ? value * 12.92
                            : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}
