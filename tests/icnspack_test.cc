// Runs the built tool in temporary folders and checks all it leaves: exit
// status, both output streams, and every file.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// Names are passed through as bytes, in raw element types and in warnings,
// where only control bytes are escaped.
TEST_F(CliTest, KeepsOddNamesByteForByte) {
  std::string iconset = MakeIconset(
      "Odd.iconset", {"read me.txt", "new\nline", "caf\xc3\xa9\xff.png", "-rf",
                      "--help", "icon_data_ \n\xe9-", "icon_data_-rf "});
  std::string warnings, elements;
  for (const std::string& name : ListDirectory(iconset)) {
    if (name.rfind("icon_data_", 0) == 0) {
      elements += Element(name.substr(10), "data of " + name);
    } else {
      std::string shown = name == "new\nline" ? "new\\nline"
                          : name == "caf\xc3\xa9\xff.png"
                              ? "caf\xc3\xa9\\xff.png"
                              : name;
      warnings += "Warning: Don't know icon type for " + shown + ", skipping\n";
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

// Where the output is made: a file without a name that gets one at the end,
// or, where /proc is missing, a hidden temporary file that any fatal signal
// removes. Both must leave nothing behind.
class SafeOutputTest : public CliTest,
                       public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (named_temp() && !HideProcWorks()) {
      GTEST_SKIP() << "hiding /proc from the tool needs root, and a build "
                      "without sanitizers";
    }
  }
  bool named_temp() const { return GetParam(); }
  RunOptions Options(const std::string& cwd) const {
    RunOptions options;
    options.cwd = cwd;
    options.hide_proc = named_temp();
    return options;
  }
};

INSTANTIATE_TEST_SUITE_P(Output, SafeOutputTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "NamedTemp" : "Nameless";
                         });

