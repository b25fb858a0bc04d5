// icnsmake's work: the source read, its plan made by the decoder, the
// missing sizes made, and the outputs checked before they are written.
// Whatever a stranger made is decoded by a decoder program
// (decoder_client.h), never here.
#include "make.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "decoder_client.h"
#include "image_sniff.h"
#include "make_art.h"
#include "make_package.h"
#include "make_plan.h"
#include "make_sizes.h"
#include "make_source.h"
#include "make_targets.h"
#include "make_writing.h"
#include "messages.h"
#include "signals.h"
#include "size_threads.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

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
      *program = DecoderProgram::kRaster;
      return true;
    }
  }
  return false;
}

int MakeIcons(const MakeOptions& options) {
  std::vector<Target> targets;
  std::string icon_name;
  if (!ChooseTargets(options, &targets, &icon_name)) return kFailure;
  // Sent nowhere, the icon would be lost without a word.
  for (const Target& target : targets) {
    if (target.to_standard_output && WasClosedAtStart(STDOUT_FILENO)) {
      errno = EBADF;
      PrintSystemError("standard output");
      return kFailure;
    }
  }
  Source source;
  if (!ReadSource(options.source, &source) ||
      !CheckTargets(source, targets, icon_name, !options.outputs.empty(),
                    options.force)) {
    return kFailure;
  }
  Plan plan;
  plan.shown = source.shown;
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
  // A drawing is drawn at each size; other masters are resampled.
  if (plan.program != DecoderProgram::kSvg) PrepareSizeThreads();

  plan.shape = options.shape;
  plan.plate = options.background;
  plan.plate_given = options.background_given;
  plan.contain = options.contain;
  if (options.glyph_share > 0) plan.glyph_share = options.glyph_share;
  plan.icns = WantsIcns(targets);
  plan.flat = FlatSizesFor(targets);
  plan.package = std::any_of(
      targets.begin(), targets.end(),
      [](const Target& t) { return t.kind == TargetKind::kPackage; });
  plan.slots = MadeSlots();
  bool planned = source.kind == Source::kIconset
                     ? PlanFiles(std::move(source.files), &plan)
                 : source.kind == Source::kIcns ? PlanIcns(&source, &plan)
                                                : PlanImage(source, &plan);
  if (!planned || !MakeMissingSlots(&plan)) return kFailure;
  bool theme = std::any_of(targets.begin(), targets.end(), [](const Target& t) {
    return t.kind == TargetKind::kTheme;
  });
  if (theme) FitDrawing(source, &plan);
  if (plan.package && !MakePackageLayer(source, icon_name, &plan)) {
    return kFailure;
  }
  // Everything is decoded: the decoder and what it holds can go.
  plan.decoder.reset();
  if (plan.icns &&
      std::all_of(plan.slots.begin(), plan.slots.end(),
                  [](const Slot& slot) { return slot.data.empty(); })) {
    FailWith(plan, "holds no image to make an icon of");
    return kFailure;
  }
  if (plan.icns && !options.shape && !options.no_shape) WarnOfFullBleed(plan);
  return WriteTargets(plan, source, targets, icon_name) ? 0 : kFailure;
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
    return MakeIcons(options);
  } catch (const std::bad_alloc&) {
    // What was made so far has gone with the stack.
    PrintError(EscapeName(options.source) + ": " + kOutOfMemoryHere);
    return kFailure;
  }
}
