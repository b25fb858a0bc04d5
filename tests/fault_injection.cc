// A library for the tests only, preloaded into a tool: the Nth call of one
// file-system function fails, or is preceded by a signal, as a folder made
// read-only under way, a failing disk or a kill at that moment would make
// it. ICNSPACK_FAULT="CALL:N:WHAT", CALL one of mkdir, linkat, rename and
// renameat2, WHAT EACCES, EIO or SIGTERM; the file ICNSPACK_FAULT_MARK, if
// named, is made when it comes.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether this call of call is the one to hurt, and then fails it (true) or
// sends the signal and lets it go on (false).
bool Hurt(const char* call) {
  static int count;
  const char* fault = getenv("ICNSPACK_FAULT");
  size_t length = strlen(call);
  if (fault == nullptr || strncmp(fault, call, length) != 0 ||
      fault[length] != ':') {
    return false;
  }
  char* what;
  long nth = strtol(fault + length + 1, &what, 10);
  if (*what != ':' || ++count != nth) return false;
  ++what;
  if (const char* mark = getenv("ICNSPACK_FAULT_MARK")) {
    int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  if (strcmp(what, "SIGTERM") == 0) {
    raise(SIGTERM);
    return false;
  }
  errno = strcmp(what, "EACCES") == 0 ? EACCES : EIO;
  return true;
}

// The C library's own function name.
template <typename Function>
Function* Real(Function*, const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define REAL(name) Real(&name, #name)

extern "C" {

int mkdir(const char* path, mode_t mode) {
  return Hurt("mkdir") ? -1 : REAL(mkdir)(path, mode);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to,
           int flags) {
  return Hurt("linkat") ? -1 : REAL(linkat)(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
  return Hurt("rename") ? -1 : REAL(rename)(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned int flags) {
  return Hurt("renameat2") ? -1
                           : REAL(renameat2)(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
