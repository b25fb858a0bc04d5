// The running program as the system knows it, and its umask.
#include "this_program.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

#include "paths.h"

std::string OwnFolder() {
  char path[PATH_MAX];
#ifdef __APPLE__
  uint32_t size = sizeof(path);
  char resolved[PATH_MAX];
  if (_NSGetExecutablePath(path, &size) == 0 &&
      realpath(path, resolved) != nullptr) {
    return DirectoryOf(resolved);
  }
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length > 0) {
    path[length] = '\0';
    return DirectoryOf(path);
  }
#endif
  return "";
}

std::string TemporaryFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string HelperFile(const std::string& name) { return name; }

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}
