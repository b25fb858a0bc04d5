// GNU-style reading of a command line.
#include "arguments.h"

#include <algorithm>
#include <cstring>

#include "messages.h"

const char* ProgramName(int argc, char** argv, const char* fallback) {
  bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
  return named ? argv[0] : fallback;
}

bool ReadArguments(int argc, char** argv, const char* letters,
                   const char* with_value,
                   const std::vector<std::string>& long_names,
                   Arguments* arguments, std::string* error) {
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
      std::string name = arg + 2;
      size_t equals = name.find('=');
      const char* value = nullptr;
      if (equals != std::string::npos) {
        value = arg + 2 + equals + 1;
        name.resize(equals);
      }
      bool flag = std::find(long_names.begin(), long_names.end(), name) !=
                  long_names.end();
      bool valued = std::find(long_names.begin(), long_names.end(),
                              name + "=") != long_names.end();
      if ((!flag && !valued) || (flag && value != nullptr)) {
        *error = "Unknown option " + EscapeName(arg) + ".";
        return false;
      }
      if (valued && value == nullptr) {
        if (i + 1 == argc) {
          *error = "Option --" + EscapeName(name) + " needs a value.";
          return false;
        }
        value = argv[++i];
      }
      arguments->long_options[name] = value;
    } else {
      for (const char* flag = arg + 1; *flag != '\0'; ++flag) {
        if (std::strchr(letters, *flag) == nullptr) {
          *error = "Unknown option -" + EscapeName(std::string(1, *flag)) + ".";
          return false;
        }
        arguments->flags += *flag;
        if (std::strchr(with_value, *flag) != nullptr) {
          arguments->values[*flag].push_back(flag[1] != '\0' ? flag + 1
                                             : i + 1 < argc  ? argv[++i]
                                                             : "");
          break;
        }
      }
    }
  }
  return true;
}

bool CommandLine::Read(int argc, char** argv, const char* letters,
                       const char* with_value,
                       const std::vector<std::string>& long_names) {
  std::string error;
  return ReadArguments(argc, argv, letters, with_value, long_names, &arguments,
                       &error) ||
         Fail(error);
}

bool CommandLine::Fail(const std::string& message) const {
  PrintUsageError(message, usage_, program_);
  return false;
}

bool CommandLine::Given(char flag) const {
  return arguments.flags.find(flag) != std::string::npos;
}

bool CommandLine::Help() const { return arguments.help || Given('h'); }

bool CommandLine::TakeOperand(const char* what, const char** operand) const {
  if (arguments.operands.empty()) {
    return Fail(std::string("No ") + what + " given.");
  }
  if (arguments.operands.size() > 1) return Fail("Too many arguments.");
  *operand = arguments.operands[0];
  return true;
}
