// Runs the built tool in temporary folders and checks all it leaves: exit
// status, both output streams, and every file.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

const std::map<std::string, std::string> kStandardNames = {
    {"icon_16x16.png", "icp4"},      {"icon_16x16@2x.png", "ic11"},
    {"icon_32x32.png", "icp5"},      {"icon_32x32@2x.png", "ic12"},
    {"icon_64x64.png", "icp6"},      {"icon_128x128.png", "ic07"},
    {"icon_128x128@2x.png", "ic13"}, {"icon_256x256.png", "ic08"},
    {"icon_256x256@2x.png", "ic14"}, {"icon_512x512.png", "ic09"},
    {"icon_512x512@2x.png", "ic10"},
};

const std::string kUsageTail = " [iconset]\n";

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class CliTest : public testing::Test {
 protected:
  // Makes work/name as a folder holding files named after their content.
  std::string MakeIconset(const std::string& name,
                          const std::vector<std::string>& files) {
    std::string path = work_ / name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    for (const std::string& file : files) {
      WriteFile(path + "/" + file, "data of " + file);
    }
    return path;
  }

  RunOptions InWork() const {
    RunOptions options;
    options.cwd = work_.path();
    return options;
  }

  void ExpectSucceeded(const RunResult& result, const std::string& err = "") {
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
  }

  void ExpectFailed(const RunResult& result, const std::string& err) {
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err);
  }

  TempDir work_;
};

TEST_F(CliTest, PacksRecognisedEntriesInListingOrder) {
  std::vector<std::string> files = {"readme.txt", ".DS_Store", "icon_data_TOC ",
                                    "icon_data_ic07"};
  for (const auto& standard : kStandardNames) files.push_back(standard.first);
  std::string iconset = MakeIconset("App.iconset", files);

  ExpectSucceeded(RunTool({"App.iconset"}, InWork()),
                  "Warning: Don't know icon type for readme.txt, skipping\n");

  std::string elements;
  for (const std::string& name : ListDirectory(iconset)) {
    std::string type;
    if (kStandardNames.count(name)) type = kStandardNames.at(name);
    if (name.rfind("icon_data_", 0) == 0) type = name.substr(10);
    if (!type.empty()) elements += Element(type, "data of " + name);
  }
  EXPECT_TRUE(SameBytes(ReadFile(work_ / "App.icns"), Container(elements)));
  EXPECT_EQ(Sorted(ListDirectory(work_.path())),
            (std::vector<std::string>{"App.icns", "App.iconset"}));
}

TEST_F(CliTest, EmptyOrHiddenOnlyIconsetGivesBareHeader) {
  MakeIconset("Empty.iconset", {});
  MakeIconset("Hidden.iconset", {".DS_Store", ".icon_16x16.png"});
  for (const char* name : {"Empty", "Hidden"}) {
    ExpectSucceeded(RunTool({std::string(name) + ".iconset"}, InWork()));
    EXPECT_EQ(ReadFile(work_ / (std::string(name) + ".icns")),
              std::string("icns\0\0\0\x08", 8));
  }
}

TEST_F(CliTest, RejectsWrongArgumentCount) {
  const std::string usage = std::string("Usage: ") + ICNSPACK_PATH + kUsageTail;
  const struct {
    std::vector<std::string> args;
    bool empty_argv;
    std::string err;
  } kCases[] = {
      {{}, false, "Error: No path given to iconset directory.\n" + usage},
      {{"A.iconset", "B.iconset"},
       false,
       "Error: Too many arguments.\n" + usage},
      {{},
       true,
       "Error: No path given to iconset directory.\nUsage: icnspack" +
           kUsageTail},
  };
  MakeIconset("A.iconset", {});
  for (const auto& c : kCases) {
    RunOptions options = InWork();
    options.empty_argv = c.empty_argv;
    ExpectFailed(RunTool(c.args, options), c.err);
  }
  EXPECT_EQ(ListDirectory(work_.path()), std::vector<std::string>{"A.iconset"});
}

TEST_F(CliTest, NamesOutputAfterIconsetInWorkingDirectory) {
  std::string source = MakeIconset("src", {});
  std::string out = work_ / "out";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  MakeIconset("src/Foo.iconset", {"icon_16x16.png"});
  MakeIconset("src/-x.iconset", {});
  const struct {
    std::string arg;
    std::string output;
  } kCases[] = {
      {"../src/Foo.iconset", "Foo.icns"},
      {"../src/Foo.iconset/", "Foo.icns"},
      {"../src/Foo.iconset//", "Foo.icns"},
      {source + "/Foo.iconset", "Foo.icns"},
      {"../src/-x.iconset", "-x.icns"},
  };
  RunOptions options;
  options.cwd = out;
  for (const auto& c : kCases) {
    ExpectSucceeded(RunTool({c.arg}, options));
    EXPECT_EQ(ListDirectory(out), std::vector<std::string>{c.output}) << c.arg;
    ASSERT_EQ(unlink((out + "/" + c.output).c_str()), 0) << c.arg;
  }
  EXPECT_EQ(Sorted(ListDirectory(source)),
            (std::vector<std::string>{"-x.iconset", "Foo.iconset"}));
}

