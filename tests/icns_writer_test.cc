#include "icns_writer.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A temporary file to write to or read from.
class Stream {
 public:
  explicit Stream(const std::string& content = "") : file_(std::tmpfile()) {
    EXPECT_NE(file_, nullptr);
    std::fwrite(content.data(), 1, content.size(), file_);
    std::fflush(file_);
    std::rewind(file_);
  }
  ~Stream() { std::fclose(file_); }
  FILE* get() const { return file_; }
  int fd() const { return fileno(file_); }

  // The first size bytes written.
  std::string Contents(size_t size) {
    std::fflush(file_);
    std::string content(size, '\0');
    std::rewind(file_);
    content.resize(std::fread(&content[0], 1, size, file_));
    return content;
  }

 private:
  FILE* file_;
};

class WriterTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(WriterTest, WritesContainerOfElementsInOrder) {
  const struct {
    const char* name;
    IconType type;
    const char* type_name;
    std::string data;
  } kIcons[] = {
      {"a", 0x69637034, "icp4", std::string(100, 'a')},
      {"b", 0x69633130, "ic10", std::string(200, 'b')},
      {"empty", 0x544f4320, "TOC ", ""},
      {"block", 0x69633037, "ic07", std::string(1024, 'k')},
      {"big", 0x69633038, "ic08", std::string(70000, 'g') + "end"},
  };
  Stream output;
  ASSERT_TRUE(WriteUint32(kIcnsMagic, output.get()));
  ASSERT_TRUE(WriteUint32(0, output.get()));
  std::string elements;
  for (const auto& icon : kIcons) {
    WriteFile(dir_ / icon.name, icon.data);
    ASSERT_TRUE(WriteIconToFile(dir_.path().c_str(), icon.name, icon.type,
                                output.get()))
        << icon.name;
    elements += Element(icon.type_name, icon.data);
  }
  off_t end = ftello(output.get());
  ASSERT_TRUE(WriteIcnsFileMetadata(output.get()));
  EXPECT_TRUE(SameBytes(output.Contents(end), Container(elements)));
}

TEST_F(WriterTest, PatchesTotalLength) {
  Stream output;
  ASSERT_TRUE(WriteUint32(kIcnsMagic, output.get()));
  ASSERT_TRUE(WriteUint32(0, output.get()));
  EXPECT_EQ(output.Contents(8), std::string("icns\0\0\0\0", 8));

  WriteFile(dir_ / "a", std::string(100, 'a'));
  WriteFile(dir_ / "b", std::string(200, 'b'));
  ASSERT_TRUE(WriteIconToFile(dir_.path().c_str(), "a", 1, output.get()));
  ASSERT_TRUE(WriteIconToFile(dir_.path().c_str(), "b", 2, output.get()));
  ASSERT_TRUE(WriteIcnsFileMetadata(output.get()));
  std::string bytes = output.Contents(324);
  EXPECT_EQ(bytes.substr(0, 16),
            std::string("icns\0\0\x01\x44\0\0\0\1\0\0\0l", 16));
  EXPECT_EQ(bytes.substr(116, 8), std::string("\0\0\0\2\0\0\0\xd0", 8));
}

TEST_F(WriterTest, CopyFailsWhenSourceIsNotTheMeasuredSize) {
  const struct {
    size_t actual;
    bool ok;
  } kCases[] = {{0, false}, {10, false}, {20, true}, {21, false}, {30, false}};
  for (const auto& c : kCases) {
    std::string content(c.actual, 'x');
    Stream source(content);
    Stream output;
    CaptureStderr();
    EXPECT_EQ(CopyIconData(source.fd(), 20, "icon_x", output.get()), c.ok)
        << c.actual;
    std::string errors = GetCapturedStderr();
    if (c.ok) {
      EXPECT_EQ(errors, "");
      EXPECT_EQ(output.Contents(20), content);
    } else {
      EXPECT_EQ(errors, "Error: icon_x changed while it was read.\n")
          << c.actual;
    }
  }
}

// Where the kernel won't move the bytes into the output (a file opened for
// appending, here), the copy hands what it already took over by hand.
TEST(CopyIconDataTest, CopiesIntoOutputThatRefusesKernelCopy) {
  TempDir dir;
  std::string content(300000, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 7);
  Stream source(content);
  FILE* output = std::fopen((dir / "out").c_str(), "ab");
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(WriteUint32(kIcnsMagic, output));
  EXPECT_TRUE(CopyIconData(source.fd(), content.size(), "big", output));
  ASSERT_EQ(std::fclose(output), 0);
  EXPECT_TRUE(SameBytes(ReadFile(dir / "out"), "icns" + content));
}

// Whatever stops an element before its first word leaves the output as it
// was.
TEST(WriterFailureTest, WritesNothingForUnusableSource) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "icon_16x16.png").c_str(), 0755), 0);
  MakeSparseFile(dir / "icon_data_huge", (uint64_t{1} << 32) - 8);
  // Measured in 32 bits, this one would pass for 1 GiB.
  MakeSparseFile(dir / "icon_data_five", uint64_t{5} << 30);
  const struct {
    const char* name;
    const char* errors;
  } kCases[] = {
      {"missing", "Error: No such file or directory\n"},
      {"icon_16x16.png", "Error: Is a directory\n"},
      {"icon_data_huge",
       "Error: icon_data_huge is too large for an ICNS file.\n"},
      {"icon_data_five",
       "Error: icon_data_five is too large for an ICNS file.\n"},
  };
  for (const auto& c : kCases) {
    Stream output;
    ASSERT_TRUE(WriteUint32(kIcnsMagic, output.get()));
    CaptureStderr();
    EXPECT_FALSE(WriteIconToFile(dir.path().c_str(), c.name, 1, output.get()));
    EXPECT_EQ(GetCapturedStderr(), c.errors);
    EXPECT_EQ(ftello(output.get()), 4) << c.name;
  }
}

// The container's own length is 32 bits too: an element may not take it to
// 4 GiB, wherever the element starts.
TEST(WriterFailureTest, RefusesElementThatOverflowsContainer) {
  TempDir dir;
  WriteFile(dir / "fits", std::string(100, 'f'));
  WriteFile(dir / "over", std::string(101, 'o'));
  const off_t start = static_cast<off_t>(UINT32_MAX) - 8 - 100;
  for (const char* name : {"fits", "over"}) {
    Stream output;
    ASSERT_EQ(fseeko(output.get(), start, SEEK_SET), 0);
    CaptureStderr();
    bool ok = WriteIconToFile(dir.path().c_str(), name, 1, output.get());
    std::string errors = GetCapturedStderr();
    if (std::string(name) == "fits") {
      EXPECT_TRUE(ok);
      EXPECT_EQ(errors, "");
      EXPECT_TRUE(WriteIcnsFileMetadata(output.get()));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(errors, "Error: over is too large for an ICNS file.\n");
      EXPECT_EQ(ftello(output.get()), start);
    }
  }
}

}  // namespace
