// The replace-on-success output file: nameless until whole, then renamed.
#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "byte_copy.h"
#include "messages.h"
#include "paths.h"
#include "signals.h"

namespace {

constexpr char kTempFilePrefix[] = ".icnspack-";
constexpr int kMaxNameAttempts = 100;

// A file without a name in folder, or -1 with errno set; EOPNOTSUPP where
// the system can't make one, or couldn't give it a name later.
int OpenNamelessFile(const std::string& folder) {
#ifdef ICNSPACK_HAVE_O_TMPFILE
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

}  // namespace

void OutputFile::PrintFailure() const {
  if (name_.empty()) {
    PrintSystemError();
  } else {
    PrintSystemError(name_);
  }
}

OutputFile::~OutputFile() {
  if (named_temp_.empty()) return;
  SignalsBlocked blocked;
  unlink(named_temp_.c_str());
  ClearSignalCleanup(cleanup_slot_);
}

std::unique_ptr<OutputFile> OutputFile::Create(const char* target,
                                               const std::string& name) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->target_ = target;
  file->name_ = name;

  // What the target is, the descriptor says: writing would go where the
  // open went, links followed as far as the kernel follows them. Opening
  // for writing neither truncates nor changes a regular file.
  mode_t mode;
  UniqueFd existing(open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (existing) {
    if (fstat(existing.get(), &status) != 0) {
      file->PrintFailure();
      return nullptr;
    }
    // A pipe or a device can't be replaced, and may not be able to seek:
    // it is sent the content once it is whole.
    if (!S_ISREG(status.st_mode)) return ForSpecial(std::move(existing), name);
    // Keep what writing over the file in place would have kept.
    mode = status.st_mode & 0777;
  } else if (errno == ENOENT) {
    mode = 0666 & ~CurrentUmask();
  } else {
    file->PrintFailure();
    return nullptr;
  }
  if (!ResolveLinks(&file->target_)) {
    file->PrintFailure();
    return nullptr;
  }

  std::string folder = DirectoryOf(file->target_);
  int fd = OpenNamelessFile(folder);
  if (fd < 0 && errno == EOPNOTSUPP) {
    file->named_temp_ = folder + kTempFilePrefix + "XXXXXX";
    SignalsBlocked blocked;
    fd = mkstemp(&file->named_temp_[0]);
    if (fd < 0) {
      file->named_temp_.clear();
    } else {
      SignalCleanup cleanup;
      cleanup.file = file->named_temp_.c_str();
      file->cleanup_slot_ = SetSignalCleanup(cleanup);
    }
  }
  if (fd < 0 || fchmod(fd, mode) != 0) {
    file->PrintFailure();
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return file->Attach(fd) ? std::move(file) : nullptr;
}

std::unique_ptr<OutputFile> OutputFile::CreateForStandardOutput(
    const std::string& name) {
  return ForSpecial(UniqueFd(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)), name);
}

std::unique_ptr<OutputFile> OutputFile::ForSpecial(UniqueFd target,
                                                   const std::string& name) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->name_ = name;
  file->special_ = std::move(target);
  int scratch = file->special_ ? OpenScratchFile() : -1;
  if (scratch < 0) {
    file->PrintFailure();
    return nullptr;
  }
  return file->Attach(scratch) ? std::move(file) : nullptr;
}

bool OutputFile::Attach(int fd) {
  stream_.reset(fdopen(fd, "w+b"));
  if (!stream_) {
    PrintFailure();
    close(fd);
    return false;
  }
  return true;
}

bool OutputFile::CommitToSpecial() {
  FILE* stream = stream_.get();
  // The stream may stand anywhere, as after a patch, not at its end.
  off_t size = -1;
  if (fseeko(stream, 0, SEEK_END) == 0) size = ftello(stream);
  if (size < 0 || std::fflush(stream) != 0) {
    PrintFailure();
    return false;
  }
  CopyResult result =
      CopyBytes(fileno(stream), 0, special_.get(), static_cast<uint64_t>(size));
  if (result == CopyResult::kShort) errno = EIO;
  if (result != CopyResult::kDone || close(special_.release()) != 0) {
    PrintFailure();
    return false;
  }
  return true;
}

bool OutputFile::CommitNameless() {
#ifdef ICNSPACK_HAVE_O_TMPFILE
  FILE* stream = stream_.get();
  if (std::fflush(stream) != 0) {
    PrintFailure();
    return false;
  }
  // A file can't be linked over another, so it gets a fresh hidden name of
  // its own first, for as short a time as the two calls take.
  SignalsBlocked blocked;
  std::string proc_path = "/proc/self/fd/" + std::to_string(fileno(stream));
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = DirectoryOf(target_) + kTempFilePrefix + std::to_string(getpid()) +
             "-" + std::to_string(attempt);
    if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, hidden.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      break;
    }
    if (errno != EEXIST || attempt == kMaxNameAttempts) {
      PrintFailure();
      return false;
    }
  }
  if (std::fclose(stream_.release()) != 0 ||
      std::rename(hidden.c_str(), target_.c_str()) != 0) {
    PrintFailure();
    unlink(hidden.c_str());
    return false;
  }
  return true;
#else
  errno = EOPNOTSUPP;
  PrintFailure();
  return false;
#endif
}

bool OutputFile::Commit() {
  if (special_) return CommitToSpecial();
  if (named_temp_.empty()) return CommitNameless();
  if (std::fclose(stream_.release()) != 0) {
    PrintFailure();
    return false;
  }
  SignalsBlocked blocked;
  if (std::rename(named_temp_.c_str(), target_.c_str()) != 0) {
    PrintFailure();
    return false;
  }
  named_temp_.clear();
  ClearSignalCleanup(cleanup_slot_);
  return true;
}