TEST_F(CliTest, RefusesBadIconsetPathAndKeepsOldOutput) {
  MakeIconset(".iconset", {});
  MakeIconset("Foo.ICONSET", {});
  MakeIconset("Foo.iconset.bak", {});
  WriteFile(work_ / "File.iconset", "");
  WriteFile(work_ / "Foo.icns", "old");
  WriteFile(work_ / "File.icns", "old");
  const std::string kNeedIconset = "Error: Need .iconset directory as input.\n";
  const struct {
    const char* arg;
    std::string err;
  } kCases[] = {
      {".iconset", kNeedIconset},
      {"Foo.ICONSET", kNeedIconset},
      {"Foo.iconset.bak", kNeedIconset},
      {"Foo.iconset", "Error: No such file or directory\n"},
      {"File.iconset", "Error: Not a directory\n"},
  };
  std::vector<std::string> before = Sorted(ListDirectory(work_.path()));
  for (const auto& c : kCases) {
    ExpectFailed(RunTool({c.arg}, InWork()), c.err);
  }
  EXPECT_EQ(Sorted(ListDirectory(work_.path())), before);
  EXPECT_EQ(ReadFile(work_ / "Foo.icns"), "old");
  EXPECT_EQ(ReadFile(work_ / "File.icns"), "old");
}

