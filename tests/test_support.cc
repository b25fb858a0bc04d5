#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#ifdef ICNSPACK_HAVE_UNSHARE
#include <sched.h>
#include <sys/mount.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "icnspack-test-XXXXXX")
          .string();
  if (mkdtemp(&pattern[0]) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "can't read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ASSERT_TRUE(out) << "can't write " << path;
}

void MakeSparseFile(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0) << path;
  close(fd);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const std::string& path) {
  struct stat status;
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  EXPECT_NE(listing, nullptr) << dir;
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  return names;
}

std::string Word(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string PngHead(uint32_t width, uint32_t height) {
  std::string chunk =
      "IHDR" + Word(width) + Word(height) + std::string("\x08\x06\0\0\0", 5);
  uint32_t crc = 0xffffffff;
  for (unsigned char byte : chunk) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
  }
  return std::string("\x89PNG\r\n\x1a\n", 8) + Word(13) + chunk + Word(~crc) +
         "rest of the image";
}

std::string Element(const std::string& type, const std::string& data) {
  return type + Word(static_cast<uint32_t>(data.size() + 8)) + data;
}

testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size()
         << ", first difference at offset " << at << ": "
         << testing::PrintToString(a.substr(at, 16)) << " vs "
         << testing::PrintToString(b.substr(at, 16));
}

std::string Container(const std::string& elements) {
  return "icns" + Word(static_cast<uint32_t>(elements.size() + 8)) + elements;
}

BytesFile::BytesFile(const std::string& bytes) : file_(std::tmpfile()) {
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
  std::fflush(file_);
  size_ = bytes.size();
}

BytesFile::~BytesFile() { std::fclose(file_); }

int BytesFile::fd() const { return fileno(file_); }

IcnsFraming BytesFile::Framing() const {
  IcnsFraming framing;
  EXPECT_TRUE(ReadIcnsFraming(fd(), size_, &framing));
  return framing;
}

std::string RepeatChannel(size_t count, char value) {
  std::string channel;
  for (; count > 130; count -= 130) channel += std::string("\xff") + value;
  return channel + static_cast<char>(count + 125) + value;
}

ToolRun::ToolRun(const std::vector<std::string>& args,
                 const RunOptions& options) {
  std::vector<std::string> argv_strings = {options.program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  if (!options.empty_argv) {
    for (std::string& arg : argv_strings) argv.push_back(&arg[0]);
  }
  argv.push_back(nullptr);
  std::string out = options.standard_output.empty() ? capture_ / "out"
                                                    : options.standard_output;
  std::string err = capture_ / "err";

  int broken[2] = {-1, -1};
  if (options.broken_stderr) {
    EXPECT_EQ(pipe(broken), 0);
  }

  pid_ = fork();
  EXPECT_GE(pid_, 0);
  if (pid_ != 0) {
    if (broken[0] >= 0) close(broken[0]);
    if (broken[1] >= 0) close(broken[1]);
    return;
  }
  // In the child: only async-signal-safe calls from here on.
  int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
  int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (broken[1] >= 0) {
    close(broken[0]);
    err_fd = broken[1];
  }
  if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
      chdir(options.cwd.c_str()) != 0) {
    _exit(127);
  }
  for (int fd : options.closed_fds) close(fd);
  umask(static_cast<mode_t>(options.umask));
  // Whoever started the tests may have left signals ignored or blocked; a
  // user's shell would not.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Signals that dump core would leave a core file among the outputs.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#ifdef ICNSPACK_HAVE_UNSHARE
  if (options.hide_proc &&
      (unshare(CLONE_NEWNS) != 0 ||
       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
       mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
    _exit(126);
  }
#else
  if (options.hide_proc) _exit(126);
#endif
  if (options.address_space_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(options.address_space_limit);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  if (options.file_size_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(options.file_size_limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
  }
  if (options.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                            setuid(65534) != 0)) {
    _exit(127);
  }
  alarm(static_cast<unsigned>(options.timeout_seconds));
  execv(options.program.c_str(), argv.data());
  _exit(127);
}

ToolRun::~ToolRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

RunResult ToolRun::Wait() {
  RunResult result;
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (access((capture_ / "out").c_str(), F_OK) == 0) {
    result.out = ReadFile(capture_ / "out");
  }
  result.err = ReadFile(capture_ / "err");
  return result;
}

RunResult RunTool(const std::vector<std::string>& args,
                  const RunOptions& options) {
  return ToolRun(args, options).Wait();
}

void ExpectResult(const RunResult& result, int status, const std::string& err,
                  const std::string& out) {
  EXPECT_EQ(result.exit_status, status);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, err);
}

bool HideProcWorks() {
#ifdef ICNSPACK_SANITIZED
  return false;
#endif
  static const bool works = [] {
    RunOptions options;
    options.program = "/bin/true";
    options.hide_proc = true;
    return RunTool({}, options).exit_status == 0;
  }();
  return works;
}

bool AddressSpaceLimitWorks() {
#ifdef ICNSPACK_SANITIZED
  return false;
#else
  return true;
#endif
}
