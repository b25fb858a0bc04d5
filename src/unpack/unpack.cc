// Unpacking an .icns file into an iconset, plainly or as PNG files.
#include "unpack.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "decoder_client.h"
#include "handles.h"
#include "icns_reader.h"
#include "ico_inspect.h"
#include "icon_inspect.h"
#include "icon_names.h"
#include "image_sniff.h"
#include "inspect.h"
#include "listing.h"
#include "messages.h"
#include "output_folder.h"
#include "paths.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

constexpr char kIcnsExtension[] = ".icns";

// The iconset's path for the .icns file's: its base name with ".icns" in
// place of, or else followed by, ".iconset", in directory.
bool IconsetPath(const UnpackOptions& options, std::string* path) {
  char base[kBasenameBufferSize];
  if (Basename(options.file, base) == nullptr) {
    PrintError(EscapeName(options.file) + ": name too long");
    return false;
  }
  std::string name = base;
  const std::string extension = kIcnsExtension;
  if (name.size() >= extension.size() &&
      name.compare(name.size() - extension.size(), extension.size(),
                   extension) == 0) {
    name.resize(name.size() - extension.size());
  }
  *path = options.directory != nullptr
              ? std::string(options.directory) + "/" + name + ".iconset"
              : name + ".iconset";
  return true;
}

// Whether icnsunpack writes files named name: the standard and raw element
// names, and those of PNG iconsets.
bool IsUnpackedName(const char* name) {
  std::vector<std::string> png_names = PngExportNames();
  return FindIconType(name) != 0 ||
         std::find(png_names.begin(), png_names.end(), name) != png_names.end();
}

// Whether the existing target may be replaced: anything but a folder, or a
// folder that holds only files icnsunpack writes and hidden files (.DS_Store
// and the like), so that -f never takes more than an unpacked iconset with
// it. False after printing why.
bool MayReplace(const std::string& target) {
  int fd = open(target.c_str(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) return true;
    PrintSystemError(target);
    return false;
  }
  DirPtr dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    PrintSystemError(target);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::string(name) == "." || std::string(name) == "..") continue;
    struct stat status;
    if (fstatat(dirfd(dir.get()), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      PrintSystemError(target + "/" + name);
      return false;
    }
    const char* what = S_ISDIR(status.st_mode)    ? "the folder "
                       : S_ISLNK(status.st_mode)  ? "the symbolic link "
                       : !S_ISREG(status.st_mode) ? "the special file "
                       : name[0] != '.' && !IsUnpackedName(name)
                           ? "a file icnsunpack does not write, "
                           : nullptr;
    if (what != nullptr) {
      PrintError(EscapeName(target) + ": not replaced, as it holds " + what +
                 EscapeName(name));
      return false;
    }
  }
  if (errno != 0) {
    PrintSystemError(target);
    return false;
  }
  return true;
}

// Writes the file name of folder: size bytes of input from offset on, or
// else bytes. False after printing why; a name that is taken already, which
// a file system that ignores case can do, is skipped with a warning.
bool WriteFolderFile(const IcnsInput& input, OutputFolder* folder,
                     const std::string& place, const std::string& name,
                     const IcnsElement* element, const std::string& bytes) {
  UniqueFd out(folder->CreateFile(name));
  if (!out && errno == EEXIST) {
    PrintWarning(place + ": skipped, " + EscapeName(name) +
                 " is taken where case is ignored");
    return true;
  }
  std::string path = folder->target() + "/" + name;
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
    PrintError(EscapeName(input.path) + ": changed while it was read.");
    return false;
  }
  if (result == CopyResult::kFailed || close(out.release()) != 0) {
    PrintSystemError(path);
    return false;
  }
  return true;
}

// Writes each element's data to its file in folder; false after printing
// why.
bool WriteElements(const IcnsInput& input, OutputFolder* folder) {
  const std::vector<IcnsElement>& elements = input.framing.elements;
  std::vector<uint32_t> first_of_type = FirstOfEachType(elements);
  UnpackNamer namer(first_of_type);
  for (size_t i = 0; i < elements.size(); ++i) {
    const IcnsElement& element = elements[i];
    // Only a type with a standard name needs its data's signature.
    std::string head;
    const IconTypeRow* row = FindIconTypeRow(element.type);
    if (row != nullptr && row->filename != nullptr &&
        !ReadElementData(input.fd.get(), element, kSniffSize, &head)) {
      PrintSystemError(input.path);
      return false;
    }
    std::string skipped;
    std::string name = namer.Name(
        i, element.type,
        IsPng(reinterpret_cast<const unsigned char*>(head.data()), head.size()),
        &skipped);
    std::string place = EscapeName(input.path) + ": " +
                        ElementPlace(element.offset, element.type);
    if (!name.empty()) {
      if (!WriteFolderFile(input, folder, place, name, &element, "")) {
        return false;
      }
    } else if (!skipped.empty()) {
      PrintWarning(place + ": skipped, " + skipped);
    }
  }
  return true;
}

