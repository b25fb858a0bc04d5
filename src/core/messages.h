// Error and warning lines on standard error, the exit status of failure,
// and the one escaping of every name and type a message quotes.
#ifndef ICNSPACK_MESSAGES_H_
#define ICNSPACK_MESSAGES_H_

#include <cstdint>
#include <string>

// The exit status of every tool on failure.
constexpr int kFailure = 255;

// Writes "Error: <message>" and a newline to standard error.
void PrintError(const std::string& message);

// Writes "Error: " and the text for the current errno to standard error,
// as perror("Error") does.
void PrintSystemError();

// Writes "Error: <path>: " and the text for the current errno to standard
// error, path escaped as EscapeName does.
void PrintSystemError(const std::string& path);

// Writes "Warning: <message>" and a newline to standard error.
void PrintWarning(const std::string& message);

// Writes "Error: <message>", then usage, a printf format, with program's
// name, escaped, for its "%s".
void PrintUsageError(const std::string& message, const char* usage,
                     const char* program);

// Writes text to standard output; 0, or kFailure after printing why.
int PrintToStandardOutput(const std::string& text);

// name as a message may quote it: unchanged unless it holds a byte that
// could forge a line or drive a terminal (a C0 or C1 control, DEL) or that
// isn't valid UTF-8; then those are escaped ("\n", "\t", "\x1b", "\xc2\x9b")
// and every backslash is doubled, so that the escapes read one way only.
std::string EscapeName(const std::string& name);

// A pixel size as messages give it: "WxH".
std::string SizeText(uint64_t width, uint64_t height);

// How many columns a terminal gives text that EscapeName returned.
size_t DisplayWidth(const std::string& text);

#endif  // ICNSPACK_MESSAGES_H_
