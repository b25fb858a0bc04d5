// Paths as the tools need them: base names, the file a link leads to,
// folders made as mkdir -p makes them.
#ifndef ICNSPACK_PATHS_H_
#define ICNSPACK_PATHS_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Room for a base name of up to 1023 bytes and its NUL.
constexpr size_t kBasenameBufferSize = 1024;

// Writes the last component of path into buffer (kBasenameBufferSize bytes)
// and returns buffer; null, printing nothing, if the component doesn't fit.
char* Basename(const char* path, char* buffer);

// The directory part of path with its trailing slash, or "" for none.
std::string DirectoryOf(const std::string& path);

// Opens the folder that holds path, for reading; -1 with errno set.
int OpenParent(const std::string& path);

// Follows path through symbolic links to the file that writing to it would
// write, as far as the kernel would; false with errno set where it wouldn't.
bool ResolveLinks(std::string* path);

// Whether writing path would write inside the folder folder or a folder
// below it, links followed; false where either can't be found.
bool LiesWithin(const std::string& path, const std::string& folder);

// Where writing path would write: an absolute path, links followed as far
// as they lead, with no "." or ".." and its missing components as given;
// "" with errno set where it can't be told.
std::string WhereWritten(const std::string& path);

// Makes the folder path and any of its parents that are missing, as
// "mkdir -p" does, adding each it made to *made where made isn't null;
// false with errno set.
bool MakeFolders(const std::string& path,
                 std::vector<std::string>* made = nullptr);

// Where the helper name (a decoder program, a module of codecs) is: beside
// the running program, as in the build tree, else in the libexec folder
// found from its folder (wherever the installation was moved), else where
// it was installed; "" where it is in none of them.
std::string FindHelper(const std::string& name);

// Renames from to to, failing with EEXIST where to exists; false with errno
// set.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Puts from in place of to and to where from was, in one step where the
// system can, else by three renames that undo themselves on failure; false
// with errno set, ENOENT where to is gone.
bool ExchangeNames(const std::string& from, const std::string& to);

// The process's file mode creation mask.
mode_t CurrentUmask();

#endif  // ICNSPACK_PATHS_H_