// The largest file -p exports: the decoder is sent it whole.
constexpr uint64_t kMaxExportBytes = uint64_t{256} << 20;

// Writes each size's image as a PNG file in folder, as the PNG decoder
// program makes them inside its bounds; false after printing why.
bool WritePngs(const IcnsInput& input, OutputFolder* folder) {
  std::string place = EscapeName(input.path);
  if (input.framing.file_size > kMaxExportBytes) {
    PrintError(place + ": more than 256 MiB, more than -p exports");
    return false;
  }
  DecoderMessage request;
  request.kind = MessageKind::kExportIcns;
  request.bytes.resize(static_cast<size_t>(input.framing.file_size));
  ssize_t got =
      ReadAt(input.fd.get(), 0, &request.bytes[0], request.bytes.size());
  if (got != static_cast<ssize_t>(request.bytes.size())) {
    if (got >= 0) errno = EIO;  // It shrank since it was measured.
    PrintSystemError(input.path);
    return false;
  }
  const std::string failure = place + ": its images could not be decoded: ";
  std::string error;
  std::unique_ptr<Decoder> decoder =
      Decoder::Start(DecoderProgram::kPng, &error);
  if (!decoder) {
    PrintError(failure + error);
    return false;
  }
  const std::vector<std::string> names = PngExportNames();
  bool written = true;
  auto on_answer = [&](const DecoderMessage& message) {
    if (message.kind == MessageKind::kWarning) {
      PrintWarning(place + ": " + EscapeName(message.bytes));
    } else if (written) {
      written = WriteFolderFile(input, folder, place, names[message.type],
                                nullptr, message.bytes);
    }
  };
  DecoderMessage answer;
  if (!decoder->Ask(std::move(request), on_answer, &answer, &error) ||
      answer.kind == MessageKind::kError) {
    if (answer.kind == MessageKind::kError) error = EscapeName(answer.bytes);
    // A file that could not be written has said why: one error a run.
    if (written) PrintError(failure + error);
    return false;
  }
  return written;
}

// Unpacks options.file into its iconset; the exit status, having printed
// why where it isn't 0.
int UnpackIcnsFile(const UnpackOptions& options) {
  IcnsInput input;
  std::string target;
  if (!IconsetPath(options, &target) ||
      !OpenWellFramedIcnsInput(options.file, &input)) {
    return kFailure;
  }
  if (options.directory != nullptr && !MakeFolders(options.directory)) {
    PrintSystemError(options.directory);
    return kFailure;
  }
  struct stat status;
  bool exists = lstat(target.c_str(), &status) == 0;
  if (exists && !options.force) {
    PrintError(EscapeName(target) +
               ": already exists; -f replaces it and everything in it");
    return kFailure;
  }
  if (exists && !MayReplace(target)) return kFailure;
  std::unique_ptr<OutputFolder> folder = OutputFolder::Create(target);
  if (!folder || !(options.png ? WritePngs(input, folder.get())
                               : WriteElements(input, folder.get()))) {
    return kFailure;
  }
  // Looked at again: another run may have put something there since.
  if (options.force && !MayReplace(target)) return kFailure;
  return folder->Commit(options.force) ? 0 : kFailure;
}

}  // namespace

int RunUnpack(const UnpackOptions& options) {
  switch (options.mode) {
    case UnpackOptions::kHelp:
      return PrintToStandardOutput(UnpackHelp());
    case UnpackOptions::kVersion:
      return PrintToStandardOutput("icnsunpack " ICNSPACK_VERSION "\n");
    case UnpackOptions::kList:
      return IsIconPackage(options.file) ? ListIconPackage(options.file)
             : IsIcoFile(options.file)   ? ListIcoFile(options.file)
                                         : ListIcnsFile(options.file);
    case UnpackOptions::kTest:
      return IsIconPackage(options.file) ? TestIconPackage(options.file)
             : IsIcoFile(options.file)   ? TestIcoFile(options.file)
                                         : TestIcnsFile(options.file);
    case UnpackOptions::kUnpack:
      break;
  }
  if (IsIconPackage(options.file)) {
    if (options.png) return PreviewIconPackage(options);
    PrintError(EscapeName(options.file) +
               ": a .icon package, which icnsunpack lists (-l), tests (-t) "
               "and draws each look of (-p) but does not unpack");
    return kFailure;
  }
  if (IsIcoFile(options.file)) {
    PrintError(EscapeName(options.file) +
               ": a Windows ICO file, which icnsunpack lists (-l) and tests "
               "(-t) but does not unpack");
    return kFailure;
  }
  return UnpackIcnsFile(options);
}
