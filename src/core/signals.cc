// The fatal-signal handler and the cleanup registry it reads.
#include "signals.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

namespace {

// A signal handler can only reach it through a global. It changes only
// while the signals are blocked, so the handler never sees it half-made.
SignalCleanup g_cleanups[kMaxSignalCleanups];

// Which of descriptors 0, 1 and 2 the process was started without.
bool g_closed_at_start[3];

// Every signal whose default action ends the process, but for SIGKILL and
// SIGSTOP, which no handler sees.
sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {
           SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
           SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
           SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
           SIGSTKFLT,
#endif
#ifdef SIGIO
           SIGIO,
#endif
#ifdef SIGPWR
           SIGPWR,
#endif
#ifdef SIGEMT
           SIGEMT,
#endif
       }) {
    sigaddset(&set, signal_number);
  }
#ifdef SIGRTMIN
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
       ++signal_number) {
    sigaddset(&set, signal_number);
  }
#endif
  return set;
}

void CleanUpAndDie(int signal_number) {
  // Files first, as they may lie in the folders.
  for (const SignalCleanup& cleanup : g_cleanups) {
    if (cleanup.file != nullptr) unlink(cleanup.file);
    for (size_t i = 0; i < cleanup.name_count; ++i) {
      unlinkat(cleanup.folder_fd, cleanup.names[i], 0);
    }
  }
  for (const SignalCleanup& cleanup : g_cleanups) {
    if (cleanup.folder != nullptr) rmdir(cleanup.folder);
    for (size_t i = cleanup.folder_count; i > 0; --i) {
      rmdir(cleanup.folders[i - 1]);
    }
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void InstallCleanupHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = CleanUpAndDie;
  action.sa_mask = FatalSignals();
  // Blocked, so that none arrives in the moment our handler stands in for
  // one that was ignored.
  SignalsBlocked blocked;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!sigismember(&action.sa_mask, signal_number)) continue;
    struct sigaction previous;
    // A signal ignored by whoever started us (nohup, say) stays ignored.
    if (sigaction(signal_number, &action, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      sigaction(signal_number, &previous, nullptr);
    }
  }
}

}  // namespace

bool PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_closed_at_start[fd] = true;
    // The lowest free descriptor: this one.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  signal(SIGXFSZ, SIG_IGN);
  return true;
}

bool WasClosedAtStart(int fd) {
  return fd >= 0 && fd <= 2 && g_closed_at_start[fd];
}

int SetSignalCleanup(const SignalCleanup& cleanup, int slot) {
  InstallCleanupHandlers();
  SignalsBlocked blocked;
  for (int free = 0; slot < 0 && free < kMaxSignalCleanups; ++free) {
    const SignalCleanup& taken = g_cleanups[free];
    if (taken.file == nullptr && taken.folder == nullptr &&
        taken.folder_count == 0) {
      slot = free;
    }
  }
  if (slot >= 0) g_cleanups[slot] = cleanup;
  return slot;
}

void ClearSignalCleanup(int slot) {
  if (slot < 0) return;
  SignalsBlocked blocked;
  g_cleanups[slot] = SignalCleanup();
}

SignalsBlocked::SignalsBlocked() {
  sigset_t set = FatalSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
