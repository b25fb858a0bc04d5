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

// A folder being filled under a hidden temporary name beside its target,
// which it takes only on commit. Any failure or signal that ends the
// process removes it with the files it names, leaving the target as it was.
struct OutputFolder {
  std::string temp_path;  // "" once committed.
  std::string target_path;
  UniqueFd fd;  // The temporary folder, to make its files in.
  std::vector<std::string> file_paths;
  std::vector<const char*> cleanup;  // file_paths again, for the handler.
  ~OutputFolder();  // Removes the temporary folder unless it was committed.
};

// Makes the temporary folder for target, to hold files of no other names
// than those given; null after printing why.
std::unique_ptr<OutputFolder> CreateOutputFolder(
    const std::string& target, const std::vector<std::string>& names);

// Creates the file name in the folder, writable, never through a link; -1
// with errno set.
int CreateFolderFile(const OutputFolder& folder, const std::string& name);

// Gives the folder its target's name, with the permissions of a new folder.
// Where replace, whatever bears that name is put aside at the same moment
// and then removed; otherwise nothing may. False after printing why.
bool CommitOutputFolder(OutputFolder* folder, bool replace);

// Room for a base name of up to 1023 bytes and its NUL.
constexpr size_t kBasenameBufferSize = 1024;

// Writes the last component of path into buffer (kBasenameBufferSize bytes)
// and returns buffer; null, printing nothing, if the component doesn't fit.
char* Basename(const char* path, char* buffer);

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
