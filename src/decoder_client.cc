// Starting a decoder program, talking to it without ever blocking past its
// deadline, and reading its end.
#include "decoder_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "paths.h"
#include "sandbox.h"

extern char** environ;

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // Where it is missing, SO_NOSIGPIPE does its work.
#endif

namespace {

// The most an answer may hold: the pixels of the largest image, or a file.
constexpr size_t kMaxAnswerBytes = size_t{80} << 20;
constexpr size_t kReadSlice = size_t{1} << 20;
// Of what a decoder writes to standard error, only the start is kept, to
// tell why it ended; none of it is shown.
constexpr size_t kKeptErrorBytes = 8192;

const char* ProgramName(DecoderProgram program) {
  switch (program) {
    case DecoderProgram::kPng:
      return "icnsmake-png";
    case DecoderProgram::kSvg:
      return "icnsmake-svg";
    case DecoderProgram::kVips:
      return "icnsmake-vips";
  }
  return "";
}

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

const char* SignalName(int signal_number) {
  static const struct {
    int number;
    const char* name;
  } kNames[] = {
      {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},
      {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},   {SIGKILL, "SIGKILL"},
      {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGTERM, "SIGTERM"}};
  for (const auto& entry : kNames) {
    if (entry.number == signal_number) return entry.name;
  }
  return nullptr;
}

// Whether what a decoder said as it ended tells of memory running out:
// glib's, Rust's and C++'s words for it.
bool SaysOutOfMemory(const std::string& said) {
  static const char* const kWords[] = {"memory allocation of",
                                       "failed to allocate", "out of memory",
                                       "Cannot allocate memory", "bad_alloc"};
  for (const char* words : kWords) {
    if (said.find(words) != std::string::npos) return true;
  }
  return false;
}

// The processor time a decoder started now gets: kDecoderSeconds, or less
// where this process was given less.
long DecoderCpuSeconds() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(kDecoderSeconds)) {
    return static_cast<long>(limit.rlim_cur);
  }
  return kDecoderSeconds;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::Start(DecoderProgram program,
                                        std::string* error) {
  std::string path = FindHelper(ProgramName(program));
  if (path.empty()) {
    *error = std::string("its decoder, ") + ProgramName(program) +
             ", is not installed beside icnsmake";
    return nullptr;
  }
  // Neither end may leak into another program; the decoder gets its own
  // as its standard descriptors.
  int sockets[2], pipe_fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  UniqueFd ours(sockets[0]), theirs(sockets[1]);
  if (pipe(pipe_fds) != 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  UniqueFd errors(pipe_fds[0]), error_end(pipe_fds[1]);
  for (int fd : {ours.get(), theirs.get(), errors.get(), error_end.get()}) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
#ifdef SO_NOSIGPIPE
  // A decoder that has gone must not end icnsmake as it writes.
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
  std::string name = ProgramName(program);
  char* argv[] = {&name[0], nullptr};
  pid_t pid;
  int failed = posix_spawn(&pid, path.c_str(), &setup.actions,
                           &setup.attributes, argv, environ);
  if (failed != 0) {
    *error = path + ": " + std::strerror(failed);
    return nullptr;
  }
  std::unique_ptr<Decoder> decoder(new Decoder());
  decoder->pid_ = pid;
  decoder->deadline_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(kDecoderSeconds);
  fcntl(ours.get(), F_SETFL, fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  fcntl(errors.get(), F_SETFL, fcntl(errors.get(), F_GETFL) | O_NONBLOCK);
  decoder->socket_ = std::move(ours);
  decoder->errors_ = std::move(errors);
  return decoder;
}

Decoder::~Decoder() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Decoder::Ask(const DecoderMessage& request,
                  const std::function<void(const DecoderMessage&)>& on_answer,
                  DecoderMessage* answer, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pid_ < 0) {
    *error = "its decoder has ended";
    return false;
  }
  return Exchange(request, on_answer, answer, error);
}

bool Decoder::Exchange(
    const DecoderMessage& request,
    const std::function<void(const DecoderMessage&)>& on_answer,
    DecoderMessage* answer, std::string* error) {
  unsigned char out_head[kMessageHeadSize];
  EncodeMessageHead(request, out_head);
  // What is still to send: the head, then the bytes.
  size_t head_sent = 0, bytes_sent = 0;
  unsigned char in_head[kMessageHeadSize];
  size_t head_got = 0, bytes_got = 0;
  uint64_t length = 0;
  DecoderMessage incoming;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) {
      *error = EndReason(true);
      return false;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now)
            .count() +
        1;
    bool sending =
        bytes_sent < request.bytes.size() || head_sent < sizeof(out_head);
    pollfd fds[2] = {{socket_.get(),
                      static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
                     {errors_.get(), POLLIN, 0}};
    int count = poll(fds, errors_ ? 2 : 1, static_cast<int>(left));
    if (count < 0 && errno != EINTR) {
      *error = std::strerror(errno);
      return false;
    }
    if (count <= 0) continue;
    if (errors_ && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[4096];
      ssize_t got = read(errors_.get(), buffer, sizeof(buffer));
      if (got > 0) {
        said_.append(buffer,
                     std::min(static_cast<size_t>(got),
                              kKeptErrorBytes -
                                  std::min(kKeptErrorBytes, said_.size())));
      } else if (got == 0 || errno != EAGAIN) {
        errors_.reset();
      }
    }
    if (sending && (fds[0].revents & POLLOUT) != 0) {
      const char* data;
      size_t size;
      if (head_sent < sizeof(out_head)) {
        data = reinterpret_cast<const char*>(out_head) + head_sent;
        size = sizeof(out_head) - head_sent;
      } else {
        data = request.bytes.data() + bytes_sent;
        size = request.bytes.size() - bytes_sent;
      }
      ssize_t sent = send(socket_.get(), data, size, MSG_NOSIGNAL);
      if (sent > 0) {
        (head_sent < sizeof(out_head) ? head_sent : bytes_sent) +=
            static_cast<size_t>(sent);
      } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
        // It stopped reading: it has ended, and says why below.
        *error = EndReason(false);
        return false;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got;
    if (head_got < sizeof(in_head)) {
      got = recv(socket_.get(), in_head + head_got, sizeof(in_head) - head_got,
                 0);
    } else {
      got = recv(socket_.get(), incoming.payload() + bytes_got,
                 std::min(kReadSlice, incoming.payload_size() - bytes_got), 0);
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) {
      *error = EndReason(false);
      return false;
    }
    if (head_got < sizeof(in_head)) {
      head_got += static_cast<size_t>(got);
      if (head_got < sizeof(in_head)) continue;
      incoming = DecoderMessage();
      if (!DecodeMessageHead(in_head, &incoming, &length) ||
          length > kMaxAnswerBytes) {
        *error = "its decoder answered with nonsense";
        kill(pid_, SIGKILL);
        EndReason(false);
        return false;
      }
      if (incoming.kind == MessageKind::kImage) {
        incoming.image.pixels.resize(static_cast<size_t>(length));
      } else {
        incoming.bytes.resize(static_cast<size_t>(length));
      }
      bytes_got = 0;
    } else {
      bytes_got += static_cast<size_t>(got);
    }
    if (bytes_got < incoming.payload_size()) continue;
    // A whole answer.
    head_got = 0;
    switch (incoming.kind) {
      case MessageKind::kWarning:
      case MessageKind::kFile:
        on_answer(incoming);
        break;
      default:
        *answer = std::move(incoming);
        return true;
    }
  }
}

std::string Decoder::EndReason(bool timed_out) {
  if (timed_out) kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // What it wrote as it went, now that nothing more can come but from a
  // process it started.
  for (char buffer[4096]; errors_ && said_.size() < kKeptErrorBytes;) {
    ssize_t got = read(errors_.get(), buffer, sizeof(buffer));
    if (got <= 0) break;
    said_.append(buffer, static_cast<size_t>(got));
  }
  if (timed_out) {
    return "it takes more than " + std::to_string(kDecoderSeconds) + " s";
  }
  if (SaysOutOfMemory(said_)) return kOutOfMemory;
  if (WIFSIGNALED(status)) {
    int signal_number = WTERMSIG(status);
    if (signal_number == SIGXCPU || signal_number == SIGKILL) {
      return "it takes more than " + std::to_string(DecoderCpuSeconds()) +
             " s of processor time";
    }
    const char* name = SignalName(signal_number);
    return std::string("its decoder crashed (") +
           (name != nullptr ? std::string(name)
                            : "signal " + std::to_string(signal_number)) +
           ")";
  }
  return "its decoder ended early (status " +
         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}
