#include "unpack_driver.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "byte_copy.h"
#include "handles.h"
#include "icns_check.h"
#include "icon_types.h"
#include "messages.h"
#include "png_export.h"
#include "png_write.h"
#include "safe_output.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

constexpr char kHelp[] =
    "Usage: icnsunpack [-f] [-d DIR] FILE   unpack FILE into an iconset\n"
    "       icnsunpack -p [-f] [-d DIR] FILE\n"
    "                                       every image of FILE as a PNG\n"
    "       icnsunpack -l FILE              list FILE's elements\n"
    "       icnsunpack -t FILE              test FILE\n"
    "       icnsunpack -h | --help | --version\n"
    "\n"
    "Unpacking writes Foo.iconset for path/to/Foo.icns into the current\n"
    "directory, or into DIR; -f replaces an existing one.\n";

constexpr char kUsageLine[] =
    "Usage: %s [-p] [-f] [-d DIR] FILE | -l FILE | -t FILE | --help\n";

void PrintUsageError(const UnpackOptions& options, const std::string& message) {
  PrintError(message);
  std::fprintf(stderr, kUsageLine, options.program);
}

std::string TrailingBytes(const IcnsFraming& framing) {
  return "offset " + std::to_string(framing.declared_length) + ": " +
         std::to_string(framing.file_size - framing.declared_length) +
         " bytes after the total length, ignored";
}

// The input, opened and its framing read.
struct Input {
  std::string name;  // As messages show it.
  UniqueFd fd;
  IcnsFraming framing;
};

// Opens options.file without waiting on it and reads its framing; false
// after printing why. A framing fault is left for the caller.
bool OpenInput(const char* file, Input* input) {
  input->name = EscapeName(file);
  input->fd.reset(open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!input->fd || fstat(input->fd.get(), &status) != 0) {
    PrintSystemError(input->name);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    PrintError(input->name + ": not a regular file");
    return false;
  }
  if (!ReadIcnsFraming(input->fd.get(), static_cast<uint64_t>(status.st_size),
                       &input->framing)) {
    PrintSystemError(input->name);
    return false;
  }
  return true;
}

// Opens the input and insists on sound framing, warning about bytes after
// it; false after printing why.
bool OpenSoundInput(const char* file, Input* input) {
  if (!OpenInput(file, input)) return false;
  const IcnsFraming& framing = input->framing;
  if (!framing.fault.empty()) {
    PrintError(input->name + ": " + framing.fault);
    return false;
  }
  if (framing.file_size > framing.declared_length) {
    PrintWarning(input->name + ": " + TrailingBytes(framing));
  }
  return true;
}

// What element's data is, as DescribeData tells from its first bytes; *ok
// false, with errno set, where they can't be read.
std::string ElementHead(const Input& input, const IcnsElement& element,
                        bool* ok) {
  std::string head;
  *ok = ReadElementData(input.fd.get(), element, kDataHeadSize, &head);
  return DescribeData(element.type,
                      reinterpret_cast<const unsigned char*>(head.data()),
                      head.size());
}

