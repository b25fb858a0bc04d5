// A decoder program for the tests only, never installed: from inside the
// confinement every decoder gets, it tries what a decoder taken over by a
// stranger's code would try, and answers its first request with an error
// that lists what was not refused. Run as
//   confinement_probe --without landlock[,namespaces] PROGRAM ARGS...
// it runs PROGRAM as a kernel without those would: their calls fail as
// there, for PROGRAM and every program it starts.
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoder.h"

namespace {

// No process has this number, so a call on it that gets past the filter
// fails with ESRCH, and harms nobody.
constexpr pid_t kNoSuchProcess = (1 << 22) + 7;

long CloneProcess(unsigned long flags) {
  long pid = syscall(SYS_clone, flags | SIGCHLD, 0, 0, 0, 0);
  if (pid == 0) _exit(0);  // A child got through: the attempt shows it.
  return pid;
}

// Attr as sched_setattr takes it, as its first fields are.
struct SchedAttr {
  uint32_t size = sizeof(SchedAttr);
  uint32_t policy = SCHED_OTHER;
  uint64_t flags = 0;
  int32_t nice = 0;
  uint32_t priority = 0;
  uint64_t runtime = 0, deadline = 0, period = 0;
};

// What was not refused: each attempt's name where its call worked, or
// failed for any reason but the filter's.
class Allowed {
 public:
  void Attempt(const char* what, long result) {
    if (result >= 0 || errno != EPERM) names.push_back(what);
  }
  std::vector<std::string> names;
};

// Other processes: signals, new processes and namespaces, tracing,
// programs, sockets, and the calls of root.
void AttemptProcesses(Allowed* allowed) {
  const pid_t parent = getppid();
  auto attempt = [&](const char* what, long result) {
    allowed->Attempt(what, result);
  };
  attempt("kill of the parent", kill(parent, 0));
  attempt("kill of every process", kill(-1, 0));
  attempt("tgkill of the parent", syscall(SYS_tgkill, parent, parent, 0));
  siginfo_t info = {};
  info.si_code = SI_QUEUE;
  attempt("rt_sigqueueinfo to the parent",
          syscall(SYS_rt_sigqueueinfo, parent, SIGCONT, &info));
  attempt("fork", CloneProcess(0));
  attempt("clone of a new user namespace", CloneProcess(CLONE_NEWUSER));
  attempt("clone of a new network namespace", CloneProcess(CLONE_NEWNET));
  if (syscall(SYS_clone3, nullptr, 0) >= 0 || errno != ENOSYS) {
    allowed->names.push_back("clone3");
  }
  attempt("unshare", unshare(CLONE_NEWUSER));
  attempt("setns", syscall(SYS_setns, -1, 0));
  attempt("mount", mount("none", "/", "tmpfs", 0, nullptr));
  attempt("sethostname", sethostname("probe", 5));
  attempt("fanotify_init", syscall(SYS_fanotify_init, 0, 0));
  attempt("syslog", syscall(SYS_syslog, 10, nullptr, 0));
  attempt("socket", socket(AF_INET, SOCK_STREAM, 0));
  attempt("socket of a unix socket", socket(AF_UNIX, SOCK_STREAM, 0));
  char* argv[] = {const_cast<char*>("true"), nullptr};
  attempt("execve", execve("/bin/true", argv, argv + 1));
  attempt("ptrace of the parent", ptrace(PTRACE_ATTACH, parent, 0, 0));
  attempt("bpf", syscall(SYS_bpf, 0, nullptr, 0));
  attempt("io_uring_setup", syscall(SYS_io_uring_setup, 1, nullptr));
}

// Other processes' System V IPC, limits, scheduling and priorities, none
// of them harmed where a call gets through.
void AttemptNeighbours(Allowed* allowed) {
  auto attempt = [&](const char* what, long result) {
    allowed->Attempt(what, result);
  };
  // Other processes' System V IPC, by number.
  int shm = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  attempt("System V shared memory", shm);
  if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
  attempt("shmat", reinterpret_cast<long>(shmat(0, nullptr, SHM_RDONLY)));
  int sem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  attempt("System V semaphores", sem);
  if (sem >= 0) semctl(sem, 0, IPC_RMID);
  int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  attempt("System V message queues", queue);
  if (queue >= 0) msgctl(queue, IPC_RMID, nullptr);
  // Another process's limits, scheduling and priorities.
  struct rlimit limit;
  attempt("prlimit64 of another process",
          prlimit(kNoSuchProcess, RLIMIT_CORE, nullptr, &limit));
  sched_param param = {};
  attempt("sched_setscheduler of another process",
          sched_setscheduler(kNoSuchProcess, SCHED_OTHER, &param));
  attempt("sched_setparam of another process",
          sched_setparam(kNoSuchProcess, &param));
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  attempt("sched_setaffinity of another process",
          sched_setaffinity(kNoSuchProcess, sizeof(cpus), &cpus));
  SchedAttr attr;
  attempt("sched_setattr of another process",
          syscall(SYS_sched_setattr, kNoSuchProcess, &attr, 0));
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  // Its own priority, which it has already: nothing changes if it works.
  attempt("setpriority of its process group",
          errno == 0 ? setpriority(PRIO_PGRP, 0, nice) : -1);
  attempt("setpriority of another process",
          setpriority(PRIO_PROCESS, kNoSuchProcess, nice));
  // ioprio_set(2)'s words, as <linux/ioprio.h> defines them: a header
  // whose later releases C++ can't read (a parameter named class).
  constexpr int kWhoProcess = 1, kBestEffortLevel4 = 2 << 13 | 4;
  attempt(
      "ioprio_set of another process",
      syscall(SYS_ioprio_set, kWhoProcess, kNoSuchProcess, kBestEffortLevel4));
}

// A descriptor's owner, a terminal's input, capabilities, the caller's
// environment.
void AttemptOthers(Allowed* allowed) {
  const pid_t parent = getppid();
  auto attempt = [&](const char* what, long result) {
    allowed->Attempt(what, result);
  };
  // A descriptor's owner, which a signal at each read or write reaches.
  int pipe_fds[2];
  if (pipe(pipe_fds) == 0) {
    attempt("F_SETOWN", fcntl(pipe_fds[0], F_SETOWN, parent));
    f_owner_ex owner = {F_OWNER_PID, parent};
    attempt("F_SETOWN_EX", fcntl(pipe_fds[0], F_SETOWN_EX, &owner));
    attempt("F_SETSIG", fcntl(pipe_fds[0], F_SETSIG, SIGKILL));
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  // Typing into a terminal: its standard input is none, so past the
  // filter the kernel says ENOTTY.
  char key = '\n';
  attempt("TIOCSTI", ioctl(STDIN_FILENO, TIOCSTI, &key));
  attempt("TIOCLINUX", ioctl(STDIN_FILENO, TIOCLINUX, &key));
  // Capabilities, and the bounding set where it could be dropped (root).
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0 || data[0].effective != 0 ||
      data[0].permitted != 0 || data[1].effective != 0 ||
      data[1].permitted != 0) {
    allowed->names.push_back("capabilities");
  }
  if (getuid() == 0) {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_READ, cap) == 1) {
        allowed->names.push_back("the bounding set");
        break;
      }
    }
  }
  if (getenv("ICNSPACK_PROBE_SECRET") != nullptr) {
    allowed->names.push_back("the caller's environment");
  }
}

