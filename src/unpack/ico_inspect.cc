// Listing and testing .ico files, with the ICO format's reader; PNG images
// are decoded by the PNG decoder program, never here.
#include "ico_inspect.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "decoder_client.h"
#include "handles.h"
#include "ico_format.h"
#include "image_sniff.h"
#include "inspect.h"
#include "listing.h"
#include "messages.h"

namespace {

// The largest PNG image -t decodes.
constexpr size_t kMaxDecodedImageBytes = size_t{64} << 20;

// The sizes Windows asks an app's icon for at 100%, in its title bar,
// taskbar, Start menu and Explorer's views, which a sound icon holds.
constexpr uint32_t kWindowsSizes[] = {16, 24, 32, 48, 256};

// An ICO file, open, and its directory.
struct IcoInput {
  UniqueFd fd;
  IcoFraming framing;
};

// Opens the ICO file path and reads its directory; false after printing
// why it can't be read.
bool OpenIco(const char* path, IcoInput* input) {
  input->fd.reset(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!input->fd || fstat(input->fd.get(), &status) != 0 ||
      !ReadIcoFraming(input->fd.get(), static_cast<uint64_t>(status.st_size),
                      &input->framing)) {
    PrintSystemError(path);
    return false;
  }
  return true;
}

// Decodes entry's image, where it is PNG, in the decoder program, started
// on first use and again after one ends, all by deadline; its problem, or
// "". False with errno set where a read fails.
bool DecodeProblem(int fd, const IcoEntry& entry,
                   std::chrono::steady_clock::time_point deadline,
                   std::unique_ptr<Decoder>* decoder, std::string* problem) {
  unsigned char head[kSniffSize];
  ssize_t got = ReadAt(fd, entry.offset, head,
                       std::min<size_t>(sizeof(head), entry.length));
  if (got < 0) return false;
  if (!IsPng(head, static_cast<size_t>(got))) return true;
  if (entry.length > kMaxDecodedImageBytes) {
    *problem = "its PNG of " + std::to_string(entry.length) +
               " bytes is larger than 64 MiB, too large to check";
    return true;
  }
  DecoderMessage request, answer;
  request.kind = MessageKind::kOpen;
  request.bytes.resize(entry.length);
  got = ReadAt(fd, entry.offset, &request.bytes[0], entry.length);
  if (got < 0) return false;
  request.bytes.resize(static_cast<size_t>(got));
  std::string error;
  if (!*decoder) {
    *decoder = Decoder::Start(DecoderProgram::kPng, &error, deadline);
  }
  if (!*decoder) {
    *problem = "its PNG can't be decoded here: " + error;
    return true;
  }
  if (!(*decoder)->Ask(
          std::move(request), [](const DecoderMessage&) {}, &answer, &error)) {
    *problem = "its PNG does not decode: " + error;
    decoder->reset();  // It ended: the next entry gets a new one.
  } else if (answer.kind == MessageKind::kError) {
    *problem = "its PNG does not decode: " + EscapeName(answer.bytes);
  } else if (answer.kind != MessageKind::kImage ||
             answer.image.width != static_cast<int>(entry.width) ||
             answer.image.height != static_cast<int>(entry.height)) {
    *problem =
        "its PNG does not decode to " + SizeText(entry.width, entry.height);
  }
  return true;
}

// Warns, for -l, where the file lacks a size Windows asks for at 100%.
void AdviseOnSizes(const char* path, const IcoFraming& framing) {
  std::string missing;
  for (uint32_t pixels : kWindowsSizes) {
    if (std::none_of(framing.entries.begin(), framing.entries.end(),
                     [&](const IcoEntry& entry) {
                       return entry.width == pixels && entry.height == pixels;
                     })) {
      missing += (missing.empty() ? "" : ", ") + SizeText(pixels, pixels);
    }
  }
  if (!missing.empty()) {
    PrintWarning(EscapeName(path) + ": no image of " + missing +
                 ", which Windows scales another to, blurring it; "
                 "icnsmake -o NAME.ico makes them all");
  }
}

}  // namespace

bool IsIcoFile(const char* path) {
  UniqueFd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  unsigned char head[kIcoHeadSize];
  struct stat status;
  return fd && fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) &&
         ReadAt(fd.get(), 0, head, sizeof(head)) ==
             static_cast<ssize_t>(sizeof(head)) &&
         IsIco(head, sizeof(head));
}

int ListIcoFile(const char* path) {
  IcoInput input;
  if (!OpenIco(path, &input)) return kFailure;
  const IcoFraming& framing = input.framing;
  if (!framing.fault.empty()) {
    PrintError(EscapeName(path) + ": " + framing.fault);
    return kFailure;
  }
  std::vector<ColumnRow> rows = {{"offset", "entry", "length", "image"}};
  for (const IcoEntry& entry : framing.entries) {
    unsigned char head[kIcoImageHeadSize];
    ssize_t got = ReadAt(input.fd.get(), entry.offset, head,
                         std::min<size_t>(sizeof(head), entry.length));
    if (got < 0) {
      PrintSystemError(path);
      return kFailure;
    }
    rows.push_back({std::to_string(entry.offset),
                    SizeText(entry.width, entry.height) + ", " +
                        std::to_string(entry.bit_count) + " bits",
                    std::to_string(entry.length),
                    DescribeIcoImage(head, static_cast<size_t>(got))});
  }
  std::printf("%s: %llu bytes, %zu entries\n", EscapeName(path).c_str(),
              static_cast<unsigned long long>(framing.file_size),
              framing.entries.size());
  PrintColumns(rows, {true, false, true, false});
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  AdviseOnSizes(path, framing);
  return 0;
}

int TestIcoFile(const char* path) {
  IcoInput input;
  if (!OpenIco(path, &input)) return kFailure;
  const IcoFraming& framing = input.framing;
  std::vector<std::string> problems;
  if (!framing.fault.empty()) {
    problems.push_back(framing.fault);
  } else if (!FindIcoImageProblems(input.fd.get(), framing, &problems)) {
    PrintSystemError(path);
    return kFailure;
  }
  // Each sound PNG image is decoded too, all within one decoder's time; a
  // bitmap's header and length are all there is to it.
  std::unique_ptr<Decoder> decoder;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kDecoderSeconds);
  for (size_t i = 0; framing.fault.empty() && i < framing.entries.size(); ++i) {
    std::string problem;
    if (!problems[i].empty()) continue;
    if (!DecodeProblem(input.fd.get(), framing.entries[i], deadline, &decoder,
                       &problem)) {
      PrintSystemError(path);
      return kFailure;
    }
    if (!problem.empty()) {
      problems[i] = "entry " + std::to_string(i + 1) + ": " + problem;
    }
  }
  size_t found = 0;
  for (const std::string& problem : problems) {
    if (problem.empty()) continue;
    PrintError(EscapeName(path) + ": " + problem);
    ++found;
  }
  return found == 0 ? 0 : kTestFoundProblems;
}
