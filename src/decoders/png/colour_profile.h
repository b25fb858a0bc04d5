// Embedded colour profiles applied with littleCMS, for icnsmake-png.
#ifndef ICNSPACK_COLOUR_PROFILE_H_
#define ICNSPACK_COLOUR_PROFILE_H_

#include <cstddef>
#include <string>

// Converts count pixels of channels bytes each (4: RGBA; 2: grey and
// alpha) from the colour space of profile, an ICC profile, to sRGB RGBA in
// rgba, which may be pixels itself where channels is 4, relative
// colorimetric, alpha as it is; where the profile can't be used, says so
// through SendWarning and takes the pixels as sRGB.
void ConvertToSrgb(const std::string& profile, int channels,
                   const unsigned char* pixels, size_t count,
                   unsigned char* rgba);

#endif  // ICNSPACK_COLOUR_PROFILE_H_
