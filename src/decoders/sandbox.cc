// Resource limits and capabilities of the decoder programs, and their way
// into the confinement of files and calls.
#include "sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>

#include "file_confinement.h"
#include "seccomp_filter.h"
#endif

namespace {

// Lowers the soft limit of resource to at most value, the hard one to at
// most hard.
void LowerLimit(int resource, rlim_t value, rlim_t hard) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > value) {
    limit.rlim_cur = value;
  }
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > hard) {
    limit.rlim_max = std::max(hard, limit.rlim_cur);
  }
  setrlimit(resource, &limit);
}

void CloseOtherDescriptors() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
  long open_max = sysconf(_SC_OPEN_MAX);
  int last =
      open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;
  for (int fd = 3; fd < last; ++fd) close(fd);
}

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

#ifdef __linux__

// Drops every capability: the bounding set where this process may (as
// root), then the effective, permitted, inheritable and ambient ones, but
// for CAP_SYS_ADMIN where keep_mounting, which a confinement that mounts
// needs in its own namespace.
bool DropCapabilities(bool keep_mounting, std::string* why) {
  if (prctl(PR_CAPBSET_READ, CAP_SETPCAP) == 1) {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap) >= 0; ++cap) {
      // Without CAP_SETPCAP in effect (not root) it can't, and need not:
      // no new privileges keeps the set from being used.
      if (prctl(PR_CAPBSET_DROP, cap) != 0 && errno != EPERM) {
        *why = Failed("dropping the bounding set", errno);
        return false;
      }
    }
  }
#ifdef PR_CAP_AMBIENT
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
#endif
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (keep_mounting) {
    data[0].effective = data[0].permitted = uint32_t{1} << CAP_SYS_ADMIN;
  }
  if (syscall(SYS_capset, &header, data) != 0) {
    *why = Failed("dropping capabilities", errno);
    return false;
  }
  return true;
}

#endif  // __linux__

}  // namespace

bool LimitDecoder(std::string* why) {
#ifdef __linux__
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Started by a parent that has gone meanwhile: nobody waits.
  if (getppid() == 1) _exit(1);
#endif
#ifndef ICNSPACK_SANITIZED
  LowerLimit(RLIMIT_AS, kDecoderMemory, kDecoderMemory);
#endif
  // SIGXCPU at the limit, SIGKILL a second on should it be caught.
  LowerLimit(RLIMIT_CPU, kDecoderSeconds, kDecoderSeconds + 1);
  LowerLimit(RLIMIT_CORE, 0, 0);
  CloseOtherDescriptors();
#ifdef __linux__
  // While this process is one thread: its libraries start none till later.
  return PrepareFileConfinement(why) &&
         DropCapabilities(ConfinementMounts(), why);
#else
  (void)why;
  return true;
#endif
}

bool EnterSandbox(const std::vector<std::string>& readable, std::string* why) {
#ifdef __linux__
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    *why = Failed("no new privileges", errno);
    return false;
  }
  return ConfineFiles(readable, why) && DropCapabilities(false, why) &&
         InstallSeccompFilter(why);
#else
  (void)readable;
  (void)why;
  return true;
#endif
}
