// icnsunpack -l and -t of a Windows .ico file: its entries listed, and
// what is wrong with it or how Windows will show it.
#ifndef ICNSPACK_ICO_INSPECT_H_
#define ICNSPACK_ICO_INSPECT_H_

// Whether the file path starts as an ICO file does; false where it can't
// be read, which the ICNS reading then reports.
bool IsIcoFile(const char* path);

// Lists the entries of the ICO file path on standard output; the exit
// status, having printed why where it isn't 0.
int ListIcoFile(const char* path);

// Tests the ICO file path: its directory, each entry's image against its
// entry and, for PNG images, decoded by the PNG decoder program; advice
// where sizes that Windows asks for are missing. 0 where there is no
// problem, kTestFoundProblems where there are, kFailure where it can't be
// read.
int TestIcoFile(const char* path);

#endif  // ICNSPACK_ICO_INSPECT_H_
