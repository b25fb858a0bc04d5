// The bounds of a decoder program, which parses files that strangers made
// with libraries that may crash, hang or run away, or be made to run the
// stranger's code: limits on what it may take, and a confinement to what
// it may touch, which fails closed.
#ifndef ICNSPACK_SANDBOX_H_
#define ICNSPACK_SANDBOX_H_

#include <string>
#include <vector>

#include "decoder_protocol.h"

// Readies this process to be a decoder: it dies with its parent, takes at
// most kDecoderMemory of address space (not in a sanitized build, whose
// runtime reserves far more) and kDecoderSeconds of processor time, leaves
// no core file, holds no descriptor but the standard three, and holds no
// capability, in its bounding set neither where it may drop them. False
// with why in *why where a capability can't be dropped.
bool LimitDecoder(std::string* why);

// Confines this process and every thread it has and starts: no new
// privileges; on Linux a seccomp filter (required: false without it) that
// refuses sockets, running programs, processes but threads, namespaces,
// signals and tracing of any process but this one, and the calls a root
// process has over the machine; where the kernel has Landlock, no file
// opened but to read what lies under readable, nothing written anywhere,
// no TCP. False with why in *why where any of it that the kernel offers
// can't be put in place.
bool EnterSandbox(const std::vector<std::string>& readable, std::string* why);

#endif  // ICNSPACK_SANDBOX_H_
