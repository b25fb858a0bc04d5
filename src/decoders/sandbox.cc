// Resource limits, capabilities, seccomp (with libseccomp) and Landlock
// for the decoder programs.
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
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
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
// root), then the effective, permitted, inheritable and ambient ones.
bool DropCapabilities(std::string* why) {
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
  if (syscall(SYS_capset, &header, data) != 0) {
    *why = Failed("dropping capabilities", errno);
    return false;
  }
  return true;
}

// Each call a decoder may not make, with the errno it gets; fork and
// clone3 answer as a kernel without them would, so that libraries fall
// back on what is allowed (threads through clone).
struct Denied {
  int call;
  int error;
};

// Calls a decoder has no use for, which would let a decoder gone wrong
// reach past its input: the network, other programs and processes, the
// kernel's and the machine's state.
const Denied kDeniedCalls[] = {
    {SCMP_SYS(socket), EPERM},
    {SCMP_SYS(socketpair), EPERM},
    {SCMP_SYS(connect), EPERM},
    {SCMP_SYS(bind), EPERM},
    {SCMP_SYS(listen), EPERM},
    {SCMP_SYS(accept), EPERM},
    {SCMP_SYS(accept4), EPERM},
    {SCMP_SYS(execve), EPERM},
    {SCMP_SYS(execveat), EPERM},
    {SCMP_SYS(fork), EPERM},
    {SCMP_SYS(vfork), EPERM},
    {SCMP_SYS(clone3), ENOSYS},
    {SCMP_SYS(ptrace), EPERM},
    {SCMP_SYS(process_vm_readv), EPERM},
    {SCMP_SYS(process_vm_writev), EPERM},
    {SCMP_SYS(process_madvise), EPERM},
    {SCMP_SYS(kcmp), EPERM},
    {SCMP_SYS(tkill), EPERM},
    {SCMP_SYS(pidfd_open), EPERM},
    {SCMP_SYS(pidfd_getfd), EPERM},
    {SCMP_SYS(pidfd_send_signal), EPERM},
    {SCMP_SYS(unshare), EPERM},
    {SCMP_SYS(setns), EPERM},
    {SCMP_SYS(mount), EPERM},
    {SCMP_SYS(umount2), EPERM},
    {SCMP_SYS(pivot_root), EPERM},
    {SCMP_SYS(chroot), EPERM},
    {SCMP_SYS(open_tree), EPERM},
    {SCMP_SYS(move_mount), EPERM},
    {SCMP_SYS(fsopen), EPERM},
    {SCMP_SYS(fsconfig), EPERM},
    {SCMP_SYS(fsmount), EPERM},
    {SCMP_SYS(fspick), EPERM},
    {SCMP_SYS(mount_setattr), EPERM},
    {SCMP_SYS(keyctl), EPERM},
    {SCMP_SYS(add_key), EPERM},
    {SCMP_SYS(request_key), EPERM},
    {SCMP_SYS(bpf), EPERM},
    {SCMP_SYS(perf_event_open), EPERM},
    {SCMP_SYS(userfaultfd), EPERM},
    {SCMP_SYS(io_uring_setup), EPERM},  // Its calls would pass unseen.
    {SCMP_SYS(io_uring_enter), EPERM},
    {SCMP_SYS(io_uring_register), EPERM},
    {SCMP_SYS(init_module), EPERM},
    {SCMP_SYS(finit_module), EPERM},
    {SCMP_SYS(delete_module), EPERM},
    {SCMP_SYS(kexec_load), EPERM},
    {SCMP_SYS(kexec_file_load), EPERM},
    {SCMP_SYS(reboot), EPERM},
    {SCMP_SYS(swapon), EPERM},
    {SCMP_SYS(swapoff), EPERM},
    {SCMP_SYS(acct), EPERM},
    {SCMP_SYS(quotactl), EPERM},
    {SCMP_SYS(open_by_handle_at), EPERM},
    {SCMP_SYS(name_to_handle_at), EPERM},
    {SCMP_SYS(sethostname), EPERM},
    {SCMP_SYS(setdomainname), EPERM},
    {SCMP_SYS(settimeofday), EPERM},
    {SCMP_SYS(clock_settime), EPERM},
    {SCMP_SYS(clock_adjtime), EPERM},
    {SCMP_SYS(adjtimex), EPERM},
    {SCMP_SYS(syslog), EPERM},
    {SCMP_SYS(fanotify_init), EPERM},
    {SCMP_SYS(fanotify_mark), EPERM},
    {SCMP_SYS(iopl), EPERM},
    {SCMP_SYS(ioperm), EPERM},
    {SCMP_SYS(ioprio_set), EPERM},
    {SCMP_SYS(vhangup), EPERM},
    {SCMP_SYS(mknod), EPERM},
    {SCMP_SYS(mknodat), EPERM},
    {SCMP_SYS(personality), EPERM},
    {SCMP_SYS(lookup_dcookie), EPERM},
    {SCMP_SYS(uselib), EPERM},
    {SCMP_SYS(nfsservctl), EPERM},
};

// The namespaces a thread's clone could still ask for.
constexpr unsigned long kNewNamespaces =
    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET
#ifdef CLONE_NEWTIME
    | CLONE_NEWTIME
#endif
    ;

// A test of a call's argument number arg: op against a (and b).
scmp_arg_cmp Compare(unsigned arg, scmp_compare op, scmp_datum_t a,
                     scmp_datum_t b = 0) {
  scmp_arg_cmp compare;
  compare.arg = arg;
  compare.op = op;
  compare.datum_a = a;
  compare.datum_b = b;
  return compare;
}

