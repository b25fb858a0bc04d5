// Owners of streams, folder listings and descriptors.
#ifndef ICNSPACK_HANDLES_H_
#define ICNSPACK_HANDLES_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

// Closes a stream whose close result does not matter: one only read from,
// or one given up on. Where the result matters, release and close by hand.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Closes a directory stream.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Owns a file descriptor, closed unchecked unless released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

#endif  // ICNSPACK_HANDLES_H_
