// icnsunpack -t: what is wrong with a file, or how it will show. Not the
// listing of -l, which is listing's.
#ifndef ICNSPACK_INSPECT_H_
#define ICNSPACK_INSPECT_H_

#include "icns_reader.h"

// The exit status of a test that found problems.
constexpr int kTestFoundProblems = 1;

// Tests the ICNS file path, printing a line for each problem and nothing
// else; 0 where there is none, kTestFoundProblems where there are,
// kFailure where it can't be read.
int TestIcnsFile(const char* path);

// Warns, for -l, of how the sound ICNS file path, open at fd with framing,
// will show: PNG data where Finder wants ARGB, no image at all, full-bleed
// art. False with errno set where a read fails.
bool AdviseOnIcns(int fd, const IcnsFraming& framing, const char* path);

#endif  // ICNSPACK_INSPECT_H_
