// Names to types and back: the iconset's names, raw element names, and the
// names unpacking gives elements.

#include "icon_names.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "icns_reader.h"
#include "test_support.h"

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

TEST(UnpackNamerTest, NamesElementsAsIcnspackReadsThem) {
  const struct {
    std::string type;
    bool png;
    std::string name;  // "" when left out.
    std::string skipped;
  } kCases[] = {
      {"icp4", true, "icon_16x16.png", ""},
      {"ic10", true, "icon_512x512@2x.png", ""},
      {"ic04", false, "icon_data_ic04", ""},
      // A table of contents describes only its own file.
      {"TOC ", false, "", ""},
      // Data other than PNG goes in raw, and so does a second element of a
      // standard type; a third can't.
      {"ic09", false, "icon_data_ic09", ""},
      {"ic09", true, "icon_512x512.png", ""},
      {"icp4", true, "icon_data_icp4", ""},
      {"icp4", false, "", "icon_data_icp4 is taken by an earlier element"},
      {"ic04", false, "", "icon_data_ic04 is taken by an earlier element"},
      // A type that can't stand in a file name.
      {"\xfd\xd9/\xa8", false, "", "its type can't be part of a file name"},
      {std::string("ab\0c", 4), false, "",
       "its type can't be part of a file name"},
      {"\xc3\xa9\n\x7f", false, "icon_data_\xc3\xa9\n\x7f", ""},
  };
  std::vector<IcnsElement> elements;
  for (const auto& c : kCases) {
    elements.push_back(IcnsElement{
        0,
        static_cast<IconType>(
            ReadUint32(reinterpret_cast<const unsigned char*>(c.type.data()))),
        0});
  }
  std::vector<uint32_t> first_of_type = FirstOfEachType(elements);
  UnpackNamer namer(first_of_type);
  for (size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(kCases[i].type));
    std::string skipped;
    std::string name = namer.Name(i, elements[i].type, kCases[i].png, &skipped);
    EXPECT_EQ(name, kCases[i].name);
    EXPECT_EQ(skipped, kCases[i].skipped);
    if (!name.empty()) {
      EXPECT_EQ(FindIconType(name.c_str()), elements[i].type);
    }
  }
}

}  // namespace

namespace {

// The pixels of each standard PNG name, and the standard name a near miss
// was meant as: another case, @2X, .PNG, or a size that has another name.
TEST(IconsetNameTest, GivesPixelsAndTheNameMeant) {
  const struct {
    const char* name;
    int pixels;
    const char* meant;
  } kCases[] = {
      {"icon_16x16.png", 16, "icon_16x16.png"},
      {"icon_16x16@2x.png", 32, "icon_16x16@2x.png"},
      {"icon_48x48.png", 48, "icon_48x48.png"},
      {"icon_512x512@2x.png", 1024, "icon_512x512@2x.png"},
      {"Icon_16x16.png", 0, "icon_16x16.png"},
      {"icon_16x16@2X.png", 0, "icon_16x16@2x.png"},
      {"ICON_32X32.PNG", 0, "icon_32x32.png"},
      {"icon_1024x1024.png", 0, "icon_512x512@2x.png"},
      {"icon_512x512@2x@2x.png", 0, ""},
      {"icon_64x64@2x.png", 0, "icon_128x128.png"},
      {"icon_20x20.png", 0, ""},
      {"icon_16x32.png", 0, ""},
      {"icon_data_ic10", 0, ""},
      {"notes.txt", 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PixelsOfIconsetName(c.name), c.pixels);
    std::string meant = c.pixels != 0 ? c.name : MeantIconsetName(c.name);
    EXPECT_EQ(meant, c.meant);
  }
}

}  // namespace
