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
  std::vector<const IconTypeRow*> slots;  // What is made, in order.
  std::vector<std::string> data;          // Each slot's, "" until made.
  std::vector<std::string> filled_by;     // Each slot's iconset file.
  std::vector<std::pair<IconType, std::string>> extras;  // Raw elements.
  RgbaImage master;      // What the missing sizes are resampled from, if any,
  bool drawing = false;  // or whether the decoder renders them.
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

// Whether slot of plan is still to be made: no iconset file filled it
// (an empty raw element file too) and nothing has been made for it.
bool Missing(const Plan& plan, size_t slot) {
  return plan.filled_by[slot].empty() && plan.data[slot].empty();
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

// The image the decoder answered with; false with why in *error where the
// answer isn't one.
bool ImageOf(const DecoderMessage& answer, RgbaImage* image,
             std::string* error) {
  if (answer.kind != MessageKind::kImage || answer.width < 1 ||
      answer.height < 1 || answer.width > kMaxImagePixels ||
      answer.height > kMaxImagePixels ||
      answer.bytes.size() != 4 * size_t{answer.width} * answer.height) {
    *error = "its decoder answered with nonsense";
    return false;
  }
  image->width = static_cast<int>(answer.width);
  image->height = static_cast<int>(answer.height);
  image->pixels.assign(Bytes(answer.bytes), Bytes(answer.bytes) + answer.bytes.size());
  return true;
}

// Decodes the iconset file named shown, asking request, into *image;
// false after printing why.
bool DecodeFile(Plan* plan, const std::string& shown,
                const DecoderMessage& request, RgbaImage* image) {
  DecoderMessage answer;
  std::string error;
  if (!Ask(plan, request, &answer, &error) || !ImageOf(answer, image, &error)) {
    FailWith(*plan, shown + " does not decode: " + error);
    return false;
  }
  return true;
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
    }
    if (image.width > plan->master.width) plan->master = std::move(image);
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
  if (answer.kind == MessageKind::kDrawing) {
    double width = answer.box[2], height = answer.box[3];
    if (std::fabs(width - height) > 1e-6 * std::max(width, height)) {
      FailWith(*plan, "image is " + PixelSize(std::llround(width), std::llround(height)) +
                          ", not square");
      return false;
    }
    plan->drawing = true;
    return true;
  }
  RgbaImage image;
  if (!ImageOf(answer, &image, &error)) {
    FailWith(*plan, DecoderFailure(*plan) + error);
    return false;
  }
  if (image.width != image.height) {
    FailWith(*plan, "image is " + PixelSize(image.width, image.height) + ", not square");
    return false;
  }
  if (image.width < kMinPixels) {
    FailWith(*plan, "image is " + PixelSize(image.width, image.height) +
                        ", smaller than " + PixelSize(kMinPixels, kMinPixels));
    return false;
  }
  plan->master = std::move(image);
  // A PNG such as a slot wants goes in as it is: it decoded whole.
  if (!PngCopiesAsIs(source.bytes)) return true;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (plan->slots[slot]->pixels == plan->master.width &&
        plan->slots[slot]->storage == Storage::kImage) {
      plan->data[slot] = source.bytes;
      plan->filled_by[slot] = source.path;
    }
  }
  return true;
}

// Makes each missing slot that the master is large enough for, each size
// made once, in parallel; warns of those it is too small for. False after
// printing why.
bool MakeMissingSlots(Plan* plan) {
  int largest = plan->drawing ? INT32_MAX : plan->master.width;
  std::vector<int> sizes;
  std::string left_out;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (!Missing(*plan, slot)) continue;
    int pixels = plan->slots[slot]->pixels;
    if (pixels > largest) {
      left_out += std::string(left_out.empty() ? "" : ", ") +
                  EscapeName(IconTypeBytes(plan->slots[slot]->type)) + " (" +
                  PixelSize(pixels, pixels) + ")";
    } else if (std::find(sizes.begin(), sizes.end(), pixels) == sizes.end()) {
      sizes.push_back(pixels);
    }
  }
  if (!left_out.empty()) {
    PrintWarning(plan->shown + ": " +
                 (largest == 0 ? std::string("no image to make them from")
                               : "image is " + PixelSize(largest, largest) +
                                     " and never scaled up") +
                 ", so left out: " + left_out);
  }
  if (sizes.empty()) return true;
  // The largest first, so that the others fill the time it takes.
  std::sort(sizes.rbegin(), sizes.rend());

  // Each size is one job: its image, then what its slots hold of it.
  struct Job {
    int pixels;
    std::string png;
    std::string argb;
    std::string error;
  };
  std::vector<Job> jobs;
  for (int pixels : sizes) jobs.push_back({pixels, "", "", ""});
  auto wants = [&](int pixels, Storage storage) {
    for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
      if (plan->slots[slot]->pixels == pixels &&
          plan->slots[slot]->storage == storage && Missing(*plan, slot)) {
        return true;
      }
    }
    return false;
  };
  auto work = [&](Job* job) {
    RgbaImage image;
    if (plan->drawing) {
      DecoderMessage request, answer;
      request.kind = MessageKind::kRender;
      request.width = request.height = static_cast<uint32_t>(job->pixels);
      request.box[2] = request.box[3] = job->pixels;
      if (!Ask(plan, request, &answer, &job->error) ||
          !ImageOf(answer, &image, &job->error)) {
        job->error = DecoderFailure(*plan) + job->error;
        return;
      }
    } else if (job->pixels == plan->master.width) {
      image = plan->master;
    } else {
      image = ResampleLanczos3(plan->master, job->pixels, job->pixels);
    }
    if (wants(job->pixels, Storage::kArgb)) {
      job->argb = EncodeArgb(image.pixels.data(), job->pixels);
    }
    if (wants(job->pixels, Storage::kImage)) {
      job->png = EncodePng(image.pixels.data(), job->pixels, job->pixels);
      if (job->png.empty()) job->error = "its PNG could not be made";
    }
  };
  std::atomic<size_t> next(0);
  auto worker = [&] {
    for (size_t i; (i = next++) < jobs.size();) work(&jobs[i]);
  };
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<size_t>(threads, jobs.size()); ++t) {
    pool.emplace_back(worker);
  }
  worker();
  for (std::thread& thread : pool) thread.join();

  for (const Job& job : jobs) {
    if (!job.error.empty()) {
      FailWith(*plan, job.error.rfind("the ", 0) == 0
                          ? job.error
                          : PixelSize(job.pixels, job.pixels) + ": " + job.error);
      return false;
    }
    for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
      const IconTypeRow& row = *plan->slots[slot];
      if (row.pixels == job.pixels && Missing(*plan, slot)) {
        plan->data[slot] = row.storage == Storage::kArgb ? job.argb : job.png;
      }
    }
  }
  return true;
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
  plan.slots = MadeRows();
  plan.data.resize(plan.slots.size());
  plan.filled_by.resize(plan.slots.size());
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
