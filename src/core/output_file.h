// An output file that replaces its target only once it is whole: what
// icnspack and icnsmake write. Not the folder icnsunpack writes.
#ifndef ICNSPACK_OUTPUT_FILE_H_
#define ICNSPACK_OUTPUT_FILE_H_

#include <cstdio>
#include <memory>
#include <string>

#include "handles.h"

// An output file being written. Nothing of it bears the target's name
// before commit, so a failed or killed run leaves the target as it was.
// Where it can, it is a file without a name in the target's folder; else a
// hidden temporary file there, which any signal that ends the process
// removes first. A special target (a pipe, a device) gets the content only
// once it is whole, from a nameless file in the temporary folder. Several
// outputs commit together as Stage, Send, Place and Finish (or Undo) of
// each in turn.
class OutputFile {
 public:
  // Opens an output file for target, following symbolic links as far as
  // the kernel does; null after printing why. Messages name name, or, where
  // it is "", give only the system's text.
  static std::unique_ptr<OutputFile> Create(const char* target,
                                            const std::string& name = "");

  // Opens an output file for standard output, which gets the content once
  // it is whole, as a special target does; null after printing why,
  // naming name as Create does.
  static std::unique_ptr<OutputFile> CreateForStandardOutput(
      const std::string& name = "");
  ~OutputFile();  // Removes the temporary file unless it was committed.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the content is written; it may seek.
  FILE* stream() const { return stream_.get(); }

  // Writes bytes to the stream, flushed; false after printing why.
  bool Write(const std::string& bytes);

  // Whether the target is a pipe, a device or standard output, which takes
  // the content as it is sent and can't be given back what it had.
  bool special() const { return special_target_; }

  // Closes the stream of a regular target and gives the whole content a
  // hidden name beside it, which any signal that ends the process removes;
  // a special target is left for Send. False after printing why.
  bool Stage();

  // Sends a special target its content; false after printing why.
  bool Send();

  // Puts the staged content in its target's place, keeping what it replaces
  // under the hidden name until Finish or Undo; with signals blocked, so
  // that none comes between the outputs of a run. False after printing why.
  bool Place();

  // Puts back what Place replaced.
  void Undo();

  // Removes what Place replaced: the output is done.
  void Finish();

  // The commit of a lone output: Send, or Stage, Place and Finish with
  // signals blocked. False after printing why, the target as it was.
  bool Commit();

 private:
  OutputFile() = default;
  // The output for a pipe or device, opened as target, fed from a nameless
  // scratch file; null after printing why.
  static std::unique_ptr<OutputFile> ForSpecial(UniqueFd target,
                                                const std::string& name);
  // Prints the system's error, naming name_ where there is one.
  void PrintFailure() const;
  bool Attach(int fd);
  // Names hidden_ for the signal cleanup, or forgets it where "".
  void SetHidden(const std::string& hidden);
  bool LinkNameless();

  FilePtr stream_;
  bool special_target_ = false;
  UniqueFd special_;       // A special target, opened for writing.
  bool nameless_ = false;  // The content has no name until staged.
  std::string hidden_;     // Its hidden name beside the target, or "",
  int cleanup_slot_ = -1;  // and the signal cleanup of that name.
  enum { kNotPlaced, kReplaced, kNew } placed_ = kNotPlaced;
  std::string target_;  // The file to replace, links followed.
  std::string name_;    // What messages call it.
};

#endif  // ICNSPACK_OUTPUT_FILE_H_
