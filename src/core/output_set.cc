// The outputs of a run, committed together or not at all.
#include "output_set.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "messages.h"
#include "paths.h"
#include "signals.h"

OutputSet::~OutputSet() {
  if (committed_) return;
  files_.clear();
  SignalsBlocked blocked;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    rmdir(folder->c_str());
  }
  ClearSignalCleanup(cleanup_slot_);
}

void OutputSet::NoteFolders() {
  made_names_.clear();
  for (const std::string& folder : made_) made_names_.push_back(folder.c_str());
  SignalCleanup cleanup;
  cleanup.folders = made_names_.data();
  cleanup.folder_count = made_names_.size();
  cleanup_slot_ = SetSignalCleanup(cleanup, cleanup_slot_);
}

bool OutputSet::MakeFolder(const std::string& path) {
  // Held, so that no folder is made that the cleanup doesn't know of.
  SignalsBlocked blocked;
  size_t before = made_.size();
  bool made = MakeFolders(path, &made_);
  int error = errno;
  if (made_.size() != before) NoteFolders();
  if (made) return true;
  errno = error;
  PrintSystemError(path);
  return false;
}

OutputFile* OutputSet::Open(const std::string& path, bool to_standard_output,
                            const std::string& name) {
  std::unique_ptr<OutputFile> file =
      to_standard_output ? OutputFile::CreateForStandardOutput(name)
                         : OutputFile::Create(path.c_str(), name);
  if (!file) return nullptr;
  files_.push_back(std::move(file));
  return files_.back().get();
}

void OutputSet::RemoveOnCommit(const std::string& path) {
  stale_.push_back(path);
}

bool OutputSet::PlaceAll() {
  size_t placed = 0, moved = 0;
  bool failed = false;
  for (; placed < files_.size() && !failed; ++placed) {
    failed = !files_[placed]->Place();
  }
  if (failed) --placed;
  aside_.assign(stale_.size(), "");
  for (; moved < stale_.size() && !failed; ++moved) {
    const std::string& path = stale_[moved];
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
      continue;
    }
    // Aside, not gone, until every output is in place.
    std::string aside = DirectoryOf(path) + ".icnspack-" +
                        std::to_string(getpid()) + "-old-" +
                        std::to_string(moved);
    if (RenameNoReplace(path, aside)) {
      aside_[moved] = aside;
    } else {
      PrintSystemError(path);
      failed = true;
    }
  }
  if (!failed) return true;
  while (moved-- > 0) {
    if (!aside_[moved].empty()) {
      std::rename(aside_[moved].c_str(), stale_[moved].c_str());
    }
  }
  while (placed-- > 0) files_[placed]->Undo();
  return false;
}

bool OutputSet::Commit() {
  // A pipe or device can't be given back what it had: one may be sent its
  // content once every file is ready to take its place, but a second could
  // fail after the first had it.
  auto special = [](const std::unique_ptr<OutputFile>& file) {
    return file->special();
  };
  if (std::count_if(files_.begin(), files_.end(), special) > 1) {
    PrintError(
        "only one output of a run may be standard output, a pipe or a "
        "device, as they can't be given back what they had if another "
        "fails");
    return false;
  }
  for (const auto& file : files_) {
    if (!file->Stage()) return false;
  }
  for (const auto& file : files_) {
    if (file->special() && !file->Send()) return false;
  }
  SignalsBlocked blocked;
  if (!PlaceAll()) return false;
  for (const auto& file : files_) file->Finish();
  for (const std::string& aside : aside_) {
    if (!aside.empty()) unlink(aside.c_str());
  }
  committed_ = true;
  ClearSignalCleanup(cleanup_slot_);
  return true;
}