int List(const UnpackOptions& options) {
  Input input;
  if (!OpenSoundInput(options.file, &input)) return kFailure;
  const std::vector<IcnsElement>& elements = input.framing.elements;
  std::vector<std::string> skipped;
  std::vector<std::string> names = PlanFileNames(elements, &skipped);

  std::vector<std::vector<std::string>> rows = {
      {"offset", "type", "length", "data", "file"}};
  for (size_t i = 0; i < elements.size(); ++i) {
    const IcnsElement& element = elements[i];
    bool ok;
    std::string data = ElementHead(input, element, &ok);
    if (!ok) {
      PrintSystemError(input.name);
      return kFailure;
    }
    rows.push_back({std::to_string(element.offset),
                    EscapeBytes(IconTypeBytes(element.type)),
                    std::to_string(element.data_length), data,
                    names[i].empty() ? "(skipped: " + skipped[i] + ")"
                                     : EscapeName(names[i])});
  }
  size_t widths[5] = {};
  for (const auto& row : rows) {
    for (size_t c = 0; c < 5; ++c)
      widths[c] = std::max(widths[c], row[c].size());
  }
  std::printf("%s: %llu bytes, %zu elements\n", input.name.c_str(),
              static_cast<unsigned long long>(input.framing.file_size),
              elements.size());
  for (const auto& row : rows) {
    // Numbers to the right, words to the left, nothing after the last.
    std::printf("%*s  %-*s  %*s  %-*s  %s\n", static_cast<int>(widths[0]),
                row[0].c_str(), static_cast<int>(widths[1]), row[1].c_str(),
                static_cast<int>(widths[2]), row[2].c_str(),
                static_cast<int>(widths[3]), row[3].c_str(), row[4].c_str());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  return 0;
}

int Test(const UnpackOptions& options) {
  Input input;
  if (!OpenInput(options.file, &input)) return kFailure;
  const IcnsFraming& framing = input.framing;
  std::vector<std::string> problems;
  if (!framing.fault.empty()) {
    problems.push_back(framing.fault);
  } else {
    if (framing.file_size > framing.declared_length) {
      problems.push_back(TrailingBytes(framing));
    }
    if (!CheckElements(input.fd.get(), framing, &problems)) {
      PrintSystemError(input.name);
      return kFailure;
    }
  }
  for (const std::string& problem : problems) {
    PrintError(input.name + ": " + problem);
  }
  return problems.empty() ? 0 : kTestFoundProblems;
}

// The iconset's path for the .icns file's: its base name with ".icns" in
// place of, or else followed by, ".iconset", in directory.
bool IconsetPath(const UnpackOptions& options, std::string* path) {
  char base[kBasenameBufferSize];
  if (Basename(options.file, base) == nullptr) {
    PrintError(EscapeName(options.file) + ": name too long");
    return false;
  }
  std::string name = base;
  const std::string kIcns = ".icns";
  if (name.size() >= kIcns.size() &&
      name.compare(name.size() - kIcns.size(), kIcns.size(), kIcns) == 0) {
    name.resize(name.size() - kIcns.size());
  }
  *path = options.directory != nullptr
              ? std::string(options.directory) + "/" + name + ".iconset"
              : name + ".iconset";
  return true;
}

// Writes the file name of folder: size bytes of fd from offset on, or else
// bytes. False after printing why; *taken where the name is taken already,
// which a file system that ignores case can do, after a warning.
bool WriteFolderFile(const Input& input, const OutputFolder& folder,
                     const std::string& place, const std::string& name,
                     const IcnsElement* element, const std::string& bytes,
                     bool* taken) {
  *taken = false;
  UniqueFd out(CreateFolderFile(folder, name));
  if (!out && errno == EEXIST) {
    PrintWarning(place + ": skipped, " + EscapeName(name) +
                 " is taken where case is ignored");
    *taken = true;
    return true;
  }
  std::string path = EscapeName(folder.target_path + "/" + name);
  if (!out) {
    PrintSystemError(path);
    return false;
  }
  CopyResult result = element != nullptr
                          ? CopyBytes(input.fd.get(), element->data_offset(),
                                      out.get(), element->data_length)
                          : (WriteAll(out.get(), bytes.data(), bytes.size())
                                 ? CopyResult::kDone
                                 : CopyResult::kFailed);
  if (result == CopyResult::kShort) {
    PrintError(input.name + ": changed while it was read.");
    return false;
  }
  if (result == CopyResult::kFailed || close(out.release()) != 0) {
    PrintSystemError(path);
    return false;
  }
  return true;
}

int Unpack(const UnpackOptions& options) {
  Input input;
  std::string target;
  if (options.png && !CanWritePng()) {
    PrintError("-p needs libpng, which this build of icnsunpack lacks.");
    return kFailure;
  }
  if (!IconsetPath(options, &target) || !OpenSoundInput(options.file, &input)) {
    return kFailure;
  }
  struct stat status;
  if (!options.force && lstat(target.c_str(), &status) == 0) {
    PrintError(EscapeName(target) + ": already exists; -f replaces it");
    return kFailure;
  }
  const std::vector<IcnsElement>& elements = input.framing.elements;
  std::vector<std::string> skipped;
  std::vector<std::string> names =
      options.png ? PngExportNames() : PlanFileNames(elements, &skipped);
  std::unique_ptr<OutputFolder> folder = CreateOutputFolder(target, names);
  if (!folder) return kFailure;

  bool taken;
  for (size_t i = 0; i < names.size(); ++i) {
    if (options.png) {
      PngExport image;
      std::vector<std::string> warnings;
      if (!ExportPng(input.fd.get(), input.framing, i, &image, &warnings)) {
        PrintSystemError(input.name);
        return kFailure;
      }
      for (const std::string& warning : warnings) {
        PrintWarning(input.name + ": " + warning);
      }
      if ((image.copy != nullptr || !image.png.empty()) &&
          !WriteFolderFile(input, *folder, input.name, names[i], image.copy,
                           image.png, &taken)) {
        return kFailure;
      }
      continue;
    }
    const IcnsElement& element = elements[i];
    std::string place =
        input.name + ": " + ElementPlace(element.offset, element.type);
    if (names[i].empty()) {
      PrintWarning(place + ": skipped, " + skipped[i]);
    } else if (!WriteFolderFile(input, *folder, place, names[i], &element, "",
                                &taken)) {
      return kFailure;
    }
  }
  return CommitOutputFolder(folder.get(), options.force) ? 0 : kFailure;
}

// Writes text to standard output; the exit status.
int PrintToStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  return 0;
}

}  // namespace

