// icnsmake's work: the source read, its plan made by the decoder, the
// missing sizes made, and the container checked before it is written.
// Whatever a stranger made is decoded by a decoder program
// (decoder_client.h), never here.
#include "make.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "byte_copy.h"
#include "decoder_client.h"
#include "handles.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "image_sniff.h"
#include "inspect.h"
#include "make_plan.h"
#include "make_sizes.h"
#include "make_source.h"
#include "messages.h"
#include "output_file.h"
#include "paths.h"
#include "signals.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

constexpr char kStandardOutput[] = "standard output";

// Checks the container just written to fd as icnsunpack -t does, so that no
// file that it would find fault with goes out; false after printing why.
bool CheckMade(const Plan& plan, int fd) {
  struct stat status;
  IcnsFraming framing;
  std::string problem;
  if (fstat(fd, &status) != 0 ||
      !ReadIcnsFraming(fd, static_cast<uint64_t>(status.st_size), &framing) ||
      !CheckElements(fd, framing,
                     [&](Finding finding, const std::string& text) {
                       if (finding == Finding::kProblem && problem.empty())
                         problem = text;
                     })) {
    PrintSystemError();
    return false;
  }
  if (!framing.fault.empty() && problem.empty()) problem = framing.fault;
  if (!problem.empty()) {
    FailWith(plan, "its file would not be sound: " + problem);
    return false;
  }
  return true;
}

// Writes the container of plan, a table of contents, the slots made and
// the raw elements, to output_path ("-": standard output), checked first.
// False after printing why.
bool WriteIcns(const Plan& plan, const std::string& output_path,
               bool to_standard_output) {
  std::vector<IcnsPart> parts;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.data[slot].empty()) {
      parts.push_back({plan.slots[slot]->type, &plan.data[slot]});
    }
  }
  for (const auto& extra : plan.extras) {
    parts.push_back({extra.first, &extra.second});
  }
  std::string toc = TableOfContents(parts);
  parts.insert(parts.begin(), {IconTypeOf("TOC "), &toc});
  std::string name = to_standard_output ? kStandardOutput : output_path;
  std::unique_ptr<OutputFile> output =
      to_standard_output ? OutputFile::CreateForStandardOutput(name)
                         : OutputFile::Create(output_path.c_str(), name);
  if (!output) return false;
  FILE* stream = output->stream();
  if (!WriteIcnsContainer(parts, stream) || std::fflush(stream) != 0) {
    if (errno == EFBIG) {
      FailWith(plan, "too large for an ICNS file");
    } else {
      PrintSystemError(name);
    }
    return false;
  }
  return CheckMade(plan, fileno(stream)) && output->Commit();
}

// The path of the output: options.output, or the source's base name less
// its last extension, with ".icns", in the working directory. False after
// printing why.
bool OutputPath(const MakeOptions& options, std::string* path) {
  if (options.output != nullptr) {
    *path = options.output;
    return true;
  }
  char base[kBasenameBufferSize];
  if (Basename(options.source, base) == nullptr) {
    PrintError(EscapeName(options.source) + ": name too long");
    return false;
  }
  std::string name = base;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  *path = name + ".icns";
  return true;
}

// Whether writing the output would replace the source itself, whatever the
// names: the same file, links followed.
bool WouldReplaceSource(const Source& source, const std::string& output_path,
                        bool to_standard_output) {
  struct stat status;
  int result = to_standard_output ? fstat(STDOUT_FILENO, &status)
                                  : stat(output_path.c_str(), &status);
  return result == 0 && status.st_dev == source.device &&
         status.st_ino == source.inode;
}