// A failed run leaves the previous output as it was, or none where there was
// none, and no other file either.
TEST_P(SafeOutputTest, FailureLeavesNothingBehind) {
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
      // With SIGXFSZ at its default, as a shell leaves it.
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
    RunOptions options = Options(work.path());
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

// The path of the output that run pid is writing in dir, once it holds more
// than the header; "" if it doesn't within a few seconds.
std::string WaitForOutputUnderWay(int pid, const std::string& dir) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 2000; ++i) {
    for (const std::string& fd : ListDirectory(fds)) {
      char target[4096] = {};
      std::string link = fds + "/" + fd;
      struct stat status;
      if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 &&
          std::string(target).rfind(dir + "/", 0) == 0 &&
          std::string(target).find(".iconset") == std::string::npos &&
          stat(link.c_str(), &status) == 0 && status.st_size > 8) {
        return target;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return "";
}

// Ended by a signal mid-copy, the run leaves the folder exactly as it was,
// and ends as the signal would have ended it. Only the nameless file also
// survives SIGKILL, which no handler sees.
TEST_P(SafeOutputTest, DeathBySignalLeavesNothingBehind) {
  std::string iconset = MakeIconset("App.iconset", {});
  // Sparse, so the copy takes long without taking disk.
  MakeSparseFile(iconset + "/icon_data_huge", uint64_t{3} << 30);
  WriteFile(work_ / "App.icns", "old");
  std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGABRT, SIGPIPE,
                              SIGALRM,   SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU,
                              SIGVTALRM, SIGPROF, SIGRTMIN};
  if (!named_temp()) signals.push_back(SIGKILL);
  for (int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    ToolRun run({"App.iconset"}, Options(work_.path()));
    std::string output = WaitForOutputUnderWay(run.pid(), work_.path());
    ASSERT_NE(output, "");
    if (named_temp()) {
      EXPECT_NE(output.find("/.icnspack-"), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find(" (deleted)"), std::string::npos) << output;
    }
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

// Started without some of its standard descriptors, the tool still writes
// its output only to the output file. Where standard error's reader has gone,
// the first message ends the run by SIGPIPE, leaving the old output whole.
TEST_P(SafeOutputTest, MissingOrBrokenStandardStreams) {
  MakeIconset("App.iconset", {"readme.txt", "icon_16x16.png"});
  const std::string expected =
      Container(Element("icp4", "data of icon_16x16.png"));
  const struct {
    std::vector<int> closed_fds;
    bool broken_stderr;
  } kCases[] = {
      {{2}, false},       {{0, 2}, false}, {{1, 2}, false},
      {{0, 1, 2}, false}, {{0, 1}, false}, {{}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.closed_fds) +
                 (c.broken_stderr ? " broken stderr" : ""));
    WriteFile(work_ / "App.icns", "old");
    RunOptions options = Options(work_.path());
    options.closed_fds = c.closed_fds;
    options.broken_stderr = c.broken_stderr;
    RunResult result = RunTool({"App.iconset"}, options);
    if (c.broken_stderr) {
      EXPECT_EQ(result.signal, SIGPIPE);
      EXPECT_EQ(ReadFile(work_ / "App.icns"), "old");
    } else {
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_TRUE(SameBytes(ReadFile(work_ / "App.icns"), expected));
    }
    EXPECT_EQ(Sorted(ListDirectory(work_.path())),
              (std::vector<std::string>{"App.icns", "App.iconset"}));
  }
}

// A recognised entry that is not a regular file has no length to give: the
// run fails at once, without waiting on it and without writing any of it.
TEST_F(CliTest, SpecialSourceFailsAtOnce) {
  std::string iconset = MakeIconset("App.iconset", {});
  ASSERT_EQ(mkfifo((iconset + "/icon_32x32.png").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (iconset + "/icon_data_zero").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string socket_path = iconset + "/icon_16x16.png";
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
            0);
  const struct {
    const char* name;
    std::string err;
  } kCases[] = {
      {"icon_32x32.png", "Error: icon_32x32.png is not a regular file.\n"},
      {"icon_data_zero", "Error: icon_data_zero is not a regular file.\n"},
      {"icon_16x16.png", "Error: No such device or address\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string alone = work_ / "Alone.iconset";
    ASSERT_EQ(mkdir(alone.c_str(), 0755), 0);
    ASSERT_EQ(rename((iconset + "/" + c.name).c_str(),
                     (alone + "/" + c.name).c_str()),
              0);
    ExpectFailed(RunTool({"Alone.iconset"}, InWork()), c.err);
    EXPECT_EQ(Sorted(ListDirectory(work_.path())),
              (std::vector<std::string>{"Alone.iconset", "App.iconset"}));
    ASSERT_EQ(rename((alone + "/" + c.name).c_str(),
                     (iconset + "/" + c.name).c_str()),
              0);
    ASSERT_EQ(rmdir(alone.c_str()), 0);
  }
  close(sock);
}

// A pipe or a device as the output gets the whole container or, from a run
// that fails, not a byte.
TEST_F(CliTest, SpecialOutputGetsWholeContainerOrNothing) {
  MakeIconset("Empty.iconset", {});
  std::string iconset = MakeIconset("App.iconset", {"icon_16x16.png"});
  MakeSparseFile(iconset + "/icon_data_big ", 3 << 20);
  std::string bad = MakeIconset("Bad.iconset", {"icon_16x16.png"});
  ASSERT_EQ(mkdir((bad + "/icon_32x32.png").c_str(), 0755), 0);
  const std::string app =
      Container(Element("icp4", "data of icon_16x16.png") +
                Element("big ", std::string(3 << 20, '\0')));
  const struct {
    const char* name;
    std::string err;
    std::string received;
  } kCases[] = {
      {"Empty", "", Container("")},
      {"App", "", app},
      {"Bad", "Error: Is a directory\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string fifo = work_ / (std::string(c.name) + ".icns");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    RunResult result = RunTool({std::string(c.name) + ".iconset"}, InWork());
    reader.join();
    EXPECT_EQ(result.exit_status, c.err.empty() ? 0 : 255);
    EXPECT_EQ(result.err, c.err);
    if (std::string(c.name) == "App") {
      // The order of the two elements is the listing's.
      EXPECT_EQ(received.size(), app.size());
    } else {
      EXPECT_TRUE(SameBytes(received, c.received));
    }
    ASSERT_EQ(unlink(fifo.c_str()), 0);
  }
  ASSERT_EQ(symlink("/dev/null", (work_ / "App.icns").c_str()), 0);
  ExpectSucceeded(RunTool({"App.iconset"}, InWork()));
  EXPECT_EQ(Sorted(ListDirectory(work_.path())),
            (std::vector<std::string>{"App.icns", "App.iconset", "Bad.iconset",
                                      "Empty.iconset"}));
}

// The output is reached through as many symbolic links as the kernel
// follows, and no more.
TEST_F(CliTest, FollowsOutputLinksAsFarAsTheKernel) {
  MakeIconset("App.iconset", {"icon_16x16.png"});
  const std::string expected =
      Container(Element("icp4", "data of icon_16x16.png"));
  std::string links = work_ / "links";
  ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
  for (int hops : {40, 41}) {
    SCOPED_TRACE(hops);
    // App.icns -> links/1 -> links/2 ... -> links/<hops - 1> -> target.
    std::string from = work_ / "App.icns";
    for (int i = 1; i < hops; ++i) {
      std::string next = "links/" + std::to_string(i);
      ASSERT_EQ(symlink(i == 1 ? next.c_str() : std::to_string(i).c_str(),
                        from.c_str()),
                0);
      from = work_ / next;
    }
    ASSERT_EQ(symlink("../target.icns", from.c_str()), 0);
    RunResult result = RunTool({"App.iconset"}, InWork());
    if (hops == 40) {
      ExpectSucceeded(result);
      EXPECT_EQ(ReadFile(work_ / "target.icns"), expected);
    } else {
      ExpectFailed(result, "Error: Too many levels of symbolic links\n");
      EXPECT_EQ(access((work_ / "target.icns").c_str(), F_OK), -1);
    }
    std::filesystem::remove_all(links);
    ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
    unlink((work_ / "App.icns").c_str());
    unlink((work_ / "target.icns").c_str());
  }
}

// A name in a message can't forge another line or reach the terminal as an
// escape sequence; a name without control bytes is shown as it is.
TEST_F(CliTest, EscapesControlBytesInQuotedNames) {
  const struct {
    std::string name;
    std::string shown;
  } kCases[] = {
      {"x, skipping\nError: forged", "x, skipping\\nError: forged"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"tab\there\r", "tab\\there\\r"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\slash"},
      {"back\\n\n", "back\\\\n\\n"},
      // Valid UTF-8 prints as it is, but for C1 controls, which a terminal
      // obeys as it does ESC; bytes that aren't UTF-8 are escaped.
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \\xff"},
      {"csi\xc2\x9b"
       "31m\\",
       "csi\\xc2\\x9b31m\\\\"},
      {"csi\x9b"
       "31m",
       "csi\\x9b31m"},
      {"cut\xe2\x82", "cut\\xe2\\x82"},
      // Invisible characters that break a line or reorder the text after
      // them: separators, bidirectional controls, other format characters.
      {"line\xe2\x80\xa8sep", "line\\xe2\\x80\\xa8sep"},
      {"para\xe2\x80\xa9sep", "para\\xe2\\x80\\xa9sep"},
      {"gnp.\xe2\x80\xae"
       "exe",
       "gnp.\\xe2\\x80\\xaeexe"},
      {"iso\xe2\x81\xa6late", "iso\\xe2\\x81\\xa6late"},
      {"zero\xe2\x80\x8bwidth\xef\xbb\xbf",
       "zero\\xe2\\x80\\x8bwidth\\xef\\xbb\\xbf"},
      {"tag\xf3\xa0\x80\x81", "tag\\xf3\\xa0\\x80\\x81"},
      {"arrow\xe2\x86\x92 \xf0\x9f\x8e\xa8",
       "arrow\xe2\x86\x92 \xf0\x9f\x8e\xa8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    TempDir work;
    std::string iconset = work / "App.iconset";
    ASSERT_EQ(mkdir(iconset.c_str(), 0755), 0);
    WriteFile(iconset + "/" + c.name, "");
    RunOptions options;
    options.cwd = work.path();
    ExpectSucceeded(
        RunTool({"App.iconset"}, options),
        "Warning: Don't know icon type for " + c.shown + ", skipping\n");
  }
  // Errors quote names the same way.
  std::string iconset = MakeIconset("App.iconset", {});
  ASSERT_EQ(mkfifo((iconset + "/icon_data_a\nb\x1b").c_str(), 0644), 0);
  ExpectFailed(RunTool({"App.iconset"}, InWork()),
               "Error: icon_data_a\\nb\\x1b is not a regular file.\n");
}

}  // namespace
