// Keeping a decoder from files: Landlock's rules, or a root of its own that
// holds only the folders it may read.
#include "file_confinement.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decoder_protocol.h"
#include "handles.h"
#include "paths.h"

namespace {

enum class Confinement { kNone, kLandlock, kNamespace };
Confinement g_confinement = Confinement::kNone;

// Where the new root is made, in this process's own mount namespace, so
// that what it hides there is hidden from nobody else.
constexpr char kNewRoot[] = "/tmp";

std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Landlock, as far as this program uses it; the kernel's headers may be
// older than the kernel.
constexpr long kLandlockCreateRuleset = 444;
constexpr long kLandlockAddRule = 445;
constexpr long kLandlockRestrictSelf = 446;
constexpr uint32_t kLandlockVersionQuery = 1;
constexpr int kLandlockPathBeneath = 1;
constexpr uint64_t kReadFile = 1 << 2;
constexpr uint64_t kReadDirectory = 1 << 3;

struct LandlockRuleset {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

struct __attribute__((packed)) LandlockPathBeneath {
  uint64_t allowed_access;
  int32_t parent_fd;
};

// The version of Landlock the kernel has, or less than 1 for none.
long LandlockVersion() {
  return syscall(kLandlockCreateRuleset, nullptr, 0, kLandlockVersionQuery);
}

// Landlock's rules for readable, on this process and its threads; false
// with why.
bool RestrictFiles(const std::vector<std::string>& readable, std::string* why) {
  long abi = LandlockVersion();
  // Every right over files that this kernel knows of: 13 at first, then
  // linking across folders (2), truncating (3) and device controls (5).
  LandlockRuleset ruleset = {(uint64_t{1} << 13) - 1, 0, 0};
  if (abi >= 2) ruleset.handled_access_fs |= uint64_t{1} << 13;
  if (abi >= 3) ruleset.handled_access_fs |= uint64_t{1} << 14;
  if (abi >= 5) ruleset.handled_access_fs |= uint64_t{1} << 15;
  // Binding and connecting TCP (4); abstract sockets and signals out of the
  // sandbox (6).
  size_t size = offsetof(LandlockRuleset, handled_access_net);
  if (abi >= 4) {
    ruleset.handled_access_net = 3;
    size = offsetof(LandlockRuleset, scoped);
  }
  if (abi >= 6) {
    ruleset.scoped = 3;
    size = sizeof(ruleset);
  }
  int fd =
      static_cast<int>(syscall(kLandlockCreateRuleset, &ruleset, size, 0u));
  if (fd < 0) {
    *why = Failed("Landlock", errno);
    return false;
  }
  for (const std::string& folder : readable) {
    LandlockPathBeneath rule = {kReadFile | kReadDirectory, -1};
    rule.parent_fd = open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (rule.parent_fd < 0) continue;  // Not there: nothing to read.
    struct stat status;
    // A file may be given only the rights a file has.
    if (fstat(rule.parent_fd, &status) == 0 && !S_ISDIR(status.st_mode)) {
      rule.allowed_access = kReadFile;
    }
    syscall(kLandlockAddRule, fd, kLandlockPathBeneath, &rule, 0u);
    close(rule.parent_fd);
  }
  long restricted = syscall(kLandlockRestrictSelf, fd, 0u);
  int error = errno;
  close(fd);
  if (restricted != 0) {
    *why = Failed("Landlock", error);
    return false;
  }
  return true;
}

// Writes text to the file path of /proc; false with errno set.
bool WriteProcFile(const char* path, const std::string& text) {
  UniqueFd fd(open(path, O_WRONLY | O_CLOEXEC));
  return fd && write(fd.get(), text.data(), text.size()) ==
                   static_cast<ssize_t>(text.size());
}

// Enters a user and a mount namespace of this process's own, as the same
// user, its mounts seen by no one else; false with why.
bool EnterNamespaces(std::string* why) {
  const std::string uid = std::to_string(geteuid());
  const std::string gid = std::to_string(getegid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    *why = Failed("a user namespace", errno);
    return false;
  }
  // Kernels before 3.19 have no setgroups file, and need none written.
  if ((!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) ||
      !WriteProcFile("/proc/self/uid_map", uid + " " + uid + " 1") ||
      !WriteProcFile("/proc/self/gid_map", gid + " " + gid + " 1")) {
    *why = Failed("mapping a user namespace", errno);
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = Failed("a mount namespace", errno);
    return false;
  }
  return true;
}

// The folders of readable, as given and as their links lead, with none
// lying within another.
std::vector<std::string> FoldersToShow(
    const std::vector<std::string>& readable) {
  std::vector<std::string> paths;
  for (const std::string& path : readable) {
    if (path.empty() || path[0] != '/') continue;
    paths.push_back(path);
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) paths.push_back(real);
  }
  for (std::string& path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    bool within = !kept.empty() &&
                  (path == kept.back() ||
                   (path.compare(0, kept.back().size(), kept.back()) == 0 &&
                    (kept.back() == "/" || path[kept.back().size()] == '/')));
    if (!within) kept.push_back(path);
  }
  return kept;
}

// Binds what fd holds at path of the new root, read-only; false with errno
// set.
bool ShowReadOnly(int fd, bool folder, const std::string& path) {
  std::string at = kNewRoot + path;
  if (folder ? !MakeFolders(at)
             : (!MakeFolders(DirectoryOf(at)) ||
                !UniqueFd(
                    open(at.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0444)))) {
    return false;
  }
  std::string source = "/proc/self/fd/" + std::to_string(fd);
  if (mount(source.c_str(), at.c_str(), nullptr, MS_BIND | MS_REC, nullptr) !=
      0) {
    return false;
  }
  // A mount from outside keeps its own access times: asking for others is
  // refused inside a user namespace.
  struct statvfs status;
  unsigned long times = 0;
  if (statvfs(at.c_str(), &status) == 0) {
    if ((status.f_flag & ST_NOATIME) != 0) times |= MS_NOATIME;
    if ((status.f_flag & ST_NODIRATIME) != 0) times |= MS_NODIRATIME;
    if ((status.f_flag & ST_RELATIME) != 0) times |= MS_RELATIME;
  }
  return mount(nullptr, at.c_str(), nullptr,
               MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV |
                   MS_NOEXEC | times,
               nullptr) == 0;
}

// Makes this process's root a new, read-only one holding only readable's
// folders, read-only too, the old root gone from its namespace; false with
// why.
bool ShowOnly(const std::vector<std::string>& readable, std::string* why) {
  // Each held open before anything is mounted over the way to it.
  std::vector<std::pair<std::string, UniqueFd>> folders;
  for (const std::string& path : FoldersToShow(readable)) {
    UniqueFd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
    if (fd) folders.emplace_back(path, std::move(fd));
  }
  if (mount("icnspack", kNewRoot, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            "mode=0755") != 0) {
    *why = Failed("a new root", errno);
    return false;
  }
  for (const auto& folder : folders) {
    struct stat status;
    if (fstat(folder.second.get(), &status) != 0 ||
        !ShowReadOnly(folder.second.get(), S_ISDIR(status.st_mode),
                      folder.first)) {
      *why = Failed("a folder of the new root", errno);
      return false;
    }
  }
  // The old root goes under the new one, and is then let go of.
  if (chdir(kNewRoot) != 0 || syscall(SYS_pivot_root, ".", ".") != 0 ||
      umount2(".", MNT_DETACH) != 0 || chdir("/") != 0 ||
      mount(nullptr, "/", nullptr,
            MS_BIND | MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
            nullptr) != 0) {
    *why = Failed("changing to the new root", errno);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareFileConfinement(std::string* why) {
  if (LandlockVersion() >= 1) {
    g_confinement = Confinement::kLandlock;
    return true;
  }
  const char* allowed = getenv(kUnconfinedFilesVariable);
  if (allowed != nullptr && std::strcmp(allowed, "1") == 0) {
    g_confinement = Confinement::kNone;
    return true;
  }
  std::string failure;
  if (!EnterNamespaces(&failure)) {
    *why = "this system offers neither Landlock nor a user namespace (" +
           failure + ") to keep it from your files; " +
           kUnconfinedFilesVariable + "=1 lets it run without";
    return false;
  }
  g_confinement = Confinement::kNamespace;
  return true;
}

bool ConfinementMounts() { return g_confinement == Confinement::kNamespace; }

bool ConfineFiles(const std::vector<std::string>& readable, std::string* why) {
  switch (g_confinement) {
    case Confinement::kLandlock:
      return RestrictFiles(readable, why);
    case Confinement::kNamespace:
      return ShowOnly(readable, why);
    case Confinement::kNone:
      break;
  }
  return true;
}