std::vector<std::string> PlanFileNames(const std::vector<IcnsElement>& elements,
                                       std::vector<std::string>* skipped) {
  std::vector<std::string> names(elements.size());
  skipped->assign(elements.size(), "");
  std::set<std::string> taken;
  for (size_t i = 0; i < elements.size(); ++i) {
    IconType type = elements[i].type;
    const IconTypeEntry* standard = FindStandardType(type);
    if (standard != nullptr && taken.insert(standard->filename).second) {
      names[i] = standard->filename;
      continue;
    }
    // A second element of a standard type goes in raw, as any other type.
    std::string raw = RawElementFileName(type);
    if (raw.empty()) {
      (*skipped)[i] = "its type can't be part of a file name";
    } else if (!taken.insert(raw).second) {
      (*skipped)[i] = EscapeName(raw) + " is taken by an earlier element";
    } else {
      names[i] = raw;
    }
  }
  return names;
}

int RunUnpack(const UnpackOptions& options) {
  switch (options.mode) {
    case UnpackOptions::kHelp:
      return PrintToStandardOutput(kHelp);
    case UnpackOptions::kVersion:
      return PrintToStandardOutput("icnsunpack " ICNSPACK_VERSION "\n");
    case UnpackOptions::kList:
      return List(options);
    case UnpackOptions::kTest:
      return Test(options);
    case UnpackOptions::kUnpack:
      break;
  }
  return Unpack(options);
}

bool ParseUnpackArguments(int argc, char** argv, UnpackOptions* options) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    options->program = argv[0];
  }
  std::vector<const char*> operands;
  bool list = false, test = false, help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == '\0' || !operands.empty()) {
      operands.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    } else if (std::strcmp(arg, "--help") == 0) {
      help = true;
    } else if (std::strcmp(arg, "--version") == 0) {
      version = true;
    } else if (arg[1] == '-') {
      PrintUsageError(*options, "Unknown option " + EscapeName(arg) + ".");
      return false;
    } else {
      for (const char* flag = arg + 1; *flag != '\0'; ++flag) {
        if (*flag == 'd') {
          // The rest of this argument, or the next one.
          if (flag[1] != '\0') {
            options->directory = flag + 1;
          } else if (i + 1 < argc) {
            options->directory = argv[++i];
          } else {
            PrintUsageError(*options, "Option -d needs a folder.");
            return false;
          }
          break;
        }
        bool* set = *flag == 'f'   ? &options->force
                    : *flag == 'p' ? &options->png
                    : *flag == 'l' ? &list
                    : *flag == 't' ? &test
                    : *flag == 'h' ? &help
                                   : nullptr;
        if (set == nullptr) {
          PrintUsageError(
              *options,
              "Unknown option -" + EscapeName(std::string(1, *flag)) + ".");
          return false;
        }
        *set = true;
      }
    }
  }
  if (help || version) {
    options->mode = help ? UnpackOptions::kHelp : UnpackOptions::kVersion;
    return true;
  }
  if ((list && test) || ((list || test) && (options->force || options->png ||
                                            options->directory != nullptr))) {
    PrintUsageError(*options, "-l and -t take no other option.");
    return false;
  }
  if (operands.empty()) {
    PrintUsageError(*options, "No .icns file given.");
    return false;
  }
  if (operands.size() > 1) {
    PrintUsageError(*options, "Too many arguments.");
    return false;
  }
  options->file = operands[0];
  options->mode = list   ? UnpackOptions::kList
                  : test ? UnpackOptions::kTest
                         : UnpackOptions::kUnpack;
  return true;
}
