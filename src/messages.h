#ifndef ICNSPACK_MESSAGES_H_
#define ICNSPACK_MESSAGES_H_

#include <string>

// Writes "Error: <message>" and a newline to standard error.
void PrintError(const std::string& message);

// Writes "Error: " and the text for the current errno to standard error,
// as perror("Error") does.
void PrintSystemError();

// Writes "Error: <subject>: " and the text for the current errno to standard
// error.
void PrintSystemError(const std::string& subject);

// Writes "Warning: <message>" and a newline to standard error.
void PrintWarning(const std::string& message);

// name as a message may quote it: unchanged unless it holds a control byte
// (below 0x20, or 0x7f); then those are escaped ("\n", "\t", "\x1b") and
// every backslash is doubled, so that the escapes read one way only.
std::string EscapeName(const std::string& name);

// bytes with every byte outside printable ASCII as "\xNN", and a backslash
// as "\\" where there is any such byte.
std::string EscapeBytes(const std::string& bytes);

#endif  // ICNSPACK_MESSAGES_H_
