// The seccomp filter of a decoder program (with libseccomp): the calls that
// would reach past its input, refused.
#include "seccomp_filter.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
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
    // System V IPC reaches other processes' segments, queues and
    // semaphores by number.
    {SCMP_SYS(shmget), EPERM},
    {SCMP_SYS(shmat), EPERM},
    {SCMP_SYS(shmctl), EPERM},
    {SCMP_SYS(shmdt), EPERM},
    {SCMP_SYS(semget), EPERM},
    {SCMP_SYS(semop), EPERM},
    {SCMP_SYS(semtimedop), EPERM},
    {SCMP_SYS(semctl), EPERM},
    {SCMP_SYS(msgget), EPERM},
    {SCMP_SYS(msgsnd), EPERM},
    {SCMP_SYS(msgrcv), EPERM},
    {SCMP_SYS(msgctl), EPERM},
    {SCMP_SYS(ipc), EPERM},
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
// send them), limits, scheduling and priorities (0 is this process, and a
// priority may be set for no group or user, which may hold the tool), and
// clone for threads without new namespaces. Two tests of one argument
// can't be in one rule, so the process's own number is refused too.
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
      {SCMP_SYS(setpriority), Compare(0, SCMP_CMP_NE, PRIO_PROCESS)},
      {SCMP_SYS(setpriority), Compare(1, SCMP_CMP_NE, 0)},
      {SCMP_SYS(prlimit64), Compare(0, SCMP_CMP_NE, 0)},
      {SCMP_SYS(sched_setscheduler), Compare(0, SCMP_CMP_NE, 0)},
      {SCMP_SYS(sched_setparam), Compare(0, SCMP_CMP_NE, 0)},
      {SCMP_SYS(sched_setaffinity), Compare(0, SCMP_CMP_NE, 0)},
      {SCMP_SYS(sched_setattr), Compare(0, SCMP_CMP_NE, 0)},
      // A descriptor's owner gets a signal at every read and write.
      {SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_SETOWN)},
      {SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_SETOWN_EX)},
      {SCMP_SYS(fcntl), Compare(1, SCMP_CMP_EQ, F_SETSIG)},
      {SCMP_SYS(fcntl64), Compare(1, SCMP_CMP_EQ, F_SETOWN)},
      {SCMP_SYS(fcntl64), Compare(1, SCMP_CMP_EQ, F_SETOWN_EX)},
      {SCMP_SYS(fcntl64), Compare(1, SCMP_CMP_EQ, F_SETSIG)},
      // Typing into a terminal, and a console's other controls; the
      // request is an int, whatever the upper half holds.
      {SCMP_SYS(ioctl), Compare(1, SCMP_CMP_MASKED_EQ, 0xffffffff, TIOCSTI)},
      {SCMP_SYS(ioctl), Compare(1, SCMP_CMP_MASKED_EQ, 0xffffffff, TIOCLINUX)},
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
    if (rule.call < 0) continue;  // Not a call of this architecture.
    int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), rule.call, 1,
                                  rule.compare);
    if (failed != 0) {
      *why = Failed("seccomp", -failed);
      return false;
    }
  }
  return true;
}

}  // namespace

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
