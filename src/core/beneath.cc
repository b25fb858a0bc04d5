// Links followed only within a folder: by the kernel's openat2 where it has
// it, else by a walk of descriptors, one component at a time.
#include "beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "handles.h"

#ifdef __linux__
#include <sys/syscall.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif
#endif

namespace {

constexpr int kMaxLinkHops = 40;  // As the kernel follows before ELOOP.

}  // namespace

int OpenBeneath(int folder, const std::string& name, int flags) {
#if defined(__linux__) && defined(SYS_openat2)
  open_how how = {};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH;
  long fd = syscall(SYS_openat2, folder, name.c_str(), &how, sizeof(how));
  // Some container runtimes' filters answer EPERM for calls they don't know.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
    return static_cast<int>(fd);
  }
#endif
  return WalkBeneath(folder, name, flags);
}

int WalkBeneath(int folder, const std::string& name, int flags) {
  // The folders walked down so far, the first being folder itself; the
  // components still to take, last first.
  std::vector<UniqueFd> path;
  path.emplace_back(dup(folder));
  if (!path.back()) return -1;
  std::vector<std::string> left;
  auto queue = [&left](const std::string& components) {
    std::vector<std::string> split;
    for (size_t at = 0; at <= components.size();) {
      size_t end = std::min(components.find('/', at), components.size());
      split.push_back(components.substr(at, end - at));
      at = end + 1;
    }
    left.insert(left.end(), split.rbegin(), split.rend());
  };
  if (name.empty() || name[0] == '/') {
    errno = name.empty() ? ENOENT : EXDEV;
    return -1;
  }
  queue(name);
  for (int hops = 0; !left.empty();) {
    std::string component = left.back();
    left.pop_back();
    bool last = left.empty();
    if (component.empty() || component == ".") {
      if (!last) continue;
      component = ".";
    }
    if (component == "..") {
      if (path.size() == 1) {
        errno = EXDEV;
        return -1;
      }
      path.pop_back();
      if (!last) continue;
      component = ".";
    }
    int at = path.back().get();
    int fd = openat(
        at, component.c_str(),
        (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (last) return fd;
      path.emplace_back(fd);
      continue;
    }
    // A link: its own components take its place, within the same bounds.
    int failure = errno;
    if (failure != ELOOP && failure != ENOTDIR) return -1;
    char link[PATH_MAX];
    ssize_t length = readlinkat(at, component.c_str(), link, sizeof(link));
    if (length < 0 || static_cast<size_t>(length) == sizeof(link)) {
      errno = length < 0 ? failure : ENAMETOOLONG;
      return -1;
    }
    if (++hops > kMaxLinkHops) {
      errno = ELOOP;
      return -1;
    }
    std::string target(link, static_cast<size_t>(length));
    if (target[0] == '/') {
      errno = EXDEV;
      return -1;
    }
    queue(target);
  }
  errno = ENOENT;
  return -1;
}
