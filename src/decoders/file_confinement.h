// Keeping a decoder program from every file but the folders its libraries
// must still read: with Landlock where the kernel has it, else in a user
// and mount namespace that holds those folders alone.
#ifndef ICNSPACK_FILE_CONFINEMENT_H_
#define ICNSPACK_FILE_CONFINEMENT_H_

#include <string>
#include <vector>

// Chooses the confinement while this process is one thread, as a new user
// namespace needs: Landlock where the kernel has it; else a user and mount
// namespace of its own, entered now; else none, where the environment
// variable kUnconfinedFilesVariable is "1". False with why where none can
// be had.
bool PrepareFileConfinement(std::string* why);

// Whether the confinement chosen mounts, and so needs CAP_SYS_ADMIN in its
// own namespace until ConfineFiles.
bool ConfinementMounts();

// Keeps this process and every thread it has and starts from opening any
// file but to read what lies under readable, as PrepareFileConfinement
// chose; false with why where it can't.
bool ConfineFiles(const std::vector<std::string>& readable, std::string* why);

#endif  // ICNSPACK_FILE_CONFINEMENT_H_
