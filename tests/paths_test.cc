#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "paths.h"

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

}  // namespace
