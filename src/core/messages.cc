// The tools' one-line messages, and the one escaping of what they quote.
#include "messages.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 where there is
// none: a stray continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF, or a sequence cut short.
size_t Utf8Length(const std::string& text, size_t at) {
  auto byte = [&](size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned low = 0x80, high = 0xbf;  // Bounds of the second byte.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
  }
  return length;
}

// The code point of the valid sequence of length bytes at text[at].
uint32_t CodePoint(const std::string& text, size_t at, size_t length) {
  static const unsigned kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  uint32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3f);
  }
  return point;
}

// Whether point is a format character (Unicode's category Cf), or a line
// or paragraph separator: invisible, yet a terminal may break a line at
// one or reorder what follows a bidirectional control, so a name could
// pass for other text.
bool Invisible(uint32_t point) {
  static const struct {
    uint32_t first, last;
  } kRanges[] = {
      {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
      {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},
      {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},
      {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
      {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
      {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3},
      {0x1d173, 0x1d17a}, {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
  };
  for (const auto& range : kRanges) {
    if (point >= range.first && point <= range.last) return true;
  }
  return false;
}

// Whether the sequence of length bytes at text[at] is safe to print as it
// is: not a C0 control, DEL, a C1 control (U+0080 to U+009F) or invisible.
bool Printable(const std::string& text, size_t at, size_t length) {
  auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead >= 0x20 && lead != 0x7f;
  uint32_t point = CodePoint(text, at, length);
  return point >= 0xa0 && !Invisible(point);
}

}  // namespace

void PrintError(const std::string& message) {
  std::fprintf(stderr, "Error: %s\n", message.c_str());
}

void PrintSystemError() { std::perror("Error"); }

void PrintSystemError(const std::string& path) {
  PrintError(EscapeName(path) + ": " + std::strerror(errno));
}

void PrintWarning(const std::string& message) {
  std::fprintf(stderr, "Warning: %s\n", message.c_str());
}

void PrintUsageError(const std::string& message, const char* usage,
                     const char* program) {
  PrintError(message);
  std::fprintf(stderr, usage, EscapeName(program).c_str());
}

int PrintToStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  return 0;
}

std::string EscapeName(const std::string& name) {
  bool plain = true;
  for (size_t at = 0, length; plain && at < name.size(); at += length) {
    length = Utf8Length(name, at);
    plain = length > 0 && Printable(name, at, length);
  }
  if (plain) return name;
  std::string escaped;
  for (size_t at = 0; at < name.size();) {
    size_t length = Utf8Length(name, at);
    if (name[at] == '\\') {
      escaped += "\\\\";
    } else if (length > 0 && Printable(name, at, length)) {
      escaped.append(name, at, length);
    } else if (name[at] == '\n') {
      escaped += "\\n";
    } else if (name[at] == '\t') {
      escaped += "\\t";
    } else if (name[at] == '\r') {
      escaped += "\\r";
    } else {
      // A control escapes whole; of an invalid sequence, only its first
      // byte, since the next may start a valid one.
      if (length == 0) length = 1;
      for (size_t i = 0; i < length; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "\\x%02x",
                      static_cast<unsigned char>(name[at + i]));
        escaped += hex;
      }
    }
    at += length > 0 ? length : 1;
  }
  return escaped;
}

std::string SizeText(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char byte : text) width += (byte & 0xc0) != 0x80;
  return width;
}
