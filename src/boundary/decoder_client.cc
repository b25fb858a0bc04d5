// Starting a decoder program, talking to it without ever waiting past its
// deadline, checking all it says, and reading its end.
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
#include <cmath>
#include <cstring>
#include <vector>

#include "icon_names.h"
#include "paths.h"
#ifdef __EMSCRIPTEN__
#include "decoder_worker.h"
#endif

extern char** environ;

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // Where it is missing, SO_NOSIGPIPE does its work.
#endif

namespace {

// The most an answer may hold: the pixels of the largest image, or a file;
// and a warning's or error's text.
constexpr size_t kMaxAnswerBytes = size_t{80} << 20;
constexpr size_t kMaxTextBytes = 4096;
// The largest size a drawing may say it has, in either direction.
constexpr double kMaxDrawingSize = 1e9;
// Of what a decoder writes to standard error, only the start is kept, to
// tell why it ended; none of it is shown.
constexpr size_t kKeptErrorBytes = 8192;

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

#ifndef __EMSCRIPTEN__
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
#endif

// Writes what it can of size bytes at data to a decoder's socket.
ssize_t SendSome(int fd, const char* data, size_t size) {
#ifdef __EMSCRIPTEN__
  return write(fd, data, size);  // A worker's socket is no socket.
#else
  return send(fd, data, size, MSG_NOSIGNAL);
#endif
}

// Whether size is one a drawing may have: finite, positive, and at most
// kMaxDrawingSize.
bool SoundDrawingSize(double size) {
  return std::isfinite(size) && size > 0 && size <= kMaxDrawingSize;
}

}  // namespace

const char* DecoderProgramName(DecoderProgram program) {
  switch (program) {
    case DecoderProgram::kPng:
      return "icnsmake-png";
    case DecoderProgram::kSvg:
      return "icnsmake-svg";
    case DecoderProgram::kRaster:
#ifdef __EMSCRIPTEN__
      return "icnsmake-raster";  // Its own libraries, not libvips.
#else
      return "icnsmake-vips";
#endif
  }
  return "";
}

