// icnsmake's work: which sizes come from where, the missing ones made from
// the largest image or from the drawing, and the container checked before
// it is written. Whatever a stranger made is decoded by a decoder program
// (decoder_client.h), never here.
#include "make.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder_client.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "icon_encode.h"
#include "icon_names.h"
#include "icon_table.h"
#include "image_sniff.h"
#include "inspect.h"
#include "make_source.h"
#include "messages.h"
#include "output_file.h"
#include "paths.h"
#include "png_export.h"
#include "png_write.h"
#include "resample.h"
#include "shape.h"
#include "signals.h"

#ifndef ICNSPACK_VERSION
#define ICNSPACK_VERSION "unknown"
#endif

namespace {

constexpr int kMinPixels = 16;
constexpr char kStandardOutput[] = "standard output";

const unsigned char* Bytes(const std::string& data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// What the file is to hold, as it is worked out, and the decoder that reads
// the source for it.
struct Plan {
  std::string shown;                      // The source, for messages.
  bool shape = false;                     // Drawn into Apple's grid,
  Colour plate;                           // on this plate.
  std::vector<const IconTypeRow*> slots;  // What is made, in order.
  std::vector<std::string> data;          // Each slot's, "" until made.
  std::vector<std::string> filled_by;     // Each slot's iconset file,
  std::vector<RgbaImage> own;             // and that file's image.
  std::vector<char> full_bleed;  // Whether each slot's corners are opaque.
  std::vector<std::pair<IconType, std::string>> extras;  // Raw elements.
  RgbaImage master;      // What the missing sizes are resampled from, if any,
  bool drawing = false;  // or whether the decoder renders them,
  double width = 0;      // the size of either.
  double height = 0;
  DecoderProgram program = DecoderProgram::kPng;
  std::unique_ptr<Decoder> decoder;
  std::mutex warned_mutex;
  std::set<std::string> warned;  // What the decoder warned of, said once.
};

void FailWith(const Plan& plan, const std::string& problem) {
  PrintError(plan.shown + ": " + problem);
}

// What failed, where the decoder fails on the source itself.
const char* DecoderFailure(const Plan& plan) {
  return plan.program == DecoderProgram::kSvg
             ? "the drawing could not be rendered: "
             : "the image could not be decoded: ";
}

// Whether all four corner pixels of image are opaque: art that fills its
// canvas, as macOS draws no app icon since version 11.
bool HasOpaqueCorners(const RgbaImage& image) {
  size_t last_row = 4 * static_cast<size_t>(image.height - 1) * image.width;
  size_t last_column = 4 * static_cast<size_t>(image.width - 1);
  for (size_t at : {size_t{0}, last_column, last_row, last_row + last_column}) {
    if (image.pixels[at + 3] != 255) return false;
  }
  return true;
}

// Where the master goes in a canvas of pixels: in the body with --shape;
// otherwise on a transparent square of its longer side, where whole pixels
// of its own size keep its edges sharp.
Placement PlaceMaster(const Plan& plan, int pixels) {
  if (plan.shape) return Fit(plan.width, plan.height, BodyOf(pixels));
  double side = std::max(plan.width, plan.height);
  double scale = pixels / side;
  double x = std::floor((side - plan.width) / 2);
  double y = std::floor((side - plan.height) / 2);
  return {x * scale, y * scale, plan.width * scale, plan.height * scale};
}

// The rows icnsmake makes, the table of contents aside, in their order.
std::vector<const IconTypeRow*> MadeRows() {
  std::vector<const IconTypeRow*> rows;
  for (const IconTypeRow& row : IconTable()) {
    if (row.made_order > 0 && row.storage != Storage::kTableOfContents) {
      rows.push_back(&row);
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const IconTypeRow* a, const IconTypeRow* b) {
              return a->made_order < b->made_order;
            });
  return rows;
}

// The slot of type in plan, or -1.
int SlotOf(const Plan& plan, IconType type) {
  for (size_t i = 0; i < plan.slots.size(); ++i) {
    if (plan.slots[i]->type == type) return static_cast<int>(i);
  }
  return -1;
}

// Asks plan's decoder, saying each of its warnings once and giving on_file
// its files; the final answer, or false with why in *error.
bool Ask(Plan* plan, const DecoderMessage& request, DecoderMessage* answer,
         std::string* error,
         const std::function<void(const DecoderMessage&)>& on_file = nullptr) {
  auto on_answer = [&](const DecoderMessage& message) {
    if (message.kind == MessageKind::kFile) {
      if (on_file) on_file(message);
      return;
    }
    std::lock_guard<std::mutex> lock(plan->warned_mutex);
    if (plan->warned.insert(message.bytes).second) {
      PrintWarning(plan->shown + ": " + EscapeName(message.bytes));
    }
  };
  if (!plan->decoder->Ask(request, on_answer, answer, error)) return false;
  if (answer->kind == MessageKind::kError) {
    std::string why = answer->bytes;
    while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) {
      why.pop_back();
    }
    *error = EscapeName(why);
    return false;
  }
  return true;
}

// Takes the image the decoder answered with; false with why in *error
// where the answer isn't one. Its size was checked as it came.
bool ImageOf(DecoderMessage* answer, RgbaImage* image, std::string* error) {
  if (answer->kind != MessageKind::kImage) {
    *error = "its decoder answered with nonsense";
    return false;
  }
  *image = std::move(answer->image);
  return true;
}

// Decodes the iconset file named shown, asking request, into *image;
// false after printing why.
bool DecodeFile(Plan* plan, const std::string& shown,
                const DecoderMessage& request, RgbaImage* image) {
  DecoderMessage answer;
  std::string error;
  if (!Ask(plan, request, &answer, &error) || !ImageOf(&answer, image, &error)) {
    FailWith(*plan, shown + " does not decode: " + error);
    return false;
  }
  return true;
}

// Keeps what plan needs of the image that fills slot: whether it is full
// bleed, and, to be drawn into the grid, the image itself.
void Keep(RgbaImage image, size_t slot, Plan* plan) {
  plan->full_bleed[slot] = HasOpaqueCorners(image);
  if (plan->shape) plan->own[slot] = std::move(image);
}

// Puts the files of an iconset into plan: each image of a standard name
// into its slot, decoded whole, checked and, at 16 and 32 pixels, made
// ARGB; raw element files into their slot, where they must decode as its
// image, or after the rest; the largest image as the master. False after
// printing why.
bool PlanFiles(const std::vector<SourceFile>& files, Plan* plan) {
  for (const SourceFile& file : files) {
    const std::string shown = EscapeName(file.name);
    int pixels = PixelsOfIconsetName(file.name);
    DecoderMessage request;
    RgbaImage image;
    if (pixels == 0) {
      IconType raw = FindIconType(file.name.c_str());
      int slot = SlotOf(*plan, raw);
      if (slot < 0) {
        plan->extras.emplace_back(raw, file.bytes);
        continue;
      }
      if (!plan->filled_by[slot].empty()) {
        FailWith(*plan, EscapeName(plan->filled_by[slot]) + " and " + shown +
                            " both give " + EscapeName(IconTypeBytes(raw)));
        return false;
      }
      pixels = plan->slots[slot]->pixels;
      request.kind = MessageKind::kDecode;
      request.type = raw;
      request.bytes = file.bytes;
      // An empty file keeps its size out.
      if (!file.bytes.empty() && !DecodeFile(plan, shown, request, &image)) {
        return false;
      }
      if (!file.bytes.empty() &&
          (image.width != pixels || image.height != pixels)) {
        FailWith(*plan, shown + " is " + PixelSize(image.width, image.height) +
                            ", not " + PixelSize(pixels, pixels));
        return false;
      }
      plan->data[slot] = file.bytes;
      plan->filled_by[slot] = file.name;
      if (!file.bytes.empty()) Keep(std::move(image), slot, plan);
      continue;
    }
    if (!IsPng(Bytes(file.bytes), file.bytes.size())) {
      const char* format = SniffFormat(Bytes(file.bytes), file.bytes.size());
      FailWith(*plan, shown + " holds " + (format ? format : "other") +
                          " data, not PNG");
      return false;
    }
    request.kind = MessageKind::kOpen;
    request.bytes = file.bytes;
    if (!DecodeFile(plan, shown, request, &image)) return false;
    if (image.width != pixels || image.height != pixels) {
      FailWith(*plan, shown + " is " + PixelSize(image.width, image.height) +
                          ", not " + PixelSize(pixels, pixels));
      return false;
    }
    for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
      const IconTypeRow& row = *plan->slots[slot];
      if (row.png_name == nullptr || file.name != row.png_name) continue;
      if (!plan->filled_by[slot].empty()) {
        FailWith(*plan, EscapeName(plan->filled_by[slot]) + " and " + shown +
                            " both give " +
                            EscapeName(IconTypeBytes(row.type)));
        return false;
      }
      plan->data[slot] = row.storage == Storage::kArgb
                             ? EncodeArgb(image.pixels.data(), pixels)
                             : file.bytes;
      plan->filled_by[slot] = file.name;
      Keep(image, slot, plan);
    }
    if (image.width > plan->master.width) {
      plan->width = plan->height = image.width;
      plan->master = std::move(image);
    }
  }
  return true;
}

