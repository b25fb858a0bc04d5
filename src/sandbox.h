// The bounds of a decoder program, which parses files that strangers made
// with libraries that may crash, hang or run away: limits on what it may
// take, and a confinement to what it may touch.
#ifndef ICNSPACK_SANDBOX_H_
#define ICNSPACK_SANDBOX_H_

#include <cstdint>
#include <string>
#include <vector>

// The address space a decoder may take.
constexpr uint64_t kDecoderMemory = uint64_t{1} << 30;

// Why a decoder failed that ran out of it.
constexpr char kOutOfMemory[] = "it needed more than 1 GiB of memory";

// The processor time a decoder may take, and the time icnsmake waits for
// one, for the whole of a source.
constexpr int kDecoderSeconds = 20;

// Readies this process to be a decoder: it dies with its parent, takes at
// most kDecoderMemory of address space (not in a sanitized build, whose
// runtime reserves far more) and kDecoderSeconds of processor time, leaves
// no core file, and holds no descriptor but the standard three.
void LimitDecoder();

// Confines this process and the threads it starts from then on: no new
// privileges; where the kernel has seccomp, no socket made, no program run,
// no other process traced or signalled; where it has Landlock, no file
// opened but to read what lies under readable, nothing written anywhere, no
// TCP. What the kernel lacks is left out silently.
void EnterSandbox(const std::vector<std::string>& readable);

#endif  // ICNSPACK_SANDBOX_H_