// Whether output_path holds something other than an ICNS file, which a
// slip of the arguments (the master named as the output) would lose: a
// file whose first bytes aren't "icns". What can't be read is left for
// the writing to report.
bool HoldsOtherThanIcns(const std::string& output_path) {
  UniqueFd fd(
      open(output_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size == 0) {
    return false;
  }
  unsigned char magic[4] = {};
  return ReadAt(fd.get(), 0, magic, sizeof(magic)) != 4 ||
         ReadUint32(magic) != kIcnsMagic;
}

// The decoder program for the image or drawing in bytes; false where it is
// nothing icnsmake reads.
bool ProgramFor(const std::string& bytes, DecoderProgram* program) {
  const unsigned char* data = Bytes(bytes);
  if (IsPng(data, bytes.size()) || IsJpeg2000(data, bytes.size())) {
    *program = DecoderProgram::kPng;
    return true;
  }
  if (IsGzip(data, bytes.size()) || LooksLikeSvg(data, bytes.size())) {
    *program = DecoderProgram::kSvg;
    return true;
  }
  const char* format = SniffFormat(data, bytes.size());
  static const char* const kOthers[] = {"JPEG", "GIF", "TIFF", "WebP"};
  for (const char* other : kOthers) {
    if (format != nullptr && std::strcmp(format, other) == 0) {
      *program = DecoderProgram::kVips;
      return true;
    }
  }
  return false;
}

int MakeIcnsFile(const MakeOptions& options) {
  std::string output_path;
  if (!OutputPath(options, &output_path)) return kFailure;
  bool to_standard_output = options.output != nullptr && output_path == "-";
  // Sent nowhere, the icon would be lost without a word.
  if (to_standard_output && WasClosedAtStart(STDOUT_FILENO)) {
    errno = EBADF;
    PrintSystemError(kStandardOutput);
    return kFailure;
  }
  Source source;
  if (!ReadSource(options.source, &source)) return kFailure;
  Plan plan;
  plan.shown = source.shown;
  if (WouldReplaceSource(source, output_path, to_standard_output)) {
    FailWith(plan, options.output == nullptr
                       ? "the output would replace its source; name another "
                         "with -o"
                       : "the output would replace its source");
    return kFailure;
  }
  if (!to_standard_output && !options.force &&
      HoldsOtherThanIcns(output_path)) {
    PrintError(EscapeName(output_path) +
               ": not an ICNS file, so not replaced; -f replaces it");
    return kFailure;
  }
  if (source.kind == Source::kImage &&
      !ProgramFor(source.bytes, &plan.program)) {
    FailWith(plan, "not an image that icnsmake reads");
    return kFailure;
  }
  std::string error;
  plan.decoder = Decoder::Start(plan.program, &error);
  if (!plan.decoder) {
    FailWith(plan, error);
    return kFailure;
  }

  plan.shape = options.shape;
  plan.plate = options.background;
  plan.plate_given = options.background_given;
  plan.contain = options.contain;
  if (options.glyph_share > 0) plan.glyph_share = options.glyph_share;
  plan.slots = MadeRows();
  plan.data.resize(plan.slots.size());
  plan.filled_by.resize(plan.slots.size());
  plan.own.resize(plan.slots.size());
  plan.full_bleed.resize(plan.slots.size());
  bool planned = source.kind == Source::kIconset
                     ? PlanFiles(std::move(source.files), &plan)
                 : source.kind == Source::kIcns ? PlanIcns(&source, &plan)
                                                : PlanImage(source, &plan);
  if (!planned || !MakeMissingSlots(&plan)) return kFailure;
  // Everything is decoded: the decoder and what it holds can go.
  plan.decoder.reset();
  if (std::all_of(plan.data.begin(), plan.data.end(),
                  [](const std::string& data) { return data.empty(); })) {
    FailWith(plan, "holds no image to make an icon of");
    return kFailure;
  }
  if (!options.shape && !options.no_shape) WarnOfFullBleed(plan);
  return WriteIcns(plan, output_path, to_standard_output) ? 0 : kFailure;
}

}  // namespace

int RunMake(const MakeOptions& options) {
  switch (options.mode) {
    case MakeOptions::kHelp:
      return PrintToStandardOutput(MakeHelp());
    case MakeOptions::kVersion:
      return PrintToStandardOutput("icnsmake " ICNSPACK_VERSION "\n");
    case MakeOptions::kMake:
      break;
  }
  try {
    return MakeIcnsFile(options);
  } catch (const std::bad_alloc&) {
    // What was made so far has gone with the stack.
    PrintError(EscapeName(options.source) + ": " + kOutOfMemoryHere);
    return kFailure;
  }
}
