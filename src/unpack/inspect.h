// icnsunpack -t: what is wrong with a file, or how it will show. Not the
// listing of -l, which is listing's.
#ifndef ICNSPACK_INSPECT_H_
#define ICNSPACK_INSPECT_H_

#include <cstddef>
#include <functional>
#include <string>

#include "icns_reader.h"
#include "icon_table.h"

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

// What a test found: a problem of the file, or advice on how it will show.
enum class Finding { kProblem, kAdvice };

// Gives report each finding of the sound container in fd whose framing is
// given, in file order: elements that repeat a type, a table of contents
// that disagrees with the elements, data of the wrong length, image data
// that isn't what its type says or that has bytes after it but for one
// zero byte of padding; PNG data where Finder wants ARGB, and no image at
// all. False with errno set where a read fails.
bool CheckElements(
    int fd, const IcnsFraming& framing,
    const std::function<void(Finding, const std::string&)>& report);

#endif  // ICNSPACK_INSPECT_H_
