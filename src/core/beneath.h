// Opening a file by its name in a folder without ever leaving the folder,
// however its symbolic links lead.
#ifndef ICNSPACK_BENEATH_H_
#define ICNSPACK_BENEATH_H_

#include <string>

// Opens name in the folder open at folder with flags, following symbolic
// links only while they stay within that folder; -1 with errno set, EXDEV
// where a link leads out of it (or is absolute).
int OpenBeneath(int folder, const std::string& name, int flags);

// As OpenBeneath, by walking each component from folder's descriptor: what
// OpenBeneath falls back on where the kernel lacks openat2.
int WalkBeneath(int folder, const std::string& name, int flags);

#endif  // ICNSPACK_BENEATH_H_
