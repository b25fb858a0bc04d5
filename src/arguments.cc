#include "arguments.h"

#include <cstring>

#include "messages.h"

const char* ProgramName(int argc, char** argv, const char* fallback) {
  bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
  return named ? argv[0] : fallback;
}

bool ReadArguments(int argc, char** argv, const char* letters,
                   const char* with_value, Arguments* arguments,
                   std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0') {
      arguments->operands.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      arguments->operands.insert(arguments->operands.end(), argv + i + 1,
                                 argv + argc);
      break;
    } else if (std::strcmp(arg, "--help") == 0) {
      arguments->help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      arguments->version = true;
    } else if (arg[1] == '-') {
      *error = "Unknown option " + EscapeName(arg) + ".";
      return false;
    } else {
      for (const char* flag = arg + 1; *flag != '\0'; ++flag) {
        if (std::strchr(letters, *flag) == nullptr) {
          *error = "Unknown option -" + EscapeName(std::string(1, *flag)) + ".";
          return false;
        }
        arguments->flags += *flag;
        if (std::strchr(with_value, *flag) != nullptr) {
          arguments->values[*flag] = flag[1] != '\0' ? flag + 1
                                     : i + 1 < argc  ? argv[++i]
                                                     : "";
          break;
        }
      }
    }
  }
  return true;
}
