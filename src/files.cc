#include "files.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"

namespace {

constexpr char kTempFileName[] = ".icnspack-XXXXXX";
constexpr int kMaxLinkHops = 40;  // As the kernel allows before ELOOP.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file for the signal handler to remove, or null. A handler can
// only reach it through a global; it changes only while the signals are
// blocked, so the handler never sees it half-made.
const char* volatile g_temp_path = nullptr;

void RemoveTempFileAndDie(int signal_number) {
  const char* path = g_temp_path;
  if (path != nullptr) unlink(path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Holds off the cleanup signals for as long as it lives.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kCleanupSignals) sigaddset(&set, signal_number);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~CleanupSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

void InstallCleanupHandlers() {
  struct sigaction action = {};
  action.sa_handler = RemoveTempFileAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kCleanupSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (int signal_number : kCleanupSignals) {
    struct sigaction previous;
    // A signal ignored by whoever started us (nohup, say) stays ignored.
    if (sigaction(signal_number, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
  }
}

// The directory part of path with its trailing slash, or "" for none.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows path through symbolic links to the file that writing to it would
// write; false with errno set when the links go round in a loop.
bool ResolveLinks(std::string* path) {
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    char link[PATH_MAX];
    ssize_t length = readlink(path->c_str(), link, sizeof(link));
    // Not a link, or not there yet: this is the file. Any other trouble shows
    // up when the file is made.
    if (length < 0 || static_cast<size_t>(length) == sizeof(link)) return true;
    std::string target(link, static_cast<size_t>(length));
    *path = target[0] == '/' ? target : DirectoryOf(*path) + target;
  }
  errno = ELOOP;
  return false;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

OutputFile::~OutputFile() {
  if (temp_path.empty()) return;
  CleanupSignalsBlocked blocked;
  unlink(temp_path.c_str());
  g_temp_path = nullptr;
}

std::unique_ptr<OutputFile> CreateOutputFile(const char* target) {
  auto file = std::make_unique<OutputFile>();
  file->target_path = target;
  if (!ResolveLinks(&file->target_path)) {
    PrintSystemError();
    return nullptr;
  }
  const char* path = file->target_path.c_str();

  // Keep what writing over the file in place would have kept or made.
  mode_t mode;
  struct stat status;
  if (stat(path, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      PrintSystemError();
      return nullptr;
    }
    // A device or a pipe is written in place; replacing it would be wrong.
    if (!S_ISREG(status.st_mode)) {
      file->stream.reset(std::fopen(path, "wb"));
      if (!file->stream) {
        PrintSystemError();
        return nullptr;
      }
      return file;
    }
    if (access(path, W_OK) != 0) {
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

  InstallCleanupHandlers();
  file->temp_path = DirectoryOf(file->target_path) + kTempFileName;
  int fd;
  {
    CleanupSignalsBlocked blocked;
    fd = mkstemp(&file->temp_path[0]);
    if (fd < 0) {
      PrintSystemError();
      file->temp_path.clear();
      return nullptr;
    }
    g_temp_path = file->temp_path.c_str();
  }
  if (fchmod(fd, mode) != 0) {
    PrintSystemError();
    close(fd);
    return nullptr;
  }
  file->stream.reset(fdopen(fd, "wb"));
  if (!file->stream) {
    PrintSystemError();
    close(fd);
    return nullptr;
  }
  return file;
}

bool CommitOutputFile(OutputFile* file) {
  if (std::fclose(file->stream.release()) != 0) {
    PrintSystemError();
    return false;
  }
  if (file->temp_path.empty()) return true;
  CleanupSignalsBlocked blocked;
  if (std::rename(file->temp_path.c_str(), file->target_path.c_str()) != 0) {
    PrintSystemError();
    return false;
  }
  file->temp_path.clear();
  g_temp_path = nullptr;
  return true;
}
