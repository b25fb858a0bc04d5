#include "paths.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "beneath.h"
#include "gtest/gtest.h"
#include "handles.h"
#include "test_support.h"

namespace {

TEST(BasenameTest, TakesLastComponent) {
  const struct {
    const char* path;
    const char* base;
  } kCases[] = {
      {"Foo.iconset", "Foo.iconset"},
      {"Foo.iconset/", "Foo.iconset"},
      {"Foo.iconset//", "Foo.iconset"},
      {"/some/where/Foo.iconset", "Foo.iconset"},
      {"a//b", "b"},
      {"/", "/"},
      {"///", "/"},
      {"", "."},
      {nullptr, "."},
  };
  for (const auto& c : kCases) {
    char buffer[kBasenameBufferSize];
    ASSERT_EQ(Basename(c.path, buffer), buffer) << c.path;
    EXPECT_STREQ(buffer, c.base) << c.path;
  }
}

TEST(BasenameTest, RefusesComponentThatDoesNotFit) {
  std::string longest(kBasenameBufferSize - 1, 'x');
  char buffer[kBasenameBufferSize];
  ASSERT_EQ(Basename(("dir/" + longest + "/").c_str(), buffer), buffer);
  EXPECT_EQ(buffer, longest);

  std::memcpy(buffer, "kept", 5);
  EXPECT_EQ(Basename(("dir/" + longest + "x").c_str(), buffer), nullptr);
  EXPECT_STREQ(buffer, "kept");
}

// Links are followed while they stay within the folder, by the kernel's
// openat2 and by the walk used where it is missing alike.
TEST(OpenBeneathTest, FollowsLinksOnlyWithinTheFolder) {
  TempDir work;
  std::string folder = work / "In.iconset";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  WriteFile(folder + "/sub/art.png", "art");
  WriteFile(work / "secret", "secret");
  const struct {
    const char* name;
    const char* target;
    int error;  // 0 where it opens "art".
  } kCases[] = {
      {"plain", nullptr, 0},
      {"down", "sub/art.png", 0},
      {"down_and_up", "sub/../sub/./art.png", 0},
      {"chain", "down", 0},
      {"out", "../secret", EXDEV},
      {"out_of_sub", "sub/../../secret", EXDEV},
      {"absolute", "/etc/passwd", EXDEV},
      {"via_out", "out", EXDEV},
      {"missing", "sub/none", ENOENT},
      {"loop", "loop", ELOOP},
  };
  WriteFile(folder + "/plain", "art");
  for (const auto& c : kCases) {
    if (c.target != nullptr) {
      ASSERT_EQ(symlink(c.target, (folder + "/" + c.name).c_str()), 0);
    }
  }
  UniqueFd at(open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(at);
  for (auto open_beneath : {OpenBeneath, WalkBeneath}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      errno = 0;
      UniqueFd fd(open_beneath(at.get(), c.name, O_RDONLY));
      if (c.error != 0) {
        EXPECT_FALSE(fd);
        EXPECT_EQ(errno, c.error);
        continue;
      }
      ASSERT_TRUE(fd) << std::strerror(errno);
      char buffer[8] = {};
      EXPECT_EQ(read(fd.get(), buffer, sizeof(buffer)), 3);
      EXPECT_STREQ(buffer, "art");
    }
  }
}

// Where the output would land inside a folder, whatever way it is named.
TEST(LiesWithinTest, TellsByTheFolderNotItsName) {
  TempDir work;
  std::string folder = work / "In.iconset";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("In.iconset/sub", (work / "into").c_str()), 0);
  ASSERT_EQ(symlink("In.iconset/x.png", (work / "file_link").c_str()), 0);
  EXPECT_TRUE(LiesWithin(folder + "/icon_16x16.png", folder));
  EXPECT_TRUE(LiesWithin(folder + "/sub/../x.icns", folder));
  EXPECT_TRUE(LiesWithin(work / "into/x.icns", folder));
  EXPECT_TRUE(LiesWithin(work / "file_link", folder));
  EXPECT_FALSE(LiesWithin(work / "x.icns", folder));
  EXPECT_FALSE(LiesWithin(folder + "/../x.icns", folder));
  EXPECT_FALSE(LiesWithin(folder + "/x.icns", work / "missing"));
}

}  // namespace
