#ifndef ICNSPACK_TESTS_TEST_SUPPORT_H_
#define ICNSPACK_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "icns_reader.h"

// A fresh directory under the system's temporary folder, removed with all
// it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// Returns the whole content of path; fails the test if it can't be read.
std::string ReadFile(const std::string& path);

// Creates or replaces path with content; fails the test if it can't.
void WriteFile(const std::string& path, const std::string& content);

// Creates path as a sparse file of size bytes.
void MakeSparseFile(const std::string& path, uint64_t size);

// names, sorted.
std::vector<std::string> Sorted(std::vector<std::string> names);

// The permission bits of path itself, not of what a link names.
unsigned Mode(const std::string& path);

// The names in directory dir, as the listing yields them, "." and ".." aside.
std::vector<std::string> ListDirectory(const std::string& dir);

// value as 4 bytes, most significant first.
std::string Word(uint32_t value);

// The start of a PNG file of width x height: its signature, its header
// chunk with the right CRC, and a few more bytes.
std::string PngHead(uint32_t width, uint32_t height);

// The bytes of one container element: type, length, data.
std::string Element(const std::string& type, const std::string& data);

// Passes when a and b are equal; otherwise says where they first differ,
// rather than printing them whole.
testing::AssertionResult SameBytes(const std::string& a, const std::string& b);

// A container holding the given elements, with its total length filled in.
std::string Container(const std::string& elements);

#endif  // ICNSPACK_TESTS_TEST_SUPPORT_H_

// An open temporary file holding bytes.
class BytesFile {
 public:
  explicit BytesFile(const std::string& bytes);
  ~BytesFile();
  BytesFile(const BytesFile&) = delete;
  BytesFile& operator=(const BytesFile&) = delete;
  int fd() const;
  // Its framing, which must be readable.
  IcnsFraming Framing() const;

 private:
  FILE* file_;
  size_t size_;
};

// One run-length channel of count equal bytes: runs of 130 at most.
std::string RepeatChannel(size_t count, char value);

// How to start the tool.
struct RunOptions {
  std::string program = ICNSPACK_PATH;
  std::string cwd = ".";
  bool as_nobody = false;              // Drop root's rights to uid 65534.
  bool empty_argv = false;             // Start it with argc == 0.
  long long file_size_limit = -1;      // RLIMIT_FSIZE in bytes; -1 for none.
  long long address_space_limit = -1;  // RLIMIT_AS in bytes; -1 for none.
  unsigned umask = 022;
  std::vector<int> closed_fds;  // Standard descriptors to start it without.
  bool broken_stderr = false;   // Standard error a pipe nobody reads.
  std::string standard_output;  // A file it writes to instead, if not "".
  bool hide_proc = false;       // An empty /proc; needs root (HideProcWorks).
  int timeout_seconds = 60;     // Then SIGALRM ends a run that hangs.
};

// Whether this process may start the tool with an empty /proc.
bool HideProcWorks();

// Whether an address-space limit bounds the tool's memory; a sanitizer's
// runtime reserves far more address space than it uses.
bool AddressSpaceLimitWorks();

// What a finished run of the tool left.
struct RunResult {
  int exit_status = -1;  // -1 when ended by a signal.
  int signal = 0;
  std::string out;
  std::string err;
};

// A run of the tool in the background, its output caught in files.
class ToolRun {
 public:
  ToolRun(const std::vector<std::string>& args, const RunOptions& options);
  ~ToolRun();
  int pid() const { return pid_; }
  RunResult Wait();

 private:
  TempDir capture_;
  int pid_ = -1;
};

// Checks that a run ended with status and wrote exactly err and out.
void ExpectResult(const RunResult& result, int status, const std::string& err,
                  const std::string& out = "");

// Runs the tool with args and waits for it.
RunResult RunTool(const std::vector<std::string>& args,
                  const RunOptions& options = {});
