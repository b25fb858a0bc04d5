// Fuzzed entry names and contents go through the writer as the tool sends
// them; the container is then parsed back. Its framing must hold and every
// element must carry its entry's type and exact bytes, in order.
//
// Input: records of
//   kind byte: 0 standard name (then one byte picks it), 1 raw element name
//              (then its four bytes), 2 any name (then a length byte and it)
//   content length, two bytes little-endian, then the content.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "icns_writer.h"
#include "icon_names.h"

namespace {

const char* const kStandardNames[] = {
    "icon_16x16.png",      "icon_16x16@2x.png",   "icon_32x32.png",
    "icon_32x32@2x.png",   "icon_64x64.png",      "icon_128x128.png",
    "icon_128x128@2x.png", "icon_256x256.png",    "icon_256x256@2x.png",
    "icon_512x512.png",    "icon_512x512@2x.png",
};

struct Entry {
  std::string name;
  std::string content;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Bytes(size_t count) {
    count = std::min(count, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::vector<Entry> ReadEntries(const uint8_t* data, size_t size) {
  Reader in(data, size);
  std::vector<Entry> entries;
  std::set<std::string> names;
  while (!in.empty()) {
    Entry entry;
    switch (in.Byte() % 3) {
      case 0:
        entry.name = kStandardNames[in.Byte() % 11];
        break;
      case 1:
        entry.name = "icon_data_" + in.Bytes(4);
        break;
      default:
        entry.name = in.Bytes(in.Byte());
    }
    size_t length = in.Byte();
    length |= static_cast<size_t>(in.Byte()) << 8;
    entry.content = in.Bytes(length);
    // Only names a directory can hold, each once.
    bool usable =
        !entry.name.empty() && entry.name != "." && entry.name != ".." &&
        entry.name.find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (usable && names.insert(entry.name).second) {
      entries.push_back(entry);
    }
  }
  return entries;
}

const std::string& WorkDir() {
  static const std::string dir = [] {
    // libFuzzer ends the process without running exit handlers, so whoever
    // runs it points TMPDIR at a folder of its own to remove afterwards.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = tmp != nullptr ? tmp : P_tmpdir;
    pattern += "/container_fuzzer-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

uint32_t ReadUint32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1]))
             << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = WorkDir();
  std::vector<Entry> entries = ReadEntries(data, size);
  for (const Entry& entry : entries) {
    FILE* file = std::fopen((dir + "/" + entry.name).c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(entry.content.data(), 1, entry.content.size(), file) ==
          entry.content.size());
    Check(std::fclose(file) == 0);
  }

  FILE* output = std::tmpfile();
  Check(output != nullptr);
  Check(WriteUint32(kIcnsMagic, output) && WriteUint32(0, output));
  std::vector<const Entry*> packed;
  for (const Entry& entry : entries) {
    IconType type = FindIconType(entry.name.c_str());
    if (type == 0) continue;
    Check(WriteIconToFile(dir.c_str(), entry.name.c_str(), type, output));
    packed.push_back(&entry);
  }
  Check(WriteIcnsFileMetadata(output));
  Check(std::fseek(output, 0, SEEK_END) == 0);
  std::string bytes(static_cast<size_t>(std::ftell(output)), '\0');
  std::rewind(output);
  Check(std::fread(&bytes[0], 1, bytes.size(), output) == bytes.size());
  std::fclose(output);

  Check(bytes.size() >= 8 && bytes.compare(0, 4, "icns") == 0);
  Check(ReadUint32(bytes, 4) == bytes.size());
  size_t at = 8;
  for (const Entry* entry : packed) {
    Check(at + 8 <= bytes.size());
    Check(ReadUint32(bytes, at) == FindIconType(entry->name.c_str()));
    uint32_t length = ReadUint32(bytes, at + 4);
    Check(length == entry->content.size() + 8 && at + length <= bytes.size());
    Check(bytes.compare(at + 8, length - 8, entry->content) == 0);
    at += length;
  }
  Check(at == bytes.size());

  for (const Entry& entry : entries) unlink((dir + "/" + entry.name).c_str());
  return 0;
}
