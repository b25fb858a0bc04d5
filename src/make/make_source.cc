// Reading icnsmake's source: one open, bounded reads, no second look.
#include "make_source.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "beneath.h"
#include "byte_copy.h"
#include "handles.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icon_names.h"
#include "icon_table.h"
#include "messages.h"
#include "paths.h"

namespace {

constexpr char kIconsetExtension[] = ".iconset";

void Fail(const Source& source, const std::string& problem) {
  PrintError(source.shown + ": " + problem);
}

// Reads the regular file fd of size bytes, at most kMaxSourceFileBytes,
// into *bytes; false with errno set (EFBIG where it is larger).
bool ReadWhole(int fd, uint64_t size, std::string* bytes) {
  if (size > kMaxSourceFileBytes) {
    errno = EFBIG;
    return false;
  }
  bytes->assign(static_cast<size_t>(size), '\0');
  ssize_t got = ReadAt(fd, 0, &(*bytes)[0], bytes->size());
  if (got < 0) return false;
  bytes->resize(static_cast<size_t>(got));
  return true;
}

// Whether an iconset file of this name is one icnsmake takes: a standard
// name, or a raw element but for a table of contents, which is made anew.
bool Taken(const Source& source, const std::string& name) {
  if (PixelsOfIconsetName(name) != 0) return true;
  IconType type = FindIconType(name.c_str());
  const IconTypeRow* row = FindIconTypeRow(type);
  if (row != nullptr && row->storage == Storage::kTableOfContents) {
    PrintWarning(source.shown + ": " + EscapeName(name) +
                 " skipped: the table of contents is made anew");
    return false;
  }
  return type != 0;
}

// Reads the files of the iconset folder fd that icnsmake takes, in the
// order of their names; false after printing why.
bool ReadIconset(int fd, Source* source) {
  DIR* dir = fdopendir(dup(fd));
  if (dir == nullptr) {
    PrintSystemError(source->path);
    return false;
  }
  DirPtr owner(dir);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  if (errno != 0) {
    PrintSystemError(source->path);
    return false;
  }
  // Whatever order the file system lists them in, the output is the same.
  std::sort(names.begin(), names.end());
  size_t total = 0;
  for (const std::string& name : names) {
    const std::string shown = EscapeName(name);
    if (FindIconType(name.c_str()) == 0 && PixelsOfIconsetName(name) == 0) {
      std::string meant = MeantIconsetName(name);
      if (!meant.empty()) {
        Fail(*source,
             shown + " is not an iconset name: did you mean " + meant + "?");
        return false;
      }
      PrintWarning(source->shown + ": " + shown +
                   " is not an iconset name, skipped");
      continue;
    }
    if (!Taken(*source, name)) continue;
    // Opened without waiting on a pipe; only a regular file is read, and
    // a link only where it stays within the folder: a link to any other
    // file would put that file's bytes into the icon.
    UniqueFd file(OpenBeneath(fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (!file && errno == EXDEV) {
      Fail(*source, shown +
                        " is a symbolic link that leads out of the iconset; "
                        "icnsmake follows links only within it");
      return false;
    }
    struct stat status;
    if (!file || fstat(file.get(), &status) != 0) {
      PrintSystemError(source->path + "/" + name);
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      PrintWarning(
          source->shown + ": " + shown + " is " +
          (S_ISDIR(status.st_mode) ? "a folder" : "not a regular file") +
          ", skipped");
      continue;
    }
    SourceFile entry{name, ""};
    if (!ReadWhole(file.get(), static_cast<uint64_t>(status.st_size),
                   &entry.bytes)) {
      if (errno == EFBIG) {
        Fail(*source, shown + " holds more than 64 MiB");
      } else {
        PrintSystemError(source->path + "/" + name);
      }
      return false;
    }
    total += entry.bytes.size();
    if (total > kMaxSourceBytes) {
      Fail(*source, "its files hold more than 256 MiB");
      return false;
    }
    source->files.push_back(std::move(entry));
  }
  return true;
}

// Reads into source->bytes a container of the elements of the ICNS file fd,
// of size bytes, that may give its images; false after printing why.
bool ReadIcns(int fd, uint64_t size, Source* source) {
  IcnsFraming framing;
  if (!ReadIcnsFraming(fd, size, &framing, kMaxSourceElements)) {
    PrintSystemError(source->path);
    return false;
  }
  if (!framing.fault.empty()) {
    Fail(*source, framing.fault);
    return false;
  }
  if (framing.file_size > framing.declared_length) {
    PrintWarning(source->shown + ": " + TrailingBytes(framing));
  }
  std::string fault;
  auto warn = [&](const std::string& text) {
    PrintWarning(source->shown + ": " + text);
  };
  if (!ReadImageContainer(fd, framing, kMaxSourceFileBytes, kMaxSourceBytes,
                          warn, &source->pieces, &fault)) {
    PrintSystemError(source->path);
    return false;
  }
  if (!fault.empty()) {
    Fail(*source, fault);
    return false;
  }
  return true;
}

}  // namespace

bool ReadSource(const std::string& path, Source* source) {
  source->path = path;
  source->shown = EscapeName(path);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!fd || fstat(fd.get(), &status) != 0) {
    PrintSystemError(path);
    return false;
  }
  source->device = status.st_dev;
  source->inode = status.st_ino;
  if (S_ISDIR(status.st_mode)) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t extension = std::strlen(kIconsetExtension);
    if (name.size() <= extension ||
        name.compare(name.size() - extension, extension, kIconsetExtension) !=
            0) {
      Fail(*source, "a folder, but not an .iconset one");
      return false;
    }
    source->kind = Source::kIconset;
    return ReadIconset(fd.get(), source);
  }
  // A pipe or a device would keep a reader waiting, or reading for ever.
  if (!S_ISREG(status.st_mode)) {
    Fail(*source, "not a regular file");
    return false;
  }
  unsigned char magic[4] = {};
  if (ReadAt(fd.get(), 0, magic, sizeof(magic)) == 4 &&
      ReadUint32(magic) == kIcnsMagic) {
    source->kind = Source::kIcns;
    return ReadIcns(fd.get(), static_cast<uint64_t>(status.st_size), source);
  }
  source->kind = Source::kImage;
  if (!ReadWhole(fd.get(), static_cast<uint64_t>(status.st_size),
                 &source->bytes)) {
    if (errno == EFBIG) {
      Fail(*source, "holds more than 64 MiB, more than any icon's source");
    } else {
      PrintSystemError(path);
    }
    return false;
  }
  return true;
}