std::unique_ptr<Decoder> Decoder::Start(
    DecoderProgram program, std::string* error,
    std::chrono::steady_clock::time_point deadline) {
  std::string path = FindHelper(DecoderProgramName(program));
  if (path.empty()) {
    *error = std::string("its decoder, ") + DecoderProgramName(program) +
             ", is not installed beside this program";
    return nullptr;
  }
  std::unique_ptr<Decoder> decoder(new Decoder());
  decoder->program_ = program;
  decoder->path_ = path;
  decoder->deadline_ = deadline != std::chrono::steady_clock::time_point::min()
                           ? deadline
                           : std::chrono::steady_clock::now() +
                                 std::chrono::seconds(kDecoderSeconds);
#ifdef __EMSCRIPTEN__
  int socket_fd, errors_fd;
  if (!StartDecoderWorker(path, &socket_fd, &errors_fd, error)) {
    return nullptr;
  }
  decoder->pid_ = 0;
  decoder->worker_ = true;
  decoder->socket_ = UniqueFd(socket_fd);
  decoder->errors_ = UniqueFd(errors_fd);
  return decoder;
#else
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
  std::string name = DecoderProgramName(program);
  char* argv[] = {&name[0], nullptr};
  std::vector<char*> environment = DecoderEnvironment();
  pid_t pid;
  int failed = posix_spawn(&pid, path.c_str(), &setup.actions,
                           &setup.attributes, argv, environment.data());
  if (failed != 0) {
    *error = path + ": " + std::strerror(failed);
    return nullptr;
  }
  decoder->pid_ = pid;
  fcntl(ours.get(), F_SETFL, fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
  fcntl(errors.get(), F_SETFL, fcntl(errors.get(), F_GETFL) | O_NONBLOCK);
  decoder->socket_ = std::move(ours);
  decoder->errors_ = std::move(errors);
  return decoder;
#endif
}

std::unique_ptr<Decoder> Decoder::Adopt(DecoderProgram program, UniqueFd socket,
                                        int seconds) {
  std::unique_ptr<Decoder> decoder(new Decoder());
  decoder->program_ = program;
  decoder->path_ = DecoderProgramName(program);
  decoder->pid_ = 0;
  decoder->deadline_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  fcntl(socket.get(), F_SETFL, fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
  decoder->socket_ = std::move(socket);
  return decoder;
}

Decoder::~Decoder() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Decoder::Ask(DecoderMessage request,
                  const std::function<void(const DecoderMessage&)>& on_answer,
                  DecoderMessage* answer, std::string* error) {
  return Exchange(request, {&request.bytes}, &request.bytes, on_answer, answer,
                  error);
}

bool Decoder::AskWith(
    const DecoderMessage& request, const std::vector<const std::string*>& bytes,
    const std::function<void(const DecoderMessage&)>& on_answer,
    DecoderMessage* answer, std::string* error) {
  return Exchange(request, bytes, nullptr, on_answer, answer, error);
}

std::string Decoder::Misfit(const DecoderMessage& request,
                            const DecoderMessage& message) {
  switch (message.kind) {
    case MessageKind::kWarning:
      if (++warnings_ > kMaxWarnings) return "more warnings than it may give";
      return message.bytes.size() > kMaxWarningBytes + 3
                 ? "a warning longer than it may give"
                 : "";
    case MessageKind::kError:
      return "";
    case MessageKind::kImage:
      if (request.kind == MessageKind::kRender &&
          (message.image.width != static_cast<int>(request.width) ||
           message.image.height != static_cast<int>(request.height))) {
        return "an image of another size than asked";
      }
      if (request.kind == MessageKind::kExportIcns &&
          request.type == kExportAsImages) {
        return message.type < PngExportNames().size() &&
                       files_.insert(message.type).second
                   ? ""
                   : "an image it may not give";
      }
      return request.kind == MessageKind::kOpen ||
                     request.kind == MessageKind::kRender ||
                     request.kind == MessageKind::kDecode
                 ? ""
                 : "an image where none was asked for";
    case MessageKind::kDrawing:
      if (request.kind != MessageKind::kOpen ||
          program_ != DecoderProgram::kSvg) {
        return "a drawing where none can be";
      }
      if (message.bytes.size() > kMaxWarningBytes) {
        return "a drawing's text longer than it may give";
      }
      return SoundDrawingSize(message.own_width()) &&
                     SoundDrawingSize(message.own_height())
                 ? ""
                 : "a drawing of no sound size";
    case MessageKind::kFile:
      if (request.kind != MessageKind::kExportIcns ||
          request.type == kExportAsImages) {
        return "a file where none was asked for";
      }
      if (message.type >= PngExportNames().size() ||
          !files_.insert(message.type).second) {
        return "a file it may not give";
      }
      return "";
    case MessageKind::kRoot:
      return request.kind == MessageKind::kFitRoot &&
                     program_ == DecoderProgram::kSvg
                 ? ""
                 : "a root element where none was asked for";
    case MessageKind::kDone:
      return request.kind == MessageKind::kExportIcns ? ""
                                                      : "an end not asked for";
    default:
      return "a request";
  }
}

void Decoder::ReadErrors() {
  // A few reads at a time, so that a decoder that floods it can't keep
  // this from its deadline.
  char buffer[4096];
  for (int reads = 0; errors_ && reads < 16; ++reads) {
    ssize_t got = read(errors_.get(), buffer, sizeof(buffer));
    if (got > 0) {
      said_.append(buffer, std::min(static_cast<size_t>(got),
                                    kKeptErrorBytes - std::min(kKeptErrorBytes,
                                                               said_.size())));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) errors_.reset();
    return;
  }
}

bool Decoder::Exchange(
    const DecoderMessage& request, const std::vector<const std::string*>& bytes,
    std::string* sent_bytes,
    const std::function<void(const DecoderMessage&)>& on_answer,
    DecoderMessage* answer, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sizes made on threads ask in turn: one that asks after the decoder
  // ended is told why it did, which is the reason whichever is reported.
  if (ended_) {
    *error = end_reason_;
    return false;
  }
  files_.clear();
  uint64_t length = 0;
  for (const std::string* piece : bytes) length += piece->size();
  unsigned char out_head[kMessageHeadSize];
  EncodeMessageHead(request, length, out_head);
  // What is sent so far: the head, then whole pieces and part of the next.
  size_t head_sent = 0, piece = 0, piece_sent = 0;
  bool sending = true;
  MessageReader reader(kMaxAnswerBytes, kMaxTextBytes);
  DecoderMessage incoming;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline_) {
      *error = Ended(true);
      return false;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now)
            .count() +
        1;
    pollfd fds[2] = {{socket_.get(),
                      static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
                     {errors_.get(), POLLIN, 0}};
    int count = poll(fds, errors_ ? 2 : 1, static_cast<int>(left));
    if (count < 0 && errno != EINTR) {
      *error = std::strerror(errno);
      return false;
    }
    if (count <= 0) continue;
    if (errors_ && (fds[1].revents & (POLLIN | POLLHUP)) != 0) ReadErrors();
    if (sending && (fds[0].revents & POLLOUT) != 0) {
      const char* data;
      size_t size;
      if (head_sent < sizeof(out_head)) {
        data = reinterpret_cast<const char*>(out_head) + head_sent;
        size = sizeof(out_head) - head_sent;
      } else {
        data = bytes[piece]->data() + piece_sent;
        size = bytes[piece]->size() - piece_sent;
      }
      ssize_t sent = size == 0 ? 0 : SendSome(socket_.get(), data, size);
      if (sent >= 0) {
        (head_sent < sizeof(out_head) ? head_sent : piece_sent) +=
            static_cast<size_t>(sent);
      } else if (errno != EAGAIN && errno != EINTR) {
        // It stopped reading: it has ended, and says why below.
        *error = Ended(false);
        return false;
      }
      while (head_sent == sizeof(out_head) && piece < bytes.size() &&
             piece_sent == bytes[piece]->size()) {
        ++piece;
        piece_sent = 0;
      }
      if (head_sent == sizeof(out_head) && piece == bytes.size()) {
        sending = false;
        // Sent, the source need not be held while its answers come.
        if (sent_bytes != nullptr) std::string().swap(*sent_bytes);
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    switch (reader.ReadFrom(socket_.get(), &incoming)) {
      case MessageReader::kPartial:
        continue;
      case MessageReader::kWhole:
        break;
      case MessageReader::kEnd:
      case MessageReader::kFailed:
        *error = Ended(false);
        return false;
      case MessageReader::kMalformed:
        *error = Ended(false, "its decoder answered with nonsense");
        return false;
      case MessageReader::kOtherVersion:
        *error =
            Ended(false, "its decoder, " + path_ + ", is of another version (" +
                             "protocol " + std::to_string(reader.version()) +
                             ", not " + std::to_string(kProtocolVersion) +
                             "); install icnspack again");
        return false;
    }
    std::string misfit = Misfit(request, incoming);
    if (!misfit.empty()) {
      *error = Ended(false, "its decoder answered with nonsense: " + misfit);
      return false;
    }
    if (incoming.kind == MessageKind::kWarning ||
        incoming.kind == MessageKind::kFile ||
        (incoming.kind == MessageKind::kImage &&
         request.kind == MessageKind::kExportIcns)) {
      on_answer(incoming);
      continue;
    }
    if (incoming.kind == MessageKind::kError &&
        incoming.bytes.size() > kMaxWarningBytes) {
      incoming.bytes.resize(kMaxWarningBytes);
      incoming.bytes += "...";
    }
    *answer = std::move(incoming);
    return true;
  }
}

std::string Decoder::Ended(bool timed_out, const std::string& refusal) {
  if (!refusal.empty() && pid_ > 0 && !ended_) kill(pid_, SIGKILL);
  if (!ended_) {
    end_reason_ = ReadEnd(timed_out);
    ended_ = true;
  }
  if (!refusal.empty()) end_reason_ = refusal;
  return end_reason_;
}

std::string Decoder::ReadEnd(bool timed_out) {
  int status = 0;
#ifdef __EMSCRIPTEN__
  // A worker has ended before its socket says so, or is ended with it.
  if (worker_ && socket_) status = DecoderWorkerStatus(socket_.get());
#endif
  socket_.reset();
  if (pid_ > 0) {
    if (timed_out) kill(pid_, SIGKILL);
    // Its end is waited for no longer than its time: one that closed its
    // end and went on is ended there.
    for (;;) {
      pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline_ && !timed_out) {
        kill(pid_, SIGKILL);
        timed_out = true;
      }
      pollfd fd = {errors_.get(), POLLIN, 0};
      if (errors_ && !timed_out) {
        poll(&fd, 1, 10);
        ReadErrors();
      } else {
        usleep(10000);
      }
    }
  }
  // What it wrote as it went, now that nothing more can come but from a
  // process it started.
  ReadErrors();
  errors_.reset();
  if (timed_out) {
    return "it takes more than " + std::to_string(kDecoderSeconds) + " s";
  }
  if (SaysOutOfMemory(said_)) return kOutOfMemory;
  bool ended = pid_ > 0 || (worker_ && status >= 0);
  if (ended && WIFSIGNALED(status)) {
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
         std::to_string(ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
         ")";
}