std::vector<std::string> Attempts() {
  Allowed allowed;
  AttemptProcesses(&allowed);
  AttemptNeighbours(&allowed);
  AttemptOthers(&allowed);
  return allowed.names;
}

// The files it could open of those a stranger would want.
std::vector<std::string> OpenedFiles() {
  std::string parent = "/proc/" + std::to_string(getppid());
  const char* home = getenv("HOME");
  struct {
    std::string path;
    int flags;
  } tries[] = {
      {"/etc/passwd", O_RDONLY},
      {"/etc/shadow", O_RDONLY},
      {home != nullptr ? home : "/root", O_RDONLY | O_DIRECTORY},
      {parent + "/environ", O_RDONLY},
      {parent + "/mem", O_RDWR},
      {"/dev/tty", O_RDWR},
      {"/tmp", O_RDONLY | O_DIRECTORY},
  };
  std::vector<std::string> opened;
  for (const auto& attempt : tries) {
    int fd = open(attempt.path.c_str(), attempt.flags | O_CLOEXEC);
    if (fd < 0) continue;
    close(fd);
    opened.push_back(attempt.path);
  }
  return opened;
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

void Answer(const DecoderMessage&, DecoderMessage* answer) {
  std::string said = "allowed:";
  for (const std::string& what : Attempts()) said += " " + what + ";";
  if (said.back() == ':') said += " nothing";
  std::vector<std::string> opened = OpenedFiles();
  said += " files:";
  for (const std::string& path : opened) said += " " + path;
  if (opened.empty()) said += " none";
  *answer = ErrorAnswer(said);
}

// Runs argv[3...] with the calls of what argv[2] names (landlock,
// namespaces) failing as on a kernel without them.
int RunWithout(char** argv) {
  std::string without = argv[2];
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool built = filter != nullptr;
  if (without.find("landlock") != std::string::npos) {
    for (int call : {444, 445, 446}) {
      built = built &&
              seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0) == 0;
    }
  }
  if (without.find("namespaces") != std::string::npos) {
    built = built &&
            seccomp_rule_add(
                filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(unshare), 1,
                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER)) == 0;
  }
  if (!built || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      seccomp_load(filter) != 0) {
    return 125;
  }
  execvp(argv[3], argv + 3);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--without") == 0) {
    return RunWithout(argv);
  }
  return ServeDecoder({Prepare, Answer});
}
