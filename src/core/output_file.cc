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
#include "this_program.h"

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
  std::string folder = TemporaryFolder();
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
  if (hidden_.empty()) return;
  SignalsBlocked blocked;
  unlink(hidden_.c_str());
  ClearSignalCleanup(cleanup_slot_);
}

void OutputFile::SetHidden(const std::string& hidden) {
  hidden_ = hidden;
  if (hidden_.empty()) {
    ClearSignalCleanup(cleanup_slot_);
    cleanup_slot_ = -1;
    return;
  }
  SignalCleanup cleanup;
  cleanup.file = hidden_.c_str();
  cleanup_slot_ = SetSignalCleanup(cleanup, cleanup_slot_);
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
  file->nameless_ = fd >= 0;
  if (fd < 0 && errno == EOPNOTSUPP) {
    std::string hidden = folder + kTempFilePrefix + "XXXXXX";
    SignalsBlocked blocked;
    fd = mkstemp(&hidden[0]);
    if (fd >= 0) file->SetHidden(hidden);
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
  file->special_target_ = true;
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

bool OutputFile::Send() {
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

bool OutputFile::LinkNameless() {
#ifdef ICNSPACK_HAVE_O_TMPFILE
  // A file can't be linked over another, so it gets a fresh hidden name of
  // its own, which the signal cleanup knows before the link is made.
  std::string proc_path =
      "/proc/self/fd/" + std::to_string(fileno(stream_.get()));
  for (int attempt = 0;; ++attempt) {
    SignalsBlocked blocked;
    SetHidden(DirectoryOf(target_) + kTempFilePrefix +
              std::to_string(getpid()) + "-" + std::to_string(attempt));
    if (linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, hidden_.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    int error = errno;
    SetHidden("");
    errno = error;
    if (errno != EEXIST || attempt == kMaxNameAttempts) return false;
  }
#else
  errno = EOPNOTSUPP;
  return false;
#endif
}

bool OutputFile::Write(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_.get()) !=
          bytes.size() ||
      std::fflush(stream_.get()) != 0) {
    PrintFailure();
    return false;
  }
  return true;
}

bool OutputFile::Stage() {
  if (special_target_ || !stream_) return true;
  if (std::fflush(stream_.get()) != 0 || (nameless_ && !LinkNameless()) ||
      std::fclose(stream_.release()) != 0) {
    PrintFailure();
    return false;
  }
  return true;
}

bool OutputFile::Place() {
  if (special_target_) return true;
  // What bears the target's name goes where the content was: kept until
  // the run's every output is in place.
  if (ExchangeNames(hidden_, target_)) {
    placed_ = kReplaced;
    return true;
  }
  if (errno == ENOENT && RenameNoReplace(hidden_, target_)) {
    placed_ = kNew;
    return true;
  }
  PrintFailure();
  return false;
}

void OutputFile::Undo() {
  if (placed_ == kReplaced) {
    ExchangeNames(hidden_, target_);
  } else if (placed_ == kNew) {
    std::rename(target_.c_str(), hidden_.c_str());
  }
  placed_ = kNotPlaced;
}

void OutputFile::Finish() {
  if (placed_ == kReplaced) unlink(hidden_.c_str());
  if (placed_ != kNotPlaced) SetHidden("");
  placed_ = kNotPlaced;
}

bool OutputFile::Commit() {
  if (special_target_) return Send();
  if (!Stage()) return false;
  SignalsBlocked blocked;
  if (!Place()) return false;
  Finish();
  return true;
}