// Takes the images of an ICNS file as icnsunpack -p takes them, decoded by
// the decoder, as the files of an iconset; false after printing why.
bool PlanIcns(const Source& source, Plan* plan) {
  std::vector<std::string> names = PngExportNames();
  std::vector<SourceFile> files;
  DecoderMessage request, answer;
  request.kind = MessageKind::kExportIcns;
  request.bytes = source.bytes;
  std::string error;
  auto on_file = [&](const DecoderMessage& file) {
    if (file.type < names.size()) files.push_back({names[file.type], file.bytes});
  };
  if (!Ask(plan, request, &answer, &error, on_file)) {
    FailWith(*plan, DecoderFailure(*plan) + error);
    return false;
  }
  return PlanFiles(files, plan);
}

// Puts the one image or drawing of source into plan as the master, its PNG
// bytes into the slots of its size where they may go as they are. False
// after printing why.
bool PlanImage(const Source& source, Plan* plan) {
  DecoderMessage request, answer;
  request.kind = MessageKind::kOpen;
  request.bytes = source.bytes;
  std::string error;
  if (!Ask(plan, request, &answer, &error)) {
    FailWith(*plan, DecoderFailure(*plan) + error);
    return false;
  }
  RgbaImage image;
  if (answer.kind == MessageKind::kDrawing) {
    plan->drawing = true;
    plan->width = answer.box[2];
    plan->height = answer.box[3];
  } else if (!ImageOf(&answer, &image, &error)) {
    FailWith(*plan, DecoderFailure(*plan) + error);
    return false;
  } else {
    plan->width = image.width;
    plan->height = image.height;
  }
  long long width = std::llround(plan->width);
  long long height = std::llround(plan->height);
  long long side = std::max(width, height);
  if (!plan->drawing && side < kMinPixels) {
    FailWith(*plan, "image is " + PixelSize(width, height) + ", smaller than " +
                        PixelSize(kMinPixels, kMinPixels));
    return false;
  }
  bool square = plan->drawing
                    ? std::fabs(plan->width - plan->height) <=
                          1e-6 * std::max(plan->width, plan->height)
                    : width == height;
  if (!square && !plan->shape) {
    PrintWarning(plan->shown + ": " + PixelSize(width, height) +
                 ", not square: centred on a " + PixelSize(side, side) +
                 " transparent square");
  }
  if (plan->drawing) return true;
  plan->master = std::move(image);
  // A PNG such as a slot wants goes in as it is: it decoded whole.
  if (!square || plan->shape || !PngCopiesAsIs(source.bytes)) return true;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (plan->slots[slot]->pixels == plan->master.width &&
        plan->slots[slot]->storage == Storage::kImage) {
      plan->data[slot] = source.bytes;
      plan->filled_by[slot] = source.path;
      plan->full_bleed[slot] = HasOpaqueCorners(plan->master);
    }
  }
  return true;
}

