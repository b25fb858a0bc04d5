// The outputs of one run, committed together: every one of them, or none.
#ifndef ICNSPACK_OUTPUT_SET_H_
#define ICNSPACK_OUTPUT_SET_H_

#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

// Output files being written, the folders made for them and the files they
// make stale. Until Commit succeeds nothing bears a target's name, and a
// failure, or any signal that ends the process, removes what was made;
// during Commit's last step signals wait, so that one ends the process
// only after every target is in place, or every one as it was.
class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet();  // Removes the files and folders made, unless committed.
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Makes the folder path and its missing parents; false after printing
  // why.
  bool MakeFolder(const std::string& path);

  // Opens the output for path, or standard output, named in messages as
  // name; null after printing why.
  OutputFile* Open(const std::string& path, bool to_standard_output,
                   const std::string& name);

  // Has Commit remove the regular file or link path, where there is one.
  void RemoveOnCommit(const std::string& path);

  // Gives every output its target and removes what RemoveOnCommit named:
  // first each file gets a hidden name beside its target, then the one
  // special target (a pipe, a device, standard output) is sent its content,
  // then, signals held, each takes its target's place. False after
  // printing why, every target as it was.
  bool Commit();

 private:
  // Registers made_ for the signal cleanup.
  void NoteFolders();
  bool PlaceAll();

  std::vector<std::unique_ptr<OutputFile>> files_;
  std::vector<std::string> stale_;
  std::vector<std::string> aside_;  // Where each stale file went, or "".
  std::vector<std::string> made_;
  std::vector<const char*> made_names_;  // made_, as the cleanup reads it.
  int cleanup_slot_ = -1;
  bool committed_ = false;
};

#endif  // ICNSPACK_OUTPUT_SET_H_
