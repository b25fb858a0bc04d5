#include "messages.h"

#include <cstdio>

void PrintError(const char* message) {
  std::fprintf(stderr, "Error: %s\n", message);
}

void PrintSystemError() { std::perror("Error"); }

void PrintWarning(const char* message) {
  std::fprintf(stderr, "Warning: %s\n", message);
}