// Makes each slot still to be made: from its own iconset image where it
// has one and is drawn into the grid, else from the master or the drawing
// where it is large enough, each image made once, in parallel; warns of
// the sizes the master is too small for. False after printing why.
bool MakeMissingSlots(Plan* plan) {
  // Nothing is scaled up: with the grid, the art fills the body alone.
  double side = std::max(plan->width, plan->height);
  int largest = plan->drawing ? INT32_MAX
                : plan->shape ? static_cast<int>(side / BodyOf(1).width)
                              : static_cast<int>(side);
  // Each job is one image: its own (the slot's), or the master's, at a size.
  struct Job {
    int pixels;
    int own;  // The slot whose image it is made from, or -1.
    std::string png;
    std::string argb;
    std::string error;
    bool full_bleed = false;
  };
  std::vector<Job> jobs;
  std::vector<int> job_of(plan->slots.size(), -1);
  std::string left_out;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    int pixels = plan->slots[slot]->pixels;
    int own = plan->own[slot].width > 0 ? static_cast<int>(slot) : -1;
    if (!plan->data[slot].empty() && own < 0) continue;
    if (own < 0 && !plan->filled_by[slot].empty()) continue;  // Kept out.
    if (own < 0 && pixels > largest) {
      left_out += std::string(left_out.empty() ? "" : ", ") +
                  EscapeName(IconTypeBytes(plan->slots[slot]->type)) + " (" +
                  PixelSize(pixels, pixels) + ")";
      continue;
    }
    for (size_t j = 0; j < jobs.size() && job_of[slot] < 0; ++j) {
      if (jobs[j].pixels == pixels && jobs[j].own < 0 && own < 0) {
        job_of[slot] = static_cast<int>(j);
      }
    }
    if (job_of[slot] < 0) {
      job_of[slot] = static_cast<int>(jobs.size());
      jobs.push_back({pixels, own, "", "", "", false});
    }
  }
  if (!left_out.empty()) {
    PrintWarning(plan->shown + ": " +
                 (largest == 0 ? std::string("no image to make them from")
                               : "image is " +
                                     PixelSize(std::llround(plan->width),
                                               std::llround(plan->height)) +
                                     " and never scaled up") +
                 ", so left out: " + left_out);
  }
  if (jobs.empty()) return true;
  // The largest first, so that the others fill the time it takes.
  std::vector<size_t> order(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return jobs[a].pixels > jobs[b].pixels;
  });
  auto wants = [&](size_t job, Storage storage) {
    for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
      if (job_of[slot] == static_cast<int>(job) &&
          plan->slots[slot]->storage == storage) {
        return true;
      }
    }
    return false;
  };
  auto work = [&](size_t index) {
    Job* job = &jobs[index];
    int pixels = job->pixels;
    RgbaImage made;
    // The master as it is, where it is this size, or what is made here.
    const RgbaImage* image = &made;
    if (job->own >= 0) {
      made = ResampleInto(plan->own[job->own], pixels, pixels, BodyOf(pixels));
    } else if (plan->drawing) {
      DecoderMessage request, answer;
      request.kind = MessageKind::kRender;
      request.width = request.height = static_cast<uint32_t>(pixels);
      Placement box = plan->shape ? BodyOf(pixels)
                                  : Placement{0, 0, static_cast<double>(pixels),
                                              static_cast<double>(pixels)};
      request.box[0] = box.x;
      request.box[1] = box.y;
      request.box[2] = box.width;
      request.box[3] = box.height;
      if (!Ask(plan, request, &answer, &job->error) ||
          !ImageOf(&answer, &made, &job->error)) {
        job->error = DecoderFailure(*plan) + job->error;
        return;
      }
    } else if (pixels == plan->master.width &&
               pixels == plan->master.height && !plan->shape) {
      image = &plan->master;
    } else {
      made = ResampleInto(plan->master, pixels, pixels,
                          PlaceMaster(*plan, pixels));
    }
    if (plan->shape) ShapeIcon(plan->plate, &made);
    job->full_bleed = HasOpaqueCorners(*image);
    if (wants(index, Storage::kArgb)) {
      job->argb = EncodeArgb(image->pixels.data(), pixels);
    }
    if (wants(index, Storage::kImage)) {
      job->png = EncodePng(image->pixels.data(), pixels, pixels);
      if (job->png.empty()) job->error = "its PNG could not be made";
    }
  };
  std::atomic<size_t> next(0);
  auto worker = [&] {
    for (size_t i; (i = next++) < order.size();) work(order[i]);
  };
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<size_t>(threads, jobs.size()); ++t) {
    pool.emplace_back(worker);
  }
  worker();
  for (std::thread& thread : pool) thread.join();

  for (size_t index : order) {
    const Job& job = jobs[index];
    if (!job.error.empty()) {
      FailWith(*plan, job.error.rfind("the ", 0) == 0
                          ? job.error
                          : PixelSize(job.pixels, job.pixels) + ": " + job.error);
      return false;
    }
  }
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (job_of[slot] < 0) continue;
    const Job& job = jobs[job_of[slot]];
    plan->data[slot] =
        plan->slots[slot]->storage == Storage::kArgb ? job.argb : job.png;
    plan->full_bleed[slot] = job.full_bleed;
  }
  return true;
}

