// The Windows ICO format: its directory, as icnsmake writes it and
// icnsunpack reads it, and the checks of each entry's image. Images are
// 32-bit bitmaps with an AND mask, or PNG files.
#ifndef ICNSPACK_ICO_FORMAT_H_
#define ICNSPACK_ICO_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The directory's head (reserved, type 1, count) and each entry's size.
constexpr size_t kIcoHeadSize = 6;
constexpr size_t kIcoEntrySize = 16;

// The BITMAPINFOHEADER that starts a bitmap entry.
constexpr size_t kBitmapHeaderSize = 40;

// How many bytes of an entry's image its checks look at: a bitmap's header
// or a PNG's signature and header chunk.
constexpr size_t kIcoImageHeadSize = kBitmapHeaderSize;

// One entry of the directory, its sizes read as Windows reads them (a
// width or height of 0 is 256).
struct IcoEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t colours = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t length = 0;  // Of its image, in bytes,
  uint32_t offset = 0;  // from the start of the file.
};

// A file's directory, or the fault that keeps it from being one: a
// directory cut short or of another type, no entry, or an entry whose
// image lies outside the file, over the directory or over another's.
struct IcoFraming {
  uint64_t file_size = 0;
  std::vector<IcoEntry> entries;
  std::string fault;  // "" where the directory is sound.
};

// Whether data starts as an ICO file does: reserved 0, type 1, some entries.
bool IsIco(const unsigned char* data, size_t size);

// Reads the directory of the ICO file in fd, of file_size bytes; false with
// errno set where a read fails.
bool ReadIcoFraming(int fd, uint64_t file_size, IcoFraming* framing);

// The directory of a file whose images, of entries' lengths, follow it in
// order: the head and every entry, offsets filled in.
std::string IcoDirectory(std::vector<IcoEntry> entries);

// The bitmap entry of a pixels x pixels image of 8-bit RGBA, straight
// alpha, rows top first: its header, then its rows bottom first as BGRA,
// then its AND mask, set where a pixel is less than half opaque, for the
// loaders that draw no alpha.
std::string IcoBitmap(const unsigned char* rgba, int pixels);

// The problem of entry's image as its first bytes (up to kIcoImageHeadSize
// of them) show it, or "": a PNG of another size than its entry's, or a
// bitmap of another size, of a depth or compression icon loaders don't
// read, or shorter than its pixels and mask.
std::string IcoImageProblem(const IcoEntry& entry, const unsigned char* head,
                            size_t size);

// Sets *problems to each entry's IcoImageProblem in the ICO file in fd,
// whose sound framing is given, in the entries' order: "entry N: problem",
// or "" for a sound one. False with errno set where a read fails.
bool FindIcoImageProblems(int fd, const IcoFraming& framing,
                          std::vector<std::string>* problems);

// What entry's image is, from its first bytes: "PNG 256x256", "32-bit
// bitmap 16x16" and so on.
std::string DescribeIcoImage(const unsigned char* head, size_t size);

#endif  // ICNSPACK_ICO_FORMAT_H_
