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
// once it is whole, from a nameless file in the temporary folder.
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

  // Closes the stream and gives the target its content; false after
  // printing why.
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
  bool CommitToSpecial();
  bool CommitNameless();

  FilePtr stream_;
  UniqueFd special_;        // A special target, opened for writing.
  std::string named_temp_;  // The hidden temporary file, if there is one,
  int cleanup_slot_ = -1;   // and its signal cleanup.
  std::string target_;      // The file to replace, links followed.
  std::string name_;        // What messages call it.
};

#endif  // ICNSPACK_OUTPUT_FILE_H_
