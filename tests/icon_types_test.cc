#include "icon_types.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// The four characters of a type, first one first; "" for no type.
std::string TypeName(IconType type) {
  if (type == 0) return "";
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    name += static_cast<char>((type >> shift) & 0xff);
  }
  return name;
}

TEST(FindIconTypeTest, MapsNamesToTypes) {
  const struct {
    const char* name;
    const char* type;
  } kCases[] = {
      {"icon_16x16.png", "icp4"},
      {"icon_16x16@2x.png", "ic11"},
      {"icon_32x32.png", "icp5"},
      {"icon_32x32@2x.png", "ic12"},
      {"icon_64x64.png", "icp6"},
      {"icon_128x128.png", "ic07"},
      {"icon_128x128@2x.png", "ic13"},
      {"icon_256x256.png", "ic08"},
      {"icon_256x256@2x.png", "ic14"},
      {"icon_512x512.png", "ic09"},
      {"icon_512x512@2x.png", "ic10"},
      // Standard names match whole and by case.
      {"icon_16x16.PNG", ""},
      {"Icon_16x16.png", ""},
      {"icon_16x16.png.bak", ""},
      {"icon_16x16", ""},
      {"icon_64x64@2x.png", ""},
      {"", ""},
      // Raw elements: the prefix and exactly four bytes, kept as they are.
      {"icon_data_ic07", "ic07"},
      {"icon_data_TOC ", "TOC "},
      {"icon_data_ic04", "ic04"},
      {"icon_data_\xc3\xa9\xff\x80", "\xc3\xa9\xff\x80"},
      {"icon_data_", ""},
      {"icon_data_abc", ""},
      {"icon_data_abcde", ""},
      {"icon_data_ic07.png", ""},
      {"ICON_DATA_ic07", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TypeName(FindIconType(c.name)), c.type) << c.name;
  }
}

}  // namespace