TEST_F(CliTest, ReplacementKeepsPermissionsOfWhatItReplaces) {
  MakeIconset("App.iconset", {"icon_16x16.png"});
  const std::string expected =
      Container(Element("icp4", "data of icon_16x16.png"));
  const struct {
    int old_mode;  // -1: no old file.
    unsigned umask;
    mode_t mode;
  } kCases[] = {
      {-1, 022, 0644}, {-1, 077, 0600}, {0640, 022, 0640}, {0755, 077, 0755}};
  for (const auto& c : kCases) {
    std::string output = work_ / "App.icns";
    unlink(output.c_str());
    if (c.old_mode >= 0) {
      WriteFile(output, "old content, longer than the new one " +
                            std::string(100, '.'));
      ASSERT_EQ(chmod(output.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    RunOptions options = InWork();
    options.umask = c.umask;
    ExpectSucceeded(RunTool({"App.iconset"}, options));
    EXPECT_EQ(ReadFile(output), expected);
    EXPECT_EQ(Mode(output), c.mode) << c.old_mode << " " << c.umask;
  }
}

TEST_F(CliTest, WritesThroughSymbolicLink) {
  MakeIconset("App.iconset", {"icon_16x16.png"});
  const std::string expected =
      Container(Element("icp4", "data of icon_16x16.png"));
  std::string real = work_ / "real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  std::string link = work_ / "App.icns";
  for (bool target_exists : {true, false}) {
    if (target_exists) WriteFile(real + "/target.icns", "old");
    ASSERT_EQ(symlink("real/target.icns", link.c_str()), 0);
    ExpectSucceeded(RunTool({"App.iconset"}, InWork()));
    char target[64] = {};
    EXPECT_GT(readlink(link.c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "real/target.icns");
    EXPECT_EQ(ListDirectory(real), std::vector<std::string>{"target.icns"});
    EXPECT_EQ(ReadFile(real + "/target.icns"), expected);
    unlink(link.c_str());
    unlink((real + "/target.icns").c_str());
  }
  // A device is written to, never replaced.
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  ExpectSucceeded(RunTool({"App.iconset"}, InWork()));
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(CliTest, RunInsideIconsetSkipsItsOwnTemporaryFile) {
  std::string iconset = MakeIconset("App.iconset", {"icon_16x16.png"});
  RunOptions options;
  options.cwd = iconset;
  ExpectSucceeded(RunTool({"../App.iconset"}, options));
  EXPECT_EQ(ReadFile(iconset + "/App.icns"),
            Container(Element("icp4", "data of icon_16x16.png")));
}

// Names are passed through as bytes: in warnings, and as raw element types.
TEST_F(CliTest, KeepsOddNamesByteForByte) {
  std::string iconset = MakeIconset(
      "Odd.iconset", {"read me.txt", "new\nline", "caf\xc3\xa9\xff.png", "-rf",
                      "--help", "icon_data_ \n\xe9-", "icon_data_-rf "});
  std::string warnings, elements;
  for (const std::string& name : ListDirectory(iconset)) {
    if (name.rfind("icon_data_", 0) == 0) {
      elements += Element(name.substr(10), "data of " + name);
    } else {
      warnings += "Warning: Don't know icon type for " + name + ", skipping\n";
    }
  }
  ExpectSucceeded(RunTool({"Odd.iconset"}, InWork()), warnings);
  EXPECT_TRUE(SameBytes(ReadFile(work_ / "Odd.icns"), Container(elements)));
}

TEST_F(CliTest, UnwritableWorkingDirectoryFailsCleanly) {
  MakeIconset("App.iconset", {"icon_16x16.png"});
  RunOptions options = InWork();
  // Root may write anywhere, so the run drops to nobody, which needs a copy
  // of the tool that it can reach.
  options.as_nobody = getuid() == 0;
  options.program = work_ / "icnspack";
  std::filesystem::copy_file(ICNSPACK_PATH, options.program);
  ASSERT_EQ(chmod(options.program.c_str(), 0755), 0);
  for (bool old_output : {false, true}) {
    SCOPED_TRACE(old_output);
    ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
    if (old_output) {
      // Writable itself; only the folder is not.
      WriteFile(work_ / "App.icns", "old");
      ASSERT_EQ(chmod((work_ / "App.icns").c_str(), 0666), 0);
    }
    if (!options.as_nobody) {
      ASSERT_EQ(chmod(work_.path().c_str(), 0555), 0);
    }
    std::vector<std::string> before = Sorted(ListDirectory(work_.path()));
    ExpectFailed(RunTool({"App.iconset"}, options),
                 "Error: Permission denied\n");
    EXPECT_EQ(Sorted(ListDirectory(work_.path())), before);
    if (old_output) {
      EXPECT_EQ(ReadFile(work_ / "App.icns"), "old");
    }
  }
  ASSERT_EQ(chmod(work_.path().c_str(), 0755), 0);
}

// A failed run leaves the previous output as it was, or none where there was
// none, and no other file either.
TEST_F(CliTest, FailureLeavesNothingBehind) {
  std::string big(1 << 20, 'b');
  const struct {
    const char* what;
    long long file_size_limit;
    std::string err;
  } kCases[] = {
      {"dangling link", -1, "Error: No such file or directory\n"},
      {"directory", -1, "Error: Is a directory\n"},
      {"4 GiB source", -1,
       "Error: icon_data_huge is too large for an ICNS file.\n"},
      {"write of an element fails", 64 << 10, "Error: File too large\n"},
      {"last flush fails", 50, "Error: File too large\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    std::string iconset = work / "App.iconset";
    ASSERT_EQ(mkdir(iconset.c_str(), 0755), 0);
    std::string what = c.what;
    if (what == "dangling link") {
      ASSERT_EQ(symlink("nowhere", (iconset + "/icon_16x16.png").c_str()), 0);
    } else if (what == "directory") {
      ASSERT_EQ(mkdir((iconset + "/icon_32x32.png").c_str(), 0755), 0);
    } else if (what == "4 GiB source") {
      MakeSparseFile(iconset + "/icon_data_huge", uint64_t{4} << 30);
    } else if (what == "write of an element fails") {
      WriteFile(iconset + "/icon_512x512@2x.png", big);
    } else {
      WriteFile(iconset + "/icon_16x16.png", std::string(100, 's'));
    }
    RunOptions options;
    options.cwd = work.path();
    options.file_size_limit = c.file_size_limit;

    ExpectFailed(RunTool({"App.iconset"}, options), c.err);
    EXPECT_EQ(ListDirectory(work.path()),
              std::vector<std::string>{"App.iconset"});

    WriteFile(work / "App.icns", "old");
    ExpectFailed(RunTool({"App.iconset"}, options), c.err);
    EXPECT_EQ(ReadFile(work / "App.icns"), "old");
    EXPECT_EQ(Sorted(ListDirectory(work.path())),
              (std::vector<std::string>{"App.icns", "App.iconset"}));
  }
}

// Ended by a signal mid-copy, the run removes its temporary file and then
// ends as the signal would have ended it.
TEST_F(CliTest, SignalRemovesTemporaryFile) {
  std::string iconset = MakeIconset("App.iconset", {});
  // Sparse, so the copy takes long without taking disk.
  MakeSparseFile(iconset + "/icon_data_huge", uint64_t{3} << 30);
  WriteFile(work_ / "App.icns", "old");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ToolRun run({"App.iconset"}, InWork());
    // Wait until the copy is under way.
    bool copying = false;
    for (int i = 0; i < 2000 && !copying; ++i) {
      for (const std::string& name : ListDirectory(work_.path())) {
        struct stat status;
        if (name[0] == '.' && stat((work_ / name).c_str(), &status) == 0 &&
            status.st_size > 8) {
          copying = true;
        }
      }
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(copying);
    ASSERT_EQ(kill(run.pid(), signal_number), 0);
    RunResult result = run.Wait();
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(work_ / "App.icns"), "old");
    EXPECT_EQ(Sorted(ListDirectory(work_.path())),
              (std::vector<std::string>{"App.icns", "App.iconset"}));
  }
}

}  // namespace
