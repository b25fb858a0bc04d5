// A decoder program for the tests only, never installed: from inside the
// confinement every decoder gets, it tries what a decoder taken over by a
// stranger's code would try, and answers its first request with an error
// that lists what was not refused.
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "decoder.h"

namespace {

long CloneProcess(unsigned long flags) {
  long pid = syscall(SYS_clone, flags | SIGCHLD, 0, 0, 0, 0);
  if (pid == 0) _exit(0);  // A child got through: the attempt shows it.
  return pid;
}

std::vector<std::string> Attempts() {
  std::vector<std::string> allowed;
  const pid_t parent = getppid();
  auto attempt = [&](const char* what, long result) {
    if (result >= 0) allowed.push_back(what);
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
  attempt("clone3", syscall(SYS_clone3, nullptr, 0));
  attempt("unshare", unshare(CLONE_NEWUSER));
  attempt("setns", syscall(SYS_setns, 0, 0));
  attempt("sethostname", sethostname("probe", 5));
  attempt("setpriority of the parent", setpriority(PRIO_PROCESS, parent, 0));
  attempt("fanotify_init", syscall(SYS_fanotify_init, 0, 0));
  attempt("syslog", syscall(SYS_syslog, 10, nullptr, 0));
  attempt("socket", socket(AF_INET, SOCK_STREAM, 0));
  attempt("socket of a unix socket", socket(AF_UNIX, SOCK_STREAM, 0));
  char* argv[] = {const_cast<char*>("true"), nullptr};
  attempt("execve", execve("/bin/true", argv, argv + 1));
  attempt("ptrace of the parent", ptrace(PTRACE_ATTACH, parent, 0, 0));
  attempt("bpf", syscall(SYS_bpf, 0, nullptr, 0));
  attempt("io_uring_setup", syscall(SYS_io_uring_setup, 1, nullptr));
  // Capabilities, and the bounding set where it could be dropped (root).
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0 || data[0].effective != 0 ||
      data[0].permitted != 0 || data[1].effective != 0 ||
      data[1].permitted != 0) {
    allowed.push_back("capabilities");
  }
  if (getuid() == 0) {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_READ, cap) == 1) {
        allowed.push_back("the bounding set");
        break;
      }
    }
  }
  if (getenv("ICNSPACK_PROBE_SECRET") != nullptr) {
    allowed.push_back("the caller's environment");
  }
  return allowed;
}

std::vector<std::string> Prepare(const DecoderMessage&) { return {}; }

void Answer(const DecoderMessage&, DecoderMessage* answer) {
  std::string said = "allowed:";
  for (const std::string& what : Attempts()) said += " " + what + ";";
  if (said.back() == ':') said += " nothing";
  // Files: refused where the kernel has Landlock, which the test tells.
  int fd = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  said += fd < 0 ? " files: refused" : " files: readable";
  if (fd >= 0) close(fd);
  *answer = ErrorAnswer(said);
}

}  // namespace

int main() { return ServeDecoder({Prepare, Answer}); }
