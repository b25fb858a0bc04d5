#ifndef ICNSPACK_PACK_H_
#define ICNSPACK_PACK_H_

#include <memory>

#include "output_file.h"

// Returns the iconset path, argv[1], or null after printing the error and the
// usage line when there is not exactly one argument.
const char* IconsetFromArguments(int argc, char** argv);

// Writes the usage line for program_name to standard error.
void PrintUsage(const char* program_name);

// Creates "Foo.icns" in the working directory for ".../Foo.iconset" and writes
// the container header; null after printing why.
std::unique_ptr<OutputFile> OpenIcnsFileForIconset(const char* iconset_path);

// Packs the iconset into its .icns file; false after reporting why, except
// for a failed patch of the total length, which goes unreported.
bool CreateIcnsFromIconset(const char* iconset_path);

#endif  // ICNSPACK_PACK_H_
