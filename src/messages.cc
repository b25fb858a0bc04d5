#include "messages.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

bool IsPrintableAscii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7f;
}

// text with every byte that keep() rejects escaped; text itself when there
// is none, so that a plain name prints exactly as it is.
// Where letters, the usual letter escapes stand for newline, tab and return.
std::string Escape(const std::string& text, bool (*keep)(unsigned char),
                   bool letters) {
  bool plain = true;
  for (unsigned char byte : text) plain = plain && keep(byte);
  if (plain) return text;
  std::string escaped;
  for (unsigned char byte : text) {
    if (byte == '\\') {
      escaped += "\\\\";
    } else if (keep(byte)) {
      escaped += static_cast<char>(byte);
    } else if (letters && byte == '\n') {
      escaped += "\\n";
    } else if (letters && byte == '\t') {
      escaped += "\\t";
    } else if (letters && byte == '\r') {
      escaped += "\\r";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", byte);
      escaped += hex;
    }
  }
  return escaped;
}

}  // namespace

void PrintError(const std::string& message) {
  std::fprintf(stderr, "Error: %s\n", message.c_str());
}

void PrintSystemError() { std::perror("Error"); }

void PrintSystemError(const std::string& subject) {
  PrintError(subject + ": " + std::strerror(errno));
}

void PrintWarning(const std::string& message) {
  std::fprintf(stderr, "Warning: %s\n", message.c_str());
}

std::string EscapeName(const std::string& name) {
  return Escape(
      name, [](unsigned char byte) { return !IsControl(byte); }, true);
}

std::string EscapeBytes(const std::string& bytes) {
  return Escape(bytes, IsPrintableAscii, false);
}
