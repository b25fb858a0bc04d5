// Which element gives each file of a PNG iconset, and what is passed over.

#include "png_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "handles.h"
#include "test_support.h"

namespace {

// A classic icon whose data the file no longer holds in full, as when it
// shrank after its framing was read, is passed over with a warning for the
// next element of its size; it never becomes a blank image.
TEST(ExportPngTest, ElementCutShortIsPassedOver) {
  TempDir dir;
  std::string path = dir / "App.icns";
  WriteFile(path, Container(Element("ics8", std::string(256, '\x05')) +
                            Element("ics#", std::string(64, '\xff'))));
  UniqueFd fd(open(path.c_str(), O_RDWR));
  ASSERT_TRUE(fd);
  IcnsFraming framing;
  ASSERT_TRUE(ReadIcnsFraming(fd.get(), 8 + 264 + 72, &framing));
  ASSERT_EQ(framing.fault, "");
  ASSERT_EQ(ftruncate(fd.get(), 8 + 100), 0);
  PngExport image;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      ExportPng(fd.get(), framing, "icon_16x16.png", &image, &warnings));
  EXPECT_EQ(image.copy, nullptr);
  EXPECT_EQ(image.image.width, 0);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "offset 8, type 'ics8': passed over for icon_16x16.png, its "
                "data does not decode to 16x16",
                "offset 272, type 'ics#': passed over for icon_16x16.png, its "
                "data does not decode to 16x16"}));
}

}  // namespace
