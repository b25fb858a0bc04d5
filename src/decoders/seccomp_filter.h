// The seccomp filter every decoder program runs under on Linux.
#ifndef ICNSPACK_SECCOMP_FILTER_H_
#define ICNSPACK_SECCOMP_FILTER_H_

#include <string>

// Refuses this process and all its threads, now and to come, sockets,
// running programs, processes but threads, namespaces and mounts, tracing,
// signals, limits and priorities of any process but this one, System V
// IPC, a descriptor's owner for signals, faking a terminal's input, and the
// calls a root process has over the machine. False with why where it can't
// be put in place.
bool InstallSeccompFilter(std::string* why);

#endif  // ICNSPACK_SECCOMP_FILTER_H_
