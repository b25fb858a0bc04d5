#ifndef ICNSPACK_FILES_H_
#define ICNSPACK_FILES_H_

#include <dirent.h>

#include <cstdio>
#include <memory>
#include <string>

// Closes a stream whose close result does not matter (one only read from).
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// An output file being written. Unless it is a special file (a device, say),
// it is written as a hidden temporary file beside the target, which replaces
// the target only on commit: a failed or interrupted run leaves the target as
// it was.
struct OutputFile {
  FilePtr stream;
  std::string temp_path;  // Empty when writing the target in place.
  std::string target_path;
  ~OutputFile();  // Removes the temporary file unless it was committed.
};

// Opens an output file for target, following symbolic links to the file they
// name, and makes sure that SIGINT, SIGTERM and SIGHUP remove it before they
// end the process; null after printing why.
std::unique_ptr<OutputFile> CreateOutputFile(const char* target);

// Closes the stream and puts the result in place of the target; false after
// printing why.
bool CommitOutputFile(OutputFile* file);

#endif  // ICNSPACK_FILES_H_
