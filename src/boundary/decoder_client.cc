// Starting a decoder program, talking to it without ever waiting past its
// deadline, checking all it says, and reading its end.
#include "decoder_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "decoder_process.h"
#include "icon_names.h"
#include "paths.h"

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
      return kRasterDecoderName;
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
  DecoderEnds ends;
  if (!StartDecoderProcess(path, DecoderProgramName(program), &ends, error)) {
    return nullptr;
  }
  decoder->pid_ = ends.pid;
  decoder->worker_ = ends.pid == 0;
  decoder->socket_ = std::move(ends.socket);
  decoder->errors_ = std::move(ends.errors);
  return decoder;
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
      if (request.kind == MessageKind::kEncodePng) {
        return program_ == DecoderProgram::kPng ? "" : "a file it can't make";
      }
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
  OutgoingMessage out(request, bytes);
  MessageReader reader(kMaxAnswerBytes, kMaxTextBytes);
  DecoderMessage incoming;
  for (;;) {
    short ready = 0;
    if (!Wait(!out.Done(), &ready, error)) return false;
    if ((ready & POLLOUT) != 0 && !out.Done()) {
      std::string_view rest = out.Rest();
      ssize_t sent =
          rest.empty() ? 0 : SendSome(socket_.get(), rest.data(), rest.size());
      if (sent < 0 && errno != EAGAIN && errno != EINTR) {
        // It stopped reading: it has ended, and says why below.
        *error = Ended(false);
        return false;
      }
      out.Sent(sent > 0 ? static_cast<size_t>(sent) : 0);
      // Sent, the source need not be held while its answers come.
      if (out.Done() && sent_bytes != nullptr) std::string().swap(*sent_bytes);
    }
    if ((ready & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    MessageReader::Result read = reader.ReadFrom(socket_.get(), &incoming);
    if (read == MessageReader::kPartial) continue;
    if (read != MessageReader::kWhole) {
      *error = Unread(read, reader.version());
      return false;
    }
    std::string misfit = Misfit(request, incoming);
    if (!misfit.empty()) {
      *error = Ended(false, "its decoder answered with nonsense: " + misfit);
      return false;
    }
    // An export's files and images come before its end; an encoding's one
    // file is its answer.
    bool exported = request.kind == MessageKind::kExportIcns &&
                    (incoming.kind == MessageKind::kFile ||
                     incoming.kind == MessageKind::kImage);
    if (incoming.kind == MessageKind::kWarning || exported) {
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

bool Decoder::Wait(bool sending, short* ready, std::string* error) {
  auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) {
    *error = Ended(true);
    return false;
  }
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now)
          .count() +
      1;
  pollfd fds[2] = {
      {socket_.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
      {errors_.get(), POLLIN, 0}};
  int count = poll(fds, errors_ ? 2 : 1, static_cast<int>(left));
  if (count < 0 && errno != EINTR) {
    *error = std::strerror(errno);
    return false;
  }
  if (count > 0 && errors_ && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
    ReadErrors();
  }
  *ready = count > 0 ? fds[0].revents : 0;
  return true;
}

std::string Decoder::Unread(MessageReader::Result result, uint32_t version) {
  switch (result) {
    case MessageReader::kMalformed:
      return Ended(false, "its decoder answered with nonsense");
    case MessageReader::kOtherVersion:
      return Ended(false, "its decoder, " + path_ +
                              ", is of another version (protocol " +
                              std::to_string(version) + ", not " +
                              std::to_string(kProtocolVersion) +
                              "); install icnspack again");
    default:
      return Ended(false);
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
  // A worker has ended before its socket says so, or is ended with it.
  if (worker_ && socket_) status = WorkerStatus(socket_.get());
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
