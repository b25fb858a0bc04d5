#ifndef ICNSPACK_MESSAGES_H_
#define ICNSPACK_MESSAGES_H_

// Writes "Error: <message>" and a newline to standard error.
void PrintError(const char* message);

// Writes "Error: " and the text for the current errno to standard error,
// as perror("Error") does.
void PrintSystemError();

// Writes "Warning: <message>" and a newline to standard error.
void PrintWarning(const char* message);

#endif  // ICNSPACK_MESSAGES_H_
