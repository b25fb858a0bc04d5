// Resource limits, seccomp and Landlock for the decoder programs.
#include "sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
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

#ifdef __linux__

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;  // No filter: its numbers are unknown.
#endif

// Calls a decoder has no use for, which would let a decoder gone wrong reach
// past its input: the network, other programs and processes, the kernel's
// own state. Each fails with EPERM.
constexpr long kDeniedCalls[] = {
    SYS_socket,
    SYS_socketpair,
    SYS_connect,
    SYS_bind,
    SYS_listen,
    SYS_accept4,
    SYS_execve,
    SYS_execveat,
    SYS_ptrace,
    SYS_process_vm_readv,
    SYS_process_vm_writev,
    SYS_tkill,
    SYS_mount,
    SYS_umount2,
    SYS_pivot_root,
    SYS_chroot,
    SYS_setns,
    SYS_unshare,
    SYS_keyctl,
    SYS_add_key,
    SYS_request_key,
    SYS_bpf,
    SYS_perf_event_open,
    SYS_userfaultfd,
    SYS_init_module,
    SYS_finit_module,
    SYS_delete_module,
    SYS_kexec_load,
    SYS_reboot,
    SYS_swapon,
    SYS_swapoff,
    SYS_acct,
    SYS_open_by_handle_at,
#ifdef SYS_accept
    SYS_accept,
#endif
#ifdef SYS_io_uring_setup
    SYS_io_uring_setup,  // Its calls would pass the filter unseen.
#endif
#ifdef SYS_pidfd_open
    SYS_pidfd_open,
#endif
#ifdef SYS_pidfd_send_signal
    SYS_pidfd_send_signal,
#endif
};

// Signals go to this process alone: kill and tgkill only with its own id,
// as raise() and abort() call them.
constexpr long kSignalCalls[] = {SYS_kill, SYS_tgkill};

void InstallSeccompFilter() {
  if (kAuditArch == 0) return;
  std::vector<sock_filter> program;
  auto statement = [&](uint16_t code, uint32_t k) {
    program.push_back(BPF_STMT(code, k));
  };
  auto jump = [&](uint16_t code, uint32_t k, uint8_t if_true,
                  uint8_t if_false) {
    program.push_back(BPF_JUMP(code, k, if_true, if_false));
  };
  const uint32_t deny = SECCOMP_RET_ERRNO | EPERM;
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0);
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
  // The x32 calls, numbered above this bit, are another way in.
  jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1);
  statement(BPF_RET | BPF_K, deny);
#endif
  for (long call : kDeniedCalls) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1);
    statement(BPF_RET | BPF_K, deny);
  }
  const uint32_t pid = static_cast<uint32_t>(getpid());
  for (long call : kSignalCalls) {
    // Not this call: skip its four statements.
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 4);
    statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]));
    jump(BPF_JMP | BPF_JEQ | BPF_K, pid, 0, 1);
    statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    statement(BPF_RET | BPF_K, deny);
  }
  statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  sock_fprog fprog = {static_cast<unsigned short>(program.size()),
                      program.data()};
  syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC,
          &fprog);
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

void RestrictFiles(const std::vector<std::string>& readable) {
  long abi = syscall(kLandlockCreateRuleset, nullptr, 0, kLandlockVersionQuery);
  if (abi < 1) return;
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
  if (fd < 0) return;
  for (const std::string& folder : readable) {
    LandlockPathBeneath rule = {kReadFile | kReadDirectory, -1};
    rule.parent_fd = open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    if (rule.parent_fd < 0) continue;
    syscall(kLandlockAddRule, fd, kLandlockPathBeneath, &rule, 0u);
    close(rule.parent_fd);
  }
  syscall(kLandlockRestrictSelf, fd, 0u);
  close(fd);
}

#endif  // __linux__

}  // namespace

void LimitDecoder() {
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
}

void EnterSandbox(const std::vector<std::string>& readable) {
#ifdef __linux__
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  RestrictFiles(readable);
  InstallSeccompFilter();
#else
  (void)readable;
#endif
}
