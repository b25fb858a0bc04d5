// A decoder program as a child process: spawned afresh, never forked, with
// its own ends of a socket and a pipe as its standard descriptors.
#include "decoder_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "decoder_client.h"
#include "decoder_protocol.h"

extern char** environ;

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // Where it is missing, SO_NOSIGPIPE does its work.
#endif

namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// What a decoder's libraries may need of the environment: fonts and their
// cache, the locale, gdk-pixbuf's loaders, the sanitizers' settings.
// Nothing else passes, so that no secret of the caller's is there to read.
constexpr const char* kPassedVariables[] = {"HOME",
                                            "XDG_CACHE_HOME",
                                            "XDG_CONFIG_HOME",
                                            "XDG_DATA_DIRS",
                                            "FONTCONFIG_FILE",
                                            "FONTCONFIG_PATH",
                                            "FONTCONFIG_SYSROOT",
                                            "LANG",
                                            "LANGUAGE",
                                            "LC_ALL",
                                            "LC_CTYPE",
                                            "LC_MESSAGES",
                                            "GDK_PIXBUF_MODULE_FILE",
                                            "GDK_PIXBUF_MODULEDIR",
                                            "ASAN_OPTIONS",
                                            "UBSAN_OPTIONS",
                                            "LSAN_OPTIONS",
                                            kUnconfinedFilesVariable};

// This process's environment, less all a decoder has no need of. (A
// decoder in a worker gets none.)
std::vector<char*> DecoderEnvironment() {
  std::vector<char*> kept;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    for (const char* name : kPassedVariables) {
      size_t length = std::strlen(name);
      if (std::strncmp(*variable, name, length) == 0 &&
          (*variable)[length] == '=') {
        kept.push_back(*variable);
      }
    }
  }
  kept.push_back(nullptr);
  return kept;
}

}  // namespace

const char kRasterDecoderName[] = "icnsmake-vips";

bool StartDecoderProcess(const std::string& path, const std::string& name,
                         DecoderEnds* ends, std::string* error) {
  // Neither end may leak into another program; the decoder gets its own
  // as its standard descriptors.
  int sockets[2], pipe_fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  UniqueFd ours(sockets[0]), theirs(sockets[1]);
  if (pipe(pipe_fds) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  UniqueFd errors(pipe_fds[0]), error_end(pipe_fds[1]);
  for (int fd : {ours.get(), theirs.get(), errors.get(), error_end.get()}) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
#ifdef SO_NOSIGPIPE
  // A decoder that has gone must not end this process as it writes.
  int on = 1;
  setsockopt(ours.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof(on));
#endif

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, error_end.get(),
                                   STDERR_FILENO);
  // Whatever this process blocks or ignores, the decoder starts plain.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string argv0 = name;
  char* argv[] = {&argv0[0], nullptr};
  std::vector<char*> environment = DecoderEnvironment();
  pid_t pid;
  int failed = posix_spawn(&pid, path.c_str(), &setup.actions,
                           &setup.attributes, argv, environment.data());
  if (failed != 0) {
    *error = path + ": " + std::strerror(failed);
    return false;
  }
  ends->pid = pid;
  fcntl(ours.get(), F_SETFL, fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  fcntl(errors.get(), F_SETFL, fcntl(errors.get(), F_GETFL) | O_NONBLOCK);
  ends->socket = std::move(ours);
  ends->errors = std::move(errors);
  return true;
}

ssize_t SendSome(int fd, const char* data, size_t size) {
  return send(fd, data, size, MSG_NOSIGNAL);
}

int WorkerStatus(int) { return -1; }
