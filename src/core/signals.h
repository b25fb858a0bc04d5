// Process set-up and the one registry of unfinished output that a signal
// which ends the process removes first.
#ifndef ICNSPACK_SIGNALS_H_
#define ICNSPACK_SIGNALS_H_

#include <signal.h>

#include <cstddef>

// Readies the process for writing output: opens /dev/null on whichever of
// descriptors 0, 1 and 2 is closed, so that no file opened later takes
// their place and receives messages, and ignores SIGXFSZ, so that a
// file-size limit fails a write, which is reported, instead of killing.
// False if a descriptor can't be opened.
bool PrepareProcess();

// Whether descriptor fd, one of 0, 1 and 2, was closed when PrepareProcess
// found it, and has /dev/null in its place.
bool WasClosedAtStart(int fd);

// Room for the name of a file in a folder that a signal cleans up.
constexpr size_t kCleanupNameSize = 24;

// What a signal that ends the process removes first: all a signal handler
// may see of the run's unfinished output.
// Every file named by any cleanup goes before any folder.
struct SignalCleanup {
  const char* file = nullptr;                       // A file, by path.
  int folder_fd = -1;                               // A folder being filled,
  const char* folder = nullptr;                     // its path,
  const char (*names)[kCleanupNameSize] = nullptr;  // and the files in it.
  size_t name_count = 0;
  const char* const* folders = nullptr;  // Empty folders, removed last
  size_t folder_count = 0;               // first.
};

// How many cleanups may stand at once: a run may write a dozen outputs.
constexpr int kMaxSignalCleanups = 64;

// Has every signal that ends the process remove what cleanup names, until
// ClearSignalCleanup(slot); what it points to must outlive that. Replaces
// the cleanup of slot, or where slot is -1 takes a free one; returns the
// slot, or -1 where all kMaxSignalCleanups are taken.
int SetSignalCleanup(const SignalCleanup& cleanup, int slot = -1);

// Ends what SetSignalCleanup started in slot; nothing where slot is -1.
void ClearSignalCleanup(int slot);

// Blocks every signal that the cleanup covers while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

#endif  // ICNSPACK_SIGNALS_H_
