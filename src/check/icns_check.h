// The checks of an ICNS file's elements that icnsunpack -t makes and that
// icnsmake makes of what it writes: framing aside, every element's data
// against what its type says it holds.
#ifndef ICNSPACK_ICNS_CHECK_H_
#define ICNSPACK_ICNS_CHECK_H_

#include <functional>
#include <string>

#include "icns_reader.h"

// What a check found: a problem of the file, or advice on how it will show.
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

#endif  // ICNSPACK_ICNS_CHECK_H_
