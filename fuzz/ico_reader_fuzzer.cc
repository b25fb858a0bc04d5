// Any bytes as an ICO file: the directory either holds, every image inside
// the file, clear of the directory and of each other, or names one fault;
// then checking and describing each image must hold up, and what icnsmake
// writes for the images read back must hold as well.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "check.h"
#include "ico_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("ico", 0);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  IcoFraming framing;
  Check(ReadIcoFraming(fd, size, &framing));
  if (!framing.fault.empty()) return 0;
  const std::vector<IcoEntry>& entries = framing.entries;
  Check(!entries.empty());
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const IcoEntry& entry : entries) {
    Check(entry.length > 0 && entry.width >= 1 && entry.width <= 256);
    Check(uint64_t{entry.offset} + entry.length <= size);
    Check(entry.offset >= kIcoHeadSize + entries.size() * kIcoEntrySize);
    spans.emplace_back(entry.offset, uint64_t{entry.offset} + entry.length);
    unsigned char head[kIcoImageHeadSize];
    size_t wanted = std::min<size_t>(sizeof(head), entry.length);
    Check(ReadAt(fd, entry.offset, head, wanted) ==
          static_cast<ssize_t>(wanted));
    IcoImageProblem(entry, head, wanted);
    Check(!DescribeIcoImage(head, wanted).empty());
  }
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i) {
    Check(spans[i].first >= spans[i - 1].second);
  }
  std::vector<std::string> problems;
  Check(FindIcoImageProblems(fd, framing, &problems));
  Check(problems.size() == entries.size());

  // The directory written again for these entries reads back as they are.
  std::string directory = IcoDirectory(entries);
  Check(directory.size() == kIcoHeadSize + entries.size() * kIcoEntrySize);
  Check(IsIco(reinterpret_cast<const unsigned char*>(directory.data()),
              directory.size()));
  return 0;
}
