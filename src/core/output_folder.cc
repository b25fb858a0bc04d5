// The replace-on-success output folder, and removing an old one safely.
#include "output_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "messages.h"
#include "paths.h"

namespace {

constexpr char kTempFolderName[] = ".icnsunpack-XXXXXX";
// Another run may make or take the target between our two tries; it can't
// do so for ever.
constexpr int kMaxCommitAttempts = 100;

}  // namespace

bool RemoveTree(int dir_fd, const char* name) {
  if (unlinkat(dir_fd, name, 0) == 0) return true;
  // Linux says EISDIR of a folder, POSIX EPERM.
  int unlink_error = errno;
  if (unlink_error != EISDIR && unlink_error != EPERM) return false;
  // A link put in the folder's place since is not followed, only removed
  // by the unlinkat above or refused here.
  int fd =
      openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) errno = unlink_error;
    return false;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  DirPtr owner(dir);
  int error = 0;  // The first failure, which the rest don't hide.
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (error == 0) error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0 &&
        !RemoveTree(fd, entry->d_name) && error == 0) {
      error = errno;
    }
  }
  owner.reset();
  if (error != 0) {
    errno = error;
    return false;
  }
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

OutputFolder::~OutputFolder() {
  if (temp_.empty()) return;
  SignalsBlocked blocked;
  for (const auto& name : names_) unlinkat(fd_.get(), name.data(), 0);
  rmdir(temp_.c_str());
  ClearSignalCleanup(cleanup_slot_);
}

std::unique_ptr<OutputFolder> OutputFolder::Create(const std::string& target) {
  std::unique_ptr<OutputFolder> folder(new OutputFolder());
  folder->target_ = target;
  std::string parent = DirectoryOf(target);
  std::string temp = parent + kTempFolderName;
  SignalsBlocked blocked;
  if (mkdtemp(&temp[0]) == nullptr) {
    PrintSystemError(parent.empty() ? "." : parent);
    return nullptr;
  }
  folder->temp_ = temp;
  folder->fd_.reset(
      open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder->fd_) {
    PrintSystemError(temp);
    return nullptr;
  }
  SignalCleanup cleanup;
  cleanup.folder_fd = folder->fd_.get();
  cleanup.folder = folder->temp_.c_str();
  folder->cleanup_slot_ = SetSignalCleanup(cleanup);
  return folder;
}

int OutputFolder::CreateFile(const std::string& name) {
  if (name.size() >= kCleanupNameSize) {
    errno = ENAMETOOLONG;
    return -1;
  }
  {
    // Named for the cleanup before it exists, so that it never exists
    // unnamed.
    SignalsBlocked blocked;
    names_.emplace_back();
    std::memcpy(names_.back().data(), name.c_str(), name.size() + 1);
    SignalCleanup cleanup;
    cleanup.folder_fd = fd_.get();
    cleanup.folder = temp_.c_str();
    cleanup.names =
        reinterpret_cast<const char(*)[kCleanupNameSize]>(names_.data());
    cleanup.name_count = names_.size();
    cleanup_slot_ = SetSignalCleanup(cleanup, cleanup_slot_);
  }
  return openat(fd_.get(), name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool OutputFolder::TakeTargetName(bool replace, std::string* old) {
  for (int attempt = 0; attempt < kMaxCommitAttempts; ++attempt) {
    SignalsBlocked blocked;
    if (RenameNoReplace(temp_, target_)) {
      ClearSignalCleanup(cleanup_slot_);
      temp_.clear();
      return true;
    }
    if (errno != EEXIST || !replace) break;
    if (ExchangeNames(temp_, target_)) {
      // The folder's files now bear the target's name: no signal may
      // remove them from here on.
      ClearSignalCleanup(cleanup_slot_);
      *old = temp_;
      temp_.clear();
      return true;
    }
    // Gone since, taken by a run alongside: try again.
    if (errno != ENOENT) break;
  }
  PrintSystemError(target_);
  return false;
}

bool OutputFolder::Commit(bool replace) {
  if (fchmod(fd_.get(), 0777 & ~CurrentUmask()) != 0) {
    PrintSystemError(temp_);
    return false;
  }
  std::string old;
  if (!TakeTargetName(replace, &old)) return false;
  if (old.empty()) return true;
  // What bore the name before now bears the temporary one. The run has
  // succeeded: what is left of it is only worth a warning.
  char base[kBasenameBufferSize];
  UniqueFd parent_fd(OpenParent(old));
  if (!parent_fd || Basename(old.c_str(), base) == nullptr ||
      !RemoveTree(parent_fd.get(), base)) {
    PrintWarning(EscapeName(target_) + ": replaced, but what it replaced is " +
                 "left as " + EscapeName(old) + ": " + std::strerror(errno));
  }
  return true;
}
