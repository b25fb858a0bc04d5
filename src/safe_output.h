#ifndef ICNSPACK_SAFE_OUTPUT_H_
#define ICNSPACK_SAFE_OUTPUT_H_

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "handles.h"

// Readies the process for writing output: opens /dev/null on whichever of
// descriptors 0, 1 and 2 is closed, so that no file opened later takes
// their place and receives messages, and ignores SIGXFSZ, so that a
// file-size limit fails a write, which is reported, instead of killing.
// False if a descriptor can't be opened.
bool PrepareProcess();

// An output file being written. Nothing of it bears the target's name
// before commit, so a failed or killed run leaves the target as it was.
// Where it can, it is a file without a name in the target's folder; else a
// hidden temporary file there, which any signal that ends the process
// removes first. A special target (a pipe, a device) gets the container
// only once it is whole, from a nameless file in the temporary folder.
struct OutputFile {
  FilePtr stream;          // Where the container is written.
  UniqueFd special;        // A special target, opened for writing.
  std::string named_temp;  // The hidden temporary file, if there is one.
  std::vector<const char*> named_files;  // It again, for the signal handler.
  std::string target_path;               // The file to replace, links followed.
  ~OutputFile();  // Removes named_temp unless it was committed.
};

// Opens an output file for target, following symbolic links as far as the
// kernel does; null after printing why.
std::unique_ptr<OutputFile> CreateOutputFile(const char* target);

// Closes the stream and gives the target its content; false after printing
// why.
bool CommitOutputFile(OutputFile* file);

// The directory part of path with its trailing slash, or "" for none.
std::string DirectoryOf(const std::string& path);

// Removes the given files, then the folder, when a signal ends the process
// before ClearSignalCleanup; paths are kept by pointer and must outlive it.
void SetSignalCleanup(const std::vector<const char*>* files,
                      const char* folder);

// Ends what SetSignalCleanup started.
void ClearSignalCleanup();

// Holds off every signal that SetSignalCleanup covers while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

#endif  // ICNSPACK_SAFE_OUTPUT_H_
