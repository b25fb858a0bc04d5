// icnspack's command line: exactly one argument, the iconset, and no
// options.
#ifndef ICNSPACK_PACK_OPTIONS_H_
#define ICNSPACK_PACK_OPTIONS_H_

// Returns the iconset path, argv[1], or null after printing the error and the
// usage line when there is not exactly one argument.
const char* IconsetFromArguments(int argc, char** argv);

// Writes the usage line for program_name to standard error.
void PrintUsage(const char* program_name);

#endif  // ICNSPACK_PACK_OPTIONS_H_
