// The bounds of a decoder program, which parses files that strangers made
// with libraries that may crash, hang or run away, or be made to run the
// stranger's code: limits on what it may take, and a confinement to what
// it may touch, which fails closed.
#ifndef ICNSPACK_SANDBOX_H_
#define ICNSPACK_SANDBOX_H_

#include <string>
#include <vector>

#include "decoder_protocol.h"

// Readies this process to be a decoder, before its libraries start: it
// dies with its parent, takes at most kDecoderMemory of address space (not
// in a sanitized build, whose runtime reserves far more) and
// kDecoderSeconds of processor time, leaves no core file, holds no
// descriptor but the standard three, chooses how it will be kept from
// files (file_confinement.h), and holds no capability, in its bounding set
// neither where it may drop them, but one to mount in a namespace of its
// own where that is the way. False with why in *why where a capability
// can't be dropped or no confinement of files can be had.
bool LimitDecoder(std::string* why);

// Confines this process and every thread it has and starts: no new
// privileges; on Linux no file opened but to read what lies under
// readable, nothing written anywhere, no capability left, and a seccomp
// filter (seccomp_filter.h); with Landlock, no TCP either. False with why
// in *why where any of it can't be put in place.
bool EnterSandbox(const std::vector<std::string>& readable, std::string* why);

#endif  // ICNSPACK_SANDBOX_H_
