// Reading a command line as GNU tools do, for icnsunpack and icnsmake.
#ifndef ICNSPACK_ARGUMENTS_H_
#define ICNSPACK_ARGUMENTS_H_

#include <map>
#include <string>
#include <vector>

// A command line as GNU tools read it: flags of one letter, alone or
// grouped ("-fd DIR"), and long ones ("--shape", "--background COLOR" or
// "--background=COLOR"), anywhere before "--", which ends them.
struct Arguments {
  std::string flags;  // The letters given, in order.
  // Of the letters that take one, each value given, in order.
  std::map<char, std::vector<const char*>> values;
  // The long options given, by name, with their values (null for a flag).
  std::map<std::string, const char*> long_options;
  std::vector<const char*> operands;
  bool help = false;     // "--help".
  bool version = false;  // "--version".
};

// The name the program was started by, argv[0], or fallback where it has
// none (Linux gives a program started without one an empty name).
const char* ProgramName(int argc, char** argv, const char* fallback);

// Reads argv into *arguments: flags among letters, those among with_value
// taking the rest of their argument or else the next one ("" where there
// is none); long options among long_names, those whose name ends in "="
// taking a value after "=" or else the next argument. False with the usage
// error for an unknown option, or a long one without its value, in *error.
bool ReadArguments(int argc, char** argv, const char* letters,
                   const char* with_value,
                   const std::vector<std::string>& long_names,
                   Arguments* arguments, std::string* error);

// A tool's command line, read as ReadArguments reads one, whose usage
// errors are the tool's: the message, then its usage line.
class CommandLine {
 public:
  // For the program named program, whose usage line usage is a format
  // that takes that name.
  CommandLine(const char* usage, const char* program)
      : usage_(usage), program_(program) {}

  // Reads argv as ReadArguments does; false after printing the error.
  bool Read(int argc, char** argv, const char* letters, const char* with_value,
            const std::vector<std::string>& long_names);

  // Prints message as a usage error; false.
  bool Fail(const std::string& message) const;

  // Whether the one-letter flag was given.
  bool Given(char flag) const;

  // Whether help was asked for, with -h or --help.
  bool Help() const;

  // Sets *operand to the one operand; false after printing "No WHAT
  // given." or "Too many arguments." where there is none or more.
  bool TakeOperand(const char* what, const char** operand) const;

  Arguments arguments;

 private:
  const char* usage_;
  const char* program_;
};

#endif  // ICNSPACK_ARGUMENTS_H_
