// Base names, links, folders, renames, and where the helpers are.
#include "paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "handles.h"
#include "this_program.h"

namespace {

constexpr int kMaxLinkHops = 40;  // As the kernel follows before ELOOP.


// How a rename with a flag that the system may lack went.
enum class FlagRename { kDone, kFailed, kUnsupported };

// Renames from to to in one step: swapping the two where exchange, else
// failing with EEXIST where to exists.
FlagRename RenameWithFlag(const std::string& from, const std::string& to,
                          bool exchange) {
#if defined(ICNSPACK_HAVE_RENAMEAT2)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
    return FlagRename::kDone;
  }
  return errno == EINVAL || errno == ENOSYS ? FlagRename::kUnsupported
                                            : FlagRename::kFailed;
#elif defined(ICNSPACK_HAVE_RENAMEX_NP)
  if (renamex_np(from.c_str(), to.c_str(),
                 exchange ? RENAME_SWAP : RENAME_EXCL) == 0) {
    return FlagRename::kDone;
  }
  return errno == ENOTSUP || errno == EINVAL ? FlagRename::kUnsupported
                                             : FlagRename::kFailed;
#else
  (void)from, (void)to, (void)exchange;
  return FlagRename::kUnsupported;
#endif
}

}  // namespace

char* Basename(const char* path, char* buffer) {
  if (path == nullptr || path[0] == '\0') {
    std::strcpy(buffer, ".");
    return buffer;
  }
  const char* end = path + std::strlen(path) - 1;
  while (end > path && *end == '/') --end;
  const char* start = end;
  while (start > path && start[-1] != '/') --start;
  size_t length = static_cast<size_t>(end - start) + 1;
  if (length >= kBasenameBufferSize) return nullptr;
  std::memcpy(buffer, start, length);
  buffer[length] = '\0';
  return buffer;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ResolveLinks(std::string* path) {
  for (int hops = 0;; ++hops) {
    char link[PATH_MAX];
    ssize_t length = readlink(path->c_str(), link, sizeof(link));
    // Not a link, or not there yet: this is the file. Any other trouble shows
    // up when the file is made.
    if (length < 0) return true;
    if (static_cast<size_t>(length) == sizeof(link)) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (hops == kMaxLinkHops) {
      errno = ELOOP;
      return false;
    }
    std::string destination(link, static_cast<size_t>(length));
    *path =
        destination[0] == '/' ? destination : DirectoryOf(*path) + destination;
  }
}

std::string WhereWritten(const std::string& path) {
  std::string target = path;
  if (!ResolveLinks(&target)) return "";
  if (target.empty() || target[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) == nullptr) return "";
    target = std::string(here) + "/" + target;
  }
  // The longest part that is there is the system's to resolve; the rest
  // can hold no link.
  std::vector<std::string> missing;
  std::string existing = target;
  char resolved[PATH_MAX];
  while (realpath(existing.c_str(), resolved) == nullptr) {
    if (errno != ENOENT && errno != ENOTDIR) return "";
    size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing.size() <= 1) return "";
    missing.push_back(existing.substr(slash + 1));
    existing.resize(slash == 0 ? 1 : slash);
  }
  std::string where = resolved;
  for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
    if (part->empty() || *part == ".") continue;
    if (*part == "..") {
      where.resize(std::max<size_t>(1, where.find_last_of('/')));
      continue;
    }
    if (where.back() != '/') where += '/';
    where += *part;
  }
  return where;
}

bool MakeFolders(const std::string& path, std::vector<std::string>* made) {
  // Each parent in turn, then the folder itself; one that is there already
  // must be a folder, or a link to one.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string folder = path.substr(0, end);
    struct stat status;
    if (!folder.empty() && folder.back() != '/') {
      if (mkdir(folder.c_str(), 0777) == 0) {
        if (made != nullptr) made->push_back(folder);
      } else if (errno != EEXIST || stat(folder.c_str(), &status) != 0) {
        return false;
      }
    }
    if (end == std::string::npos) break;
  }
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string FindHelper(const std::string& name) {
  const std::string file = HelperFile(name);
  std::string own = OwnFolder();
  const std::string candidates[] = {
      own.empty() ? "" : own + file,
      own.empty() ? "" : own + ICNSPACK_LIBEXEC_RELATIVE + "/" + file,
      std::string(ICNSPACK_LIBEXEC_DIR) + "/" + file,
  };
  for (const std::string& path : candidates) {
    if (!path.empty() && access(path.c_str(), R_OK) == 0) return path;
  }
  return "";
}

int OpenParent(const std::string& path) {
  std::string parent = DirectoryOf(path);
  return open(parent.empty() ? "." : parent.c_str(),
              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  struct stat within;
  if (stat(folder.c_str(), &within) != 0 || !S_ISDIR(within.st_mode)) {
    return false;
  }
  std::string target = path;
  if (!ResolveLinks(&target)) return false;
  UniqueFd at(OpenParent(target));
  // Up through the parents by descriptor, so that no name can mislead.
  for (int depth = 0; at && depth < 4096; ++depth) {
    struct stat here, up;
    if (fstat(at.get(), &here) != 0) return false;
    if (here.st_dev == within.st_dev && here.st_ino == within.st_ino) {
      return true;
    }
    UniqueFd above(openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above || fstat(above.get(), &up) != 0 ||
        (up.st_dev == here.st_dev && up.st_ino == here.st_ino)) {
      return false;
    }
    at = std::move(above);
  }
  return false;
}


bool RenameNoReplace(const std::string& from, const std::string& to) {
  FlagRename result = RenameWithFlag(from, to, false);
  if (result != FlagRename::kUnsupported) return result == FlagRename::kDone;
  // Without the flag, a rename would replace an empty folder.
  struct stat status;
  if (lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ExchangeNames(const std::string& from, const std::string& to) {
  FlagRename result = RenameWithFlag(from, to, true);
  if (result != FlagRename::kUnsupported) return result == FlagRename::kDone;
  std::string aside = from + "-old";
  if (std::rename(to.c_str(), aside.c_str()) != 0) return false;
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    std::rename(aside.c_str(), to.c_str());
    errno = error;
    return false;
  }
  return std::rename(aside.c_str(), from.c_str()) == 0;
}
