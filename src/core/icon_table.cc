// The table of every known icon type, and its lookups.
#include "icon_table.h"

namespace {

constexpr IconType kNoMask = 0;

// icp6 stands twice: it holds 64 pixels by its name, and 48 in some files.
// Its 64-pixel row comes first, for FindIconTypeRow.
constexpr IconTypeRow kIconTypes[] = {
    // type, pixels, storage, iconset name, mask, PNG file, place made.
    {IconTypeOf("ic04"), 16, Storage::kArgb, nullptr, kNoMask, "icon_16x16.png",
     2},
    {IconTypeOf("icp4"), 16, Storage::kSmallImage, "icon_16x16.png", kNoMask,
     "icon_16x16.png", 0},
    {IconTypeOf("is32"), 16, Storage::kRunLengthRgb, nullptr,
     IconTypeOf("s8mk"), "icon_16x16.png", 0},
    {IconTypeOf("ics8"), 16, Storage::kEightBit, nullptr, IconTypeOf("ics#"),
     "icon_16x16.png", 0},
    {IconTypeOf("ics4"), 16, Storage::kFourBit, nullptr, IconTypeOf("ics#"),
     "icon_16x16.png", 0},
    {IconTypeOf("ics#"), 16, Storage::kOneBit, nullptr, kNoMask,
     "icon_16x16.png", 0},
    {IconTypeOf("ic11"), 32, Storage::kImage, "icon_16x16@2x.png", kNoMask,
     "icon_16x16@2x.png", 8},
    {IconTypeOf("ic05"), 32, Storage::kArgb, nullptr, kNoMask, "icon_32x32.png",
     3},
    {IconTypeOf("icp5"), 32, Storage::kSmallImage, "icon_32x32.png", kNoMask,
     "icon_32x32.png", 0},
    {IconTypeOf("il32"), 32, Storage::kRunLengthRgb, nullptr,
     IconTypeOf("l8mk"), "icon_32x32.png", 0},
    {IconTypeOf("icl8"), 32, Storage::kEightBit, nullptr, IconTypeOf("ICN#"),
     "icon_32x32.png", 0},
    {IconTypeOf("icl4"), 32, Storage::kFourBit, nullptr, IconTypeOf("ICN#"),
     "icon_32x32.png", 0},
    {IconTypeOf("ICN#"), 32, Storage::kOneBit, nullptr, kNoMask,
     "icon_32x32.png", 0},
    {IconTypeOf("ic12"), 64, Storage::kImage, "icon_32x32@2x.png", kNoMask,
     "icon_32x32@2x.png", 9},
    {IconTypeOf("icp6"), 64, Storage::kSmallImage, "icon_64x64.png", kNoMask,
     "icon_64x64.png", 0},
    {IconTypeOf("ih32"), 48, Storage::kRunLengthRgb, nullptr,
     IconTypeOf("h8mk"), "icon_48x48.png", 0},
    {IconTypeOf("icp6"), 48, Storage::kSmallImage, nullptr, kNoMask,
     "icon_48x48.png", 0},
    {IconTypeOf("ich8"), 48, Storage::kEightBit, nullptr, IconTypeOf("ich#"),
     "icon_48x48.png", 0},
    {IconTypeOf("ich4"), 48, Storage::kFourBit, nullptr, IconTypeOf("ich#"),
     "icon_48x48.png", 0},
    {IconTypeOf("ich#"), 48, Storage::kOneBit, nullptr, kNoMask,
     "icon_48x48.png", 0},
    {IconTypeOf("ic07"), 128, Storage::kImage, "icon_128x128.png", kNoMask,
     "icon_128x128.png", 4},
    {IconTypeOf("it32"), 128, Storage::kRunLengthRgb, nullptr,
     IconTypeOf("t8mk"), "icon_128x128.png", 0},
    {IconTypeOf("ic13"), 256, Storage::kImage, "icon_128x128@2x.png", kNoMask,
     "icon_128x128@2x.png", 10},
    {IconTypeOf("ic08"), 256, Storage::kImage, "icon_256x256.png", kNoMask,
     "icon_256x256.png", 5},
    {IconTypeOf("ic14"), 512, Storage::kImage, "icon_256x256@2x.png", kNoMask,
     "icon_256x256@2x.png", 11},
    {IconTypeOf("ic09"), 512, Storage::kImage, "icon_512x512.png", kNoMask,
     "icon_512x512.png", 6},
    {IconTypeOf("ic10"), 1024, Storage::kImage, "icon_512x512@2x.png", kNoMask,
     "icon_512x512@2x.png", 7},
    // Parts of other images, and the table of contents.
    {IconTypeOf("s8mk"), 16, Storage::kMask, nullptr, kNoMask, nullptr, 0},
    {IconTypeOf("l8mk"), 32, Storage::kMask, nullptr, kNoMask, nullptr, 0},
    {IconTypeOf("h8mk"), 48, Storage::kMask, nullptr, kNoMask, nullptr, 0},
    {IconTypeOf("t8mk"), 128, Storage::kMask, nullptr, kNoMask, nullptr, 0},
    {IconTypeOf("TOC "), 0, Storage::kTableOfContents, nullptr, kNoMask,
     nullptr, 1},
};

}  // namespace

IconTypeRows IconTable() {
  return {kIconTypes, kIconTypes + sizeof(kIconTypes) / sizeof(kIconTypes[0])};
}

const IconTypeRow* FindIconTypeRow(IconType type) {
  for (const IconTypeRow& row : IconTable()) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

const char* StorageName(Storage storage) {
  switch (storage) {
    case Storage::kRunLengthRgb:
      return "run-length RGB";
    case Storage::kMask:
      return "8-bit mask";
    case Storage::kOneBit:
      return "1-bit icon and mask";
    case Storage::kFourBit:
      return "4-bit icon";
    case Storage::kEightBit:
      return "8-bit icon";
    case Storage::kTableOfContents:
      return "table of contents";
    default:
      return nullptr;
  }
}

size_t DataLength(const IconTypeRow& row) {
  size_t count = static_cast<size_t>(row.pixels) * row.pixels;
  switch (row.storage) {
    case Storage::kMask:
    case Storage::kEightBit:
      return count;
    case Storage::kFourBit:
      return count / 2;
    case Storage::kOneBit:
      return count / 8 * 2;
    default:
      return 0;
  }
}

size_t RunLengthLead(const IconTypeRow& row) {
  return row.type == IconTypeOf("it32") ? 4 : 0;
}
