// Packing an iconset folder into its .icns file, entry by entry.
#include "pack.h"

#include <errno.h>

#include <cstring>
#include <string>

#include "icns_writer.h"
#include "icon_names.h"
#include "messages.h"
#include "paths.h"

namespace {

constexpr char kIconsetExtension[] = ".iconset";
constexpr char kIcnsExtension[] = ".icns";
constexpr size_t kIconsetExtensionLength = sizeof(kIconsetExtension) - 1;

}  // namespace

std::unique_ptr<OutputFile> OpenIcnsFileForIconset(const char* iconset_path) {
  char name[kBasenameBufferSize];
  if (Basename(iconset_path, name) == nullptr) {
    PrintError("Can't determine basename for iconset");
    return nullptr;
  }
  size_t length = std::strlen(name);
  if (length <= kIconsetExtensionLength ||
      std::strcmp(name + length - kIconsetExtensionLength, kIconsetExtension) !=
          0) {
    PrintError("Need .iconset directory as input.");
    return nullptr;
  }
  std::memcpy(name + length - kIconsetExtensionLength, kIcnsExtension,
              sizeof(kIcnsExtension));

  std::unique_ptr<OutputFile> output = OutputFile::Create(name);
  if (!output) return nullptr;
  if (!WriteIcnsHeader(0, output->stream())) {
    PrintSystemError();
    return nullptr;
  }
  return output;
}

bool CreateIcnsFromIconset(const char* iconset_path) {
  // The listing comes first, so that a wrong path creates no output at all.
  DirPtr dir(opendir(iconset_path));
  if (!dir) {
    PrintSystemError();
    return false;
  }
  std::unique_ptr<OutputFile> output = OpenIcnsFileForIconset(iconset_path);
  if (!output) return false;
  FILE* stream = output->stream();

  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno == 0) break;
      PrintSystemError();
      return false;
    }
    const char* name = entry->d_name;
    // Also skips "." and "..", and the file managers' litter.
    if (name[0] == '.') continue;
    IconType type = FindIconType(name);
    if (type == 0) {
      PrintWarning("Don't know icon type for " + EscapeName(name) +
                   ", skipping");
      continue;
    }
    if (!WriteIconToFile(iconset_path, name, type, stream)) return false;
  }
  // The patch below fails silently; the elements' last bytes are flushed
  // first so that a failure to write them is still reported.
  if (std::fflush(stream) != 0) {
    PrintSystemError();
    return false;
  }
  if (!WriteIcnsFileMetadata(stream)) return false;
  return output->Commit();
}
