#ifndef ICNSPACK_FUZZ_CHECK_H_
#define ICNSPACK_FUZZ_CHECK_H_

#include <cstdlib>

// Ends the run as a finding where condition does not hold.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

#endif  // ICNSPACK_FUZZ_CHECK_H_
