// icnspack's work: an iconset's recognised files copied, in the listing's
// order, into one container in the working directory.
#ifndef ICNSPACK_PACK_H_
#define ICNSPACK_PACK_H_

#include <memory>

#include "output_file.h"

// Creates "Foo.icns" in the working directory for ".../Foo.iconset" and writes
// the container header; null after printing why.
std::unique_ptr<OutputFile> OpenIcnsFileForIconset(const char* iconset_path);

// Packs the iconset into its .icns file; false after reporting why, except
// for a failed patch of the total length, which goes unreported.
bool CreateIcnsFromIconset(const char* iconset_path);

#endif  // ICNSPACK_PACK_H_