// Warns, once, where the largest image made has opaque corners: full-bleed
// art, which macOS since version 11 shows larger than other apps' icons,
// and macOS 26 on a grey plate.
void WarnOfFullBleed(const Plan& plan) {
  int largest = -1;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.data[slot].empty() &&
        (largest < 0 || plan.slots[slot]->pixels > plan.slots[largest]->pixels)) {
      largest = static_cast<int>(slot);
    }
  }
  if (largest >= 0 && plan.full_bleed[largest]) {
    PrintWarning(plan.shown + ": " + kFullBleedAdvice +
                 "; --shape fits it to Apple's grid, and --no-shape says "
                 "full-bleed art is meant");
  }
}

// Checks the container just written to fd as icnsunpack -t does, so that no
// file that it would find fault with goes out; false after printing why.
bool CheckMade(const Plan& plan, int fd) {
  struct stat status;
  IcnsFraming framing;
  std::string problem;
  if (fstat(fd, &status) != 0 ||
      !ReadIcnsFraming(fd, static_cast<uint64_t>(status.st_size), &framing) ||
      !CheckElements(fd, framing, [&](Finding finding, const std::string& text) {
        if (finding == Finding::kProblem && problem.empty()) problem = text;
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

// The decoder program for the image or drawing in bytes; false where it is
// nothing icnsmake reads.
bool ProgramFor(const std::string& bytes, DecoderProgram* program) {
  const unsigned char* data = Bytes(bytes);
  if (IsPng(data, bytes.size())) {
    *program = DecoderProgram::kPng;
    return true;
  }
  if (IsGzip(data, bytes.size()) || LooksLikeSvg(data, bytes.size())) {
    *program = DecoderProgram::kSvg;
    return true;
  }
  const char* format = SniffFormat(data, bytes.size());
  static const char* const kOthers[] = {"JPEG", "GIF", "TIFF", "WebP",
                                        "JPEG 2000"};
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
  if (source.kind == Source::kImage && !ProgramFor(source.bytes, &plan.program)) {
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
  plan.slots = MadeRows();
  plan.data.resize(plan.slots.size());
  plan.filled_by.resize(plan.slots.size());
  plan.own.resize(plan.slots.size());
  plan.full_bleed.resize(plan.slots.size());
  bool planned = source.kind == Source::kIconset ? PlanFiles(source.files, &plan)
                 : source.kind == Source::kIcns  ? PlanIcns(source, &plan)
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
  return MakeIcnsFile(options);
}
