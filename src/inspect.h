#ifndef ICNSPACK_INSPECT_H_
#define ICNSPACK_INSPECT_H_

// The exit status of a test that found problems.
constexpr int kTestFoundProblems = 1;

// Lists the elements of the ICNS file path on standard output, a line at a
// time; the exit status, having printed why where it isn't 0.
int ListIcnsFile(const char* path);

// Tests the ICNS file path, printing a line for each problem; 0 where there
// is none, kTestFoundProblems where there are, kFailure where it can't be
// read.
int TestIcnsFile(const char* path);

#endif  // ICNSPACK_INSPECT_H_
