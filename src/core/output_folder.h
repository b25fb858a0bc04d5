// An output folder, an iconset, that takes its target's place only once
// it is whole, and the removal of what it replaces through descriptors.
#ifndef ICNSPACK_OUTPUT_FOLDER_H_
#define ICNSPACK_OUTPUT_FOLDER_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "signals.h"

// A folder being filled under a hidden temporary name beside its target,
// which it takes only on commit. Any failure, or any signal that ends the
// process, removes it with the files made in it, leaving the target as it
// was.
class OutputFolder {
 public:
  // Makes the temporary folder for target; null after printing why.
  static std::unique_ptr<OutputFolder> Create(const std::string& target);
  ~OutputFolder();  // Removes the temporary folder unless it was committed.
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::string& target() const { return target_; }

  // Creates the file name, of fewer than kCleanupNameSize bytes, in the
  // folder, writable, never through a link; -1 with errno set.
  int CreateFile(const std::string& name);

  // Gives the folder its target's name, with the permissions of a new
  // folder. Where replace, whatever bears that name is put aside at the
  // same moment and then removed, a failure to remove it being a warning;
  // otherwise nothing may bear it. False after printing why.
  bool Commit(bool replace);

 private:
  OutputFolder() = default;
  bool TakeTargetName(bool replace, std::string* old);

  std::string target_;
  std::string temp_;       // "" once committed.
  UniqueFd fd_;            // The temporary folder, to make its files in.
  int cleanup_slot_ = -1;  // Its signal cleanup.
  std::vector<std::array<char, kCleanupNameSize>> names_;  // Made in it.
};

// Removes the entry name of the folder dir_fd and, where it is a folder,
// all it holds, through descriptors alone and never following a link, so
// that nothing outside it can be reached however its entries change under
// way. False with errno set.
bool RemoveTree(int dir_fd, const char* name);

#endif  // ICNSPACK_OUTPUT_FOLDER_H_