// Calls allowed only on this process: signals (as raise() and abort()
// send them), priorities (who 0 is this process), and clone for threads
// without new namespaces.
bool AddSelfRules(scmp_filter_ctx filter, std::string* why) {
  const scmp_datum_t pid = static_cast<scmp_datum_t>(getpid());
  struct Rule {
    int call;
    scmp_arg_cmp compare;
  };
  std::vector<Rule> rules = {
      {SCMP_SYS(kill), Compare(0, SCMP_CMP_NE, pid)},
      {SCMP_SYS(tgkill), Compare(0, SCMP_CMP_NE, pid)},
      {SCMP_SYS(rt_sigqueueinfo), Compare(0, SCMP_CMP_NE, pid)},
      {SCMP_SYS(rt_tgsigqueueinfo), Compare(0, SCMP_CMP_NE, pid)},
      {SCMP_SYS(setpriority), Compare(1, SCMP_CMP_NE, 0)},
      // A clone that makes no thread is a new process.
      {SCMP_SYS(clone), Compare(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)},
  };
  // One rule for each namespace flag, as a masked test asks for all of
  // its bits at once.
  for (unsigned long flag = 1; flag != 0; flag <<= 1) {
    if ((kNewNamespaces & flag) != 0) {
      rules.push_back(
          {SCMP_SYS(clone), Compare(0, SCMP_CMP_MASKED_EQ, flag, flag)});
    }
  }
  for (const Rule& rule : rules) {
    int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), rule.call, 1,
                                  rule.compare);
    if (failed != 0) {
      *why = Failed("seccomp", -failed);
      return false;
    }
  }
  return true;
}

bool InstallSeccompFilter(std::string* why) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) {
    *why = "seccomp: this system can't make a filter";
    return false;
  }
  struct Release {
    scmp_filter_ctx filter;
    ~Release() { seccomp_release(filter); }
  } release{filter};
  // Every thread, the libraries' own already running among them.
  int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  for (const Denied& denied : kDeniedCalls) {
    // A call this architecture lacks is no way in.
    if (failed == 0 && denied.call >= 0) {
      failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(denied.error),
                                denied.call, 0);
    }
  }
  if (failed != 0) {
    *why = Failed("seccomp", -failed);
    return false;
  }
  if (!AddSelfRules(filter, why)) return false;
  failed = seccomp_load(filter);
  if (failed != 0) {
    *why = Failed("seccomp", -failed);
    return false;
  }
  return true;
}

// Landlock, as far as this program uses it; the kernel's headers may be
// older than the kernel.
constexpr long kLandlockCreateRuleset = 444;
constexpr long kLandlockAddRule = 445;
constexpr long kLandlockRestrictSelf = 446;
constexpr uint32_t kLandlockVersionQuery = 1;
constexpr int kLandlockPathBeneath = 1;
constexpr uint64_t kReadFile = 1 << 2;
constexpr uint64_t kReadDirectory = 1 << 3;

struct LandlockRuleset {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

struct __attribute__((packed)) LandlockPathBeneath {
  uint64_t allowed_access;
  int32_t parent_fd;
};

// False with why where the kernel has Landlock but it can't be put in
// place; a kernel without it is left as it is.
bool RestrictFiles(const std::vector<std::string>& readable, std::string* why) {
  long abi = syscall(kLandlockCreateRuleset, nullptr, 0, kLandlockVersionQuery);
  if (abi < 1) return true;
  // Every right over files that this kernel knows of: 13 at first, then
  // linking across folders (2), truncating (3) and device controls (5).
  LandlockRuleset ruleset = {(uint64_t{1} << 13) - 1, 0, 0};
  if (abi >= 2) ruleset.handled_access_fs |= uint64_t{1} << 13;
  if (abi >= 3) ruleset.handled_access_fs |= uint64_t{1} << 14;
  if (abi >= 5) ruleset.handled_access_fs |= uint64_t{1} << 15;
  // Binding and connecting TCP (4); abstract sockets and signals out of the
  // sandbox (6).
  size_t size = offsetof(LandlockRuleset, handled_access_net);
  if (abi >= 4) {
    ruleset.handled_access_net = 3;
    size = offsetof(LandlockRuleset, scoped);
  }
  if (abi >= 6) {
    ruleset.scoped = 3;
    size = sizeof(ruleset);
  }
  int fd =
      static_cast<int>(syscall(kLandlockCreateRuleset, &ruleset, size, 0u));
  if (fd < 0) {
    *why = Failed("Landlock", errno);
    return false;
  }
  for (const std::string& folder : readable) {
    LandlockPathBeneath rule = {kReadFile | kReadDirectory, -1};
    rule.parent_fd = open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (rule.parent_fd < 0) continue;  // Not there: nothing to read.
    struct stat status;
    // A file may be given only the rights a file has.
    if (fstat(rule.parent_fd, &status) == 0 && !S_ISDIR(status.st_mode)) {
      rule.allowed_access = kReadFile;
    }
    syscall(kLandlockAddRule, fd, kLandlockPathBeneath, &rule, 0u);
    close(rule.parent_fd);
  }
  long restricted = syscall(kLandlockRestrictSelf, fd, 0u);
  int error = errno;
  close(fd);
  if (restricted != 0) {
    *why = Failed("Landlock", error);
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
  return DropCapabilities(why);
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
  return RestrictFiles(readable, why) && InstallSeccompFilter(why);
#else
  (void)readable;
  (void)why;
  return true;
#endif
}
