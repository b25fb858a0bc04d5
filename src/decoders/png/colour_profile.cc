// littleCMS from an embedded profile to sRGB, its complaints sent on.
#include "colour_profile.h"

#include <lcms2.h>

#include <cstring>

#include "decoder.h"

namespace {

void OnCmsError(cmsContext, cmsUInt32Number, const char* text) {
  SendWarning(std::string("colour profile: ") + text);
}

}  // namespace

void ConvertToSrgb(const std::string& profile, int channels,
                   const unsigned char* pixels, size_t count,
                   unsigned char* rgba) {
  cmsSetLogErrorHandler(OnCmsError);
  cmsHPROFILE embedded = cmsOpenProfileFromMem(
      profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = nullptr;
  if (embedded != nullptr && srgb != nullptr) {
    cmsColorSpaceSignature space = cmsGetColorSpace(embedded);
    bool fits =
        channels == 2 ? space == cmsSigGrayData : space == cmsSigRgbData;
    if (fits) {
      transform = cmsCreateTransform(
          embedded, channels == 2 ? TYPE_GRAYA_8 : TYPE_RGBA_8, srgb,
          TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
    }
  }
  if (transform != nullptr) {
    cmsDoTransform(transform, pixels, rgba,
                   static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(transform);
  } else {
    SendWarning("its colour profile can't be used, so it is taken as sRGB");
    for (size_t i = 0; i < count; ++i) {
      const unsigned char* in = pixels + channels * i;
      unsigned char* out = rgba + 4 * i;
      if (channels == 2) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = in[1];
      } else if (out != in) {
        std::memcpy(out, in, 4);
      }
    }
  }
  if (embedded != nullptr) cmsCloseProfile(embedded);
  if (srgb != nullptr) cmsCloseProfile(srgb);
}
