#include "safe_output.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "byte_copy.h"
#include "messages.h"

namespace {

constexpr char kTempFilePrefix[] = ".icnspack-";
constexpr char kTempFolderName[] = ".icnsunpack-XXXXXX";
constexpr int kMaxLinkHops = 40;  // As the kernel follows before ELOOP.
constexpr int kMaxNameAttempts = 100;

// What a signal handler removes; it can only reach it through a global. It
// changes only while the signals are blocked, so the handler never sees it
// half-made.
struct Cleanup {
  const std::vector<const char*>* files;
  const char* folder;
};
Cleanup g_cleanup = {nullptr, nullptr};

// Every signal whose default action ends the process, but for SIGKILL and
// SIGSTOP, which no handler sees.
sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {
           SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
           SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
           SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
           SIGSTKFLT, SIGIO,   SIGPWR,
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
  if (g_cleanup.files != nullptr) {
    for (const char* file : *g_cleanup.files) unlink(file);
  }
  if (g_cleanup.folder != nullptr) rmdir(g_cleanup.folder);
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
  // Held off, so that none arrives in the moment our handler stands in
  // for one that was ignored.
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

// Follows path through symbolic links to the file that writing to it would
// write, as far as the kernel would; false with errno set where it wouldn't.
bool ResolveLinks(std::string* path) {
  for (int hops = 0;; ++hops) {
    char link[PATH_MAX];
    ssize_t length = readlink(path->c_str(), link, sizeof(link));
    // Not a link, or not there yet: this is the file. Any other trouble shows
    // up when the file is made.
    if (length < 0) return true;
    if (static_cast<size_t>(length) == sizeof(link)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string target(link, static_cast<size_t>(length));
    *path = target[0] == '/' ? target : DirectoryOf(*path) + target;
  }
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// A file without a name in folder, or -1 with errno set; EOPNOTSUPP where
// the system can't make one, or couldn't give it a name later.
int OpenNamelessFile(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
  // The name is given through /proc at commit.
  if (access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  int fd = open(folder.empty() ? "." : folder.c_str(),
                O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Older kernels and some file systems don't know the flag.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// A scratch file that is gone when it is closed, in the temporary folder;
// -1 with errno set.
int OpenScratchFile() {
  const char* tmp = getenv("TMPDIR");
  std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  int fd = OpenNamelessFile(folder);
  if (fd >= 0 || errno != EOPNOTSUPP) return fd;
  std::string path = folder + kTempFilePrefix + "XXXXXX";
  fd = mkstemp(&path[0]);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

// Opens fd as the stream of file; false after printing why.
bool AttachStream(OutputFile* file, int fd) {
  file->stream.reset(fdopen(fd, "w+b"));
  if (!file->stream) {
    PrintSystemError();
    close(fd);
    return false;
  }
  return true;
}

// Writes the finished container to the special target.
bool CommitToSpecial(OutputFile* file) {
  FILE* stream = file->stream.get();
  // The stream stands where the length was patched in, not at its end.
  off_t size = -1;
  if (fseeko(stream, 0, SEEK_END) == 0) size = ftello(stream);
  if (size < 0 || std::fflush(stream) != 0) {
    PrintSystemError();
    return false;
  }
  CopyResult result = CopyBytes(fileno(stream), 0, file->special.get(),
                                static_cast<uint64_t>(size));
  if (result == CopyResult::kShort) errno = EIO;
  if (result != CopyResult::kDone || close(file->special.release()) != 0) {
    PrintSystemError();
    return false;
  }
  return true;
}

#if defined(__linux__) && defined(O_TMPFILE)
// Names the nameless stream's file after the target, in place of any file
// there; the stream is closed on the way.
bool CommitNameless(OutputFile* file) {
  FILE* stream = file->stream.get();
  if (std::fflush(stream) != 0) {
    PrintSystemError();
    return false;
  }
  // A file can't be linked over another, so it gets a fresh hidden name of
  // its own first, for as short a time as the two calls take.
  SignalsBlocked blocked;
  std::string proc_path = "/proc/self/fd/" + std::to_string(fileno(stream));
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = DirectoryOf(file->target_path) + kTempFilePrefix +
             std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, hidden.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      break;
    }
    if (errno != EEXIST || attempt == kMaxNameAttempts) {
      PrintSystemError();
      return false;
    }
  }
  if (std::fclose(file->stream.release()) != 0 ||
      std::rename(hidden.c_str(), file->target_path.c_str()) != 0) {
    PrintSystemError();
    unlink(hidden.c_str());
    return false;
  }
  return true;
}
#endif

// For nftw: removes one entry, a folder after what it holds.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Removes path and all it holds, never following a link; false with errno
// set.
bool RemoveTree(const std::string& path) {
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Renames from to to, failing with EEXIST where to exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // Without the flag, a rename would replace an empty folder.
  struct stat status;
  if (lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Puts from in place of to and to where from was, in one step where the
// system can.
bool Exchange(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_EXCHANGE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  std::string aside = from + "-old";
  if (std::rename(to.c_str(), aside.c_str()) != 0) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    std::rename(aside.c_str(), to.c_str());
    errno = error;
    return false;
  }
  return std::rename(aside.c_str(), from.c_str()) == 0;
}

}  // namespace

bool PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  signal(SIGXFSZ, SIG_IGN);
  return true;
}

char* Basename(const char* path, char* buffer) {
  if (path == nullptr || path[0] == '\0') {
    std::strcpy(buffer, ".");
    return buffer;
  }
  const char* end = path + std::strlen(path) - 1;
  while (end > path && *end == '/') --end;
  const char* start = end;
  while (start > path && start[-1] != '/') --start;
  size_t length = static_cast<size_t>(end - start) + 1;
  if (length >= kBasenameBufferSize) return nullptr;
  std::memcpy(buffer, start, length);
  buffer[length] = '\0';
  return buffer;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void SetSignalCleanup(const std::vector<const char*>* files,
                      const char* folder) {
  InstallCleanupHandlers();
  SignalsBlocked blocked;
  g_cleanup = {files, folder};
}

void ClearSignalCleanup() {
  SignalsBlocked blocked;
  g_cleanup = {nullptr, nullptr};
}

SignalsBlocked::SignalsBlocked() {
  sigset_t set = FatalSignals();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

OutputFile::~OutputFile() {
  if (named_temp.empty()) return;
  SignalsBlocked blocked;
  unlink(named_temp.c_str());
  ClearSignalCleanup();
}

std::unique_ptr<OutputFile> CreateOutputFile(const char* target) {
  auto file = std::make_unique<OutputFile>();
  file->target_path = target;

  // Keep what writing over the file in place would have kept or made. The
  // kernel follows the links here, so it alone decides how far they go.
  mode_t mode;
  struct stat status;
  if (stat(target, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      PrintSystemError();
      return nullptr;
    }
    // A pipe or a device can't be replaced, and may not be able to seek:
    // it is sent the container once it is whole.
    if (!S_ISREG(status.st_mode)) {
      file->special.reset(open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC));
      int scratch = file->special ? OpenScratchFile() : -1;
      if (scratch < 0) {
        PrintSystemError();
        return nullptr;
      }
      return AttachStream(file.get(), scratch) ? std::move(file) : nullptr;
    }
    if (access(target, W_OK) != 0) {
      PrintSystemError();
      return nullptr;
    }
    mode = status.st_mode & 0777;
  } else if (errno == ENOENT) {
    mode = 0666 & ~CurrentUmask();
  } else {
    PrintSystemError();
    return nullptr;
  }
  if (!ResolveLinks(&file->target_path)) {
    PrintSystemError();
    return nullptr;
  }

  std::string folder = DirectoryOf(file->target_path);
  int fd = OpenNamelessFile(folder);
  if (fd < 0 && errno == EOPNOTSUPP) {
    file->named_temp = folder + kTempFilePrefix + "XXXXXX";
    SignalsBlocked blocked;
    fd = mkstemp(&file->named_temp[0]);
    if (fd < 0) {
      file->named_temp.clear();
    } else {
      file->named_files.assign(1, file->named_temp.c_str());
      SetSignalCleanup(&file->named_files, nullptr);
    }
  }
  if (fd < 0 || fchmod(fd, mode) != 0) {
    PrintSystemError();
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return AttachStream(file.get(), fd) ? std::move(file) : nullptr;
}

bool CommitOutputFile(OutputFile* file) {
  if (file->special) return CommitToSpecial(file);
#if defined(__linux__) && defined(O_TMPFILE)
  if (file->named_temp.empty()) return CommitNameless(file);
#endif
  if (std::fclose(file->stream.release()) != 0) {
    PrintSystemError();
    return false;
  }
  SignalsBlocked blocked;
  if (std::rename(file->named_temp.c_str(), file->target_path.c_str()) != 0) {
    PrintSystemError();
    return false;
  }
  file->named_temp.clear();
  ClearSignalCleanup();
  return true;
}

OutputFolder::~OutputFolder() {
  if (temp_path.empty()) return;
  SignalsBlocked blocked;
  for (const std::string& path : file_paths) unlink(path.c_str());
  rmdir(temp_path.c_str());
  ClearSignalCleanup();
}

std::unique_ptr<OutputFolder> CreateOutputFolder(
    const std::string& target, const std::vector<std::string>& names) {
  auto folder = std::make_unique<OutputFolder>();
  folder->target_path = target;
  std::string temp = DirectoryOf(target) + kTempFolderName;
  {
    SignalsBlocked blocked;
    if (mkdtemp(&temp[0]) == nullptr) {
      PrintSystemError(DirectoryOf(target).empty() ? "." : DirectoryOf(target));
      return nullptr;
    }
    folder->temp_path = temp;
    for (const std::string& name : names) {
      folder->file_paths.push_back(temp + "/" + name);
    }
    for (const std::string& path : folder->file_paths) {
      folder->cleanup.push_back(path.c_str());
    }
    SetSignalCleanup(&folder->cleanup, folder->temp_path.c_str());
  }
  folder->fd.reset(
      open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder->fd) {
    PrintSystemError(temp);
    return nullptr;
  }
  return folder;
}

int CreateFolderFile(const OutputFolder& folder, const std::string& name) {
  return openat(folder.fd.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool CommitOutputFolder(OutputFolder* folder, bool replace) {
  if (fchmod(folder->fd.get(), 0777 & ~CurrentUmask()) != 0) {
    PrintSystemError(folder->temp_path);
    return false;
  }
  SignalsBlocked blocked;
  const std::string& target = folder->target_path;
  struct stat status;
  bool exchange = replace && lstat(target.c_str(), &status) == 0;
  if (exchange ? !Exchange(folder->temp_path, target)
               : !RenameNoReplace(folder->temp_path, target)) {
    PrintSystemError(target);
    return false;
  }
  ClearSignalCleanup();
  std::string old = folder->temp_path;
  folder->temp_path.clear();
  // What bore the name before now bears the temporary one.
  if (exchange && !RemoveTree(old)) {
    PrintSystemError(old);
    return false;
  }
  return true;
}
