#include "make.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "byte_copy.h"
#include "handles.h"
#include "icns_format.h"
#include "icns_reader.h"
#include "icns_writer.h"
#include "icon_encode.h"
#include "icon_names.h"
#include "icon_table.h"
#include "image_load.h"
#include "image_sniff.h"
#include "messages.h"
#include "output_file.h"
#include "paths.h"
#include "png_export.h"
#include "png_write.h"
#include "resample.h"

namespace {

constexpr int kMinPixels = 16;
// Larger sources are refused before they are decoded: an icon needs no
// more, and each pixel costs 4 bytes and more while it is worked on.
constexpr int kMaxSourcePixels = 4096;
// The most of any one file of an iconset that is read, and of all of them.
constexpr size_t kMaxFileBytes = 64 << 20;
constexpr size_t kMaxIconsetBytes = 256 << 20;
constexpr char kIconsetExtension[] = ".iconset";

// One file of an iconset, read.
struct Entry {
  std::string name;
  std::string bytes;
};

// What the file is to hold, as it is worked out.
struct Plan {
  std::string source;                     // As given, for messages.
  std::vector<const IconTypeRow*> slots;  // What is made, in order.
  std::vector<std::string> data;          // Each slot's, "" until made.
  std::vector<std::string> filled_by;     // Each slot's iconset file.
  std::vector<std::pair<IconType, std::string>> extras;  // Raw elements.
  RgbaImage master;   // What the missing sizes are resampled from, if any.
  std::string svg;    // Or the drawing they are rendered from, by path,
  int svg_width = 0;  // and its width.
};

std::string Place(const Plan& plan) { return EscapeName(plan.source); }

void FailWith(const Plan& plan, const std::string& problem) {
  PrintError(Place(plan) + ": " + problem);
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

// The pixels of an iconset's image named name, or 0 for no such name.
int PixelsOfName(const std::string& name) {
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name != nullptr && name == row.png_name) return row.pixels;
  }
  return 0;
}

// The iconset name that name, not one itself, was most likely meant as: the
// same but for case, or "icon_NxN.png" of a size that has another name;
// "" for none.
std::string MeantName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  if (PixelsOfName(lower) != 0) return lower;
  unsigned width = 0, height = 0;
  char rest[8] = {};
  if (std::sscanf(lower.c_str(), "icon_%ux%u%7s", &width, &height, rest) != 3 ||
      width != height) {
    return "";
  }
  unsigned pixels = std::strcmp(rest, "@2x.png") == 0 ? 2 * width
                    : std::strcmp(rest, ".png") == 0  ? width
                                                      : 0;
  // Of two names of one size, the plain one, which comes first.
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name != nullptr && row.pixels == static_cast<int>(pixels) &&
        std::strchr(row.png_name, '@') == nullptr) {
      return row.png_name;
    }
  }
  for (const IconTypeRow& row : IconTable()) {
    if (row.png_name != nullptr && row.pixels == static_cast<int>(pixels)) {
      return row.png_name;
    }
  }
  return "";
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

// Reads the regular file at dir_fd/name, of at most kMaxFileBytes, into
// *bytes; false with errno set (EFBIG where it is larger).
bool ReadSmallFile(int dir_fd, const char* name, std::string* bytes) {
  UniqueFd fd(
      openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!fd || fstat(fd.get(), &status) != 0) return false;
  if (!S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > kMaxFileBytes) {
    errno = EFBIG;
    return false;
  }
  bytes->assign(static_cast<size_t>(status.st_size), '\0');
  ssize_t got = ReadAt(fd.get(), 0, &(*bytes)[0], bytes->size());
  if (got < 0) return false;
  bytes->resize(static_cast<size_t>(got));
  return true;
}

// Reads the files of the iconset folder path, hidden ones aside, in the
// order of their names; false after printing why.
bool ReadIconsetFolder(const Plan& plan, const std::string& path,
                       std::vector<Entry>* entries) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* dir = fd ? fdopendir(fd.get()) : nullptr;
  if (dir == nullptr) {
    PrintSystemError(path);
    return false;
  }
  int dir_fd = fd.release();
  DirPtr owner(dir);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  if (errno != 0) {
    PrintSystemError(path);
    return false;
  }
  // Whatever order the file system lists them in, the output is the same.
  std::sort(names.begin(), names.end());
  size_t total = 0;
  for (const std::string& name : names) {
    Entry entry{name, ""};
    if (!ReadSmallFile(dir_fd, name.c_str(), &entry.bytes)) {
      if (errno == EISDIR || errno == EINVAL) {
        PrintWarning(Place(plan) + ": " + EscapeName(name) + " is " +
                     (errno == EISDIR ? "a folder" : "not a regular file") +
                     ", skipped");
        continue;
      }
      PrintSystemError(path + "/" + name);
      return false;
    }
    total += entry.bytes.size();
    if (total > kMaxIconsetBytes) {
      FailWith(plan, "its files hold more than 256 MiB");
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// Takes the images of the ICNS file path as icnsunpack -p does, as the
// files of an iconset; false after printing why.
bool ReadIcnsImages(const std::string& path, std::vector<Entry>* entries) {
  IcnsInput input;
  if (!OpenSoundIcnsInput(path.c_str(), &input)) return false;
  for (const std::string& name : PngExportNames()) {
    PngExport image;
    std::vector<std::string> warnings;
    if (!ExportPng(input.fd.get(), input.framing, name, &image, &warnings)) {
      PrintSystemError(path);
      return false;
    }
    for (const std::string& warning : warnings) {
      PrintWarning(EscapeName(path) + ": " + warning);
    }
    Entry entry{name, image.png};
    if (image.copy != nullptr &&
        !ReadElementData(input.fd.get(), *image.copy, image.copy->data_length,
                         &entry.bytes)) {
      PrintSystemError(path);
      return false;
    }
    if (!entry.bytes.empty()) entries->push_back(std::move(entry));
  }
  return true;
}

// Puts the files of an iconset into plan: each image of a standard name
// into its slot, checked and, at 16 and 32 pixels, made ARGB; raw element
// files into their slot or after the rest; the largest image as the master.
// False after printing why.
bool PlanIconset(const std::vector<Entry>& entries, Plan* plan) {
  for (const Entry& entry : entries) {
    const std::string shown = EscapeName(entry.name);
    IconType raw = FindIconType(entry.name.c_str());
    int pixels = PixelsOfName(entry.name);
    if (raw != 0 && pixels == 0) {
      const IconTypeRow* row = FindIconTypeRow(raw);
      if (row != nullptr && row->storage == Storage::kTableOfContents) {
        PrintWarning(Place(*plan) + ": " + shown +
                     " skipped: the table of contents is made anew");
        continue;
      }
      int slot = SlotOf(*plan, raw);
      if (slot < 0) {
        plan->extras.emplace_back(raw, entry.bytes);
        continue;
      }
      if (!plan->filled_by[slot].empty()) {
        FailWith(*plan, EscapeName(plan->filled_by[slot]) + " and " + shown +
                            " both give " + EscapeName(IconTypeBytes(raw)));
        return false;
      }
      plan->data[slot] = entry.bytes;
      plan->filled_by[slot] = entry.name;
      continue;
    }
    if (pixels == 0) {
      std::string meant = MeantName(entry.name);
      if (!meant.empty()) {
        FailWith(*plan, shown + " is not an iconset name: did you mean " +
                            meant + "?");
        return false;
      }
      PrintWarning(Place(*plan) + ": " + shown +
                   " is not an iconset name, skipped");
      continue;
    }
    RgbaImage image;
    std::string error;
    if (!LoadImage("", entry.bytes, kMaxSourcePixels, &image, &error)) {
      FailWith(*plan, shown + " does not decode: " + error);
      return false;
    }
    if (image.width != pixels || image.height != pixels) {
      FailWith(*plan, shown + " is " + PixelSize(image.width, image.height) +
                          ", not " + PixelSize(pixels, pixels));
      return false;
    }
    for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
      const IconTypeRow& row = *plan->slots[slot];
      if (row.png_name == nullptr || entry.name != row.png_name) continue;
      if (!plan->filled_by[slot].empty()) {
        FailWith(*plan, EscapeName(plan->filled_by[slot]) + " and " + shown +
                            " both give " +
                            EscapeName(IconTypeBytes(row.type)));
        return false;
      }
      if (row.storage == Storage::kArgb) {
        plan->data[slot] = EncodeArgb(image.pixels.data(), pixels);
      } else if (IsPng(
                     reinterpret_cast<const unsigned char*>(entry.bytes.data()),
                     entry.bytes.size())) {
        plan->data[slot] = entry.bytes;
      } else {
        const char* format = SniffFormat(
            reinterpret_cast<const unsigned char*>(entry.bytes.data()),
            entry.bytes.size());
        FailWith(*plan, shown + " holds " + (format ? format : "other") +
                            " data, not PNG");
        return false;
      }
      plan->filled_by[slot] = entry.name;
    }
    if (image.width > plan->master.width) plan->master = std::move(image);
  }
  return true;
}

// Puts the one image of the file plan->source into plan as the master, its
// PNG bytes into the slots of its size where they may go as they are.
// False after printing why.
bool PlanImage(Plan* plan) {
  bool svg;
  int width, height;
  std::string error;
  if (!ProbeImage(plan->source, &svg, &width, &height, &error)) {
    FailWith(*plan, error);
    return false;
  }
  if (width != height) {
    FailWith(*plan, "image is " + PixelSize(width, height) + ", not square");
    return false;
  }
  if (svg) {
    plan->svg = plan->source;
    plan->svg_width = width;
    return true;
  }
  if (width < kMinPixels) {
    FailWith(*plan, "image is " + PixelSize(width, height) + ", smaller than " +
                        PixelSize(kMinPixels, kMinPixels));
    return false;
  }
  if (!LoadImage(plan->source, "", kMaxSourcePixels, &plan->master, &error)) {
    FailWith(*plan, error);
    return false;
  }
  // A PNG such as a slot wants goes in as it is.
  std::string bytes;
  if (!ReadSmallFile(AT_FDCWD, plan->source.c_str(), &bytes) ||
      !PngCopiesAsIs(bytes)) {
    return true;
  }
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (plan->slots[slot]->pixels == width &&
        plan->slots[slot]->storage == Storage::kImage) {
      plan->data[slot] = bytes;
      plan->filled_by[slot] = plan->source;
    }
  }
  return true;
}

// Makes each missing slot that the master is large enough for, each size
// resampled once, in parallel; warns of those it is too small for. False
// after printing why.
bool MakeMissingSlots(Plan* plan) {
  bool drawing = !plan->svg.empty();
  int largest = drawing ? INT32_MAX : plan->master.width;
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
    PrintWarning(Place(*plan) + ": " +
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
    if (drawing) {
      if (!RenderSvg(plan->svg, plan->svg_width, job->pixels, &image,
                     &job->error)) {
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
      FailWith(*plan, PixelSize(job.pixels, job.pixels) + ": " + job.error);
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

// Writes the container of plan to output: a table of contents, the slots
// made, the raw elements. False after printing why.
bool WriteIcns(const Plan& plan, OutputFile* output) {
  std::vector<std::pair<IconType, const std::string*>> elements;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.data[slot].empty()) {
      elements.emplace_back(plan.slots[slot]->type, &plan.data[slot]);
    }
  }
  for (const auto& extra : plan.extras) {
    elements.emplace_back(extra.first, &extra.second);
  }
  std::string toc;
  uint64_t total = kIcnsHeaderSize + kElementHeaderSize;
  for (const auto& element : elements) {
    uint64_t length = kElementHeaderSize + element.second->size();
    toc += IconTypeBytes(element.first);
    toc += IconTypeBytes(static_cast<uint32_t>(length));
    total += 8 + length;
  }
  if (total > kMaxIcnsLength) {
    FailWith(plan, "too large for an ICNS file");
    return false;
  }
  FILE* stream = output->stream();
  bool written = WriteUint32(kIcnsMagic, stream) &&
                 WriteUint32(static_cast<uint32_t>(total), stream) &&
                 WriteElement(IconTypeOf("TOC "), toc, stream);
  for (const auto& element : elements) {
    written = written && WriteElement(element.first, *element.second, stream);
  }
  if (!written || std::fflush(stream) != 0) {
    PrintSystemError();
    return false;
  }
  return output->Commit();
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

// What a source is.
enum class SourceKind { kIconset, kIcns, kImage };

// The kind of plan->source; false after printing why it is none icnsmake
// reads, or why output_path, the default output, may not be written.
bool KindOfSource(const Plan& plan, bool output_given,
                  const std::string& output_path, SourceKind* kind) {
  struct stat status;
  if (stat(plan.source.c_str(), &status) != 0) {
    PrintSystemError(plan.source);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    std::string name = plan.source;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    size_t extension = std::strlen(kIconsetExtension);
    if (name.size() <= extension ||
        name.compare(name.size() - extension, extension, kIconsetExtension) !=
            0) {
      FailWith(plan, "a folder, but not an .iconset one");
      return false;
    }
    *kind = SourceKind::kIconset;
    return true;
  }
  // A pipe or a device would keep a loader waiting, or reading for ever.
  if (!S_ISREG(status.st_mode)) {
    FailWith(plan, "not a regular file");
    return false;
  }
  UniqueFd fd(open(plan.source.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  unsigned char magic[4] = {};
  bool icns = fd && ReadAt(fd.get(), 0, magic, sizeof(magic)) == 4 &&
              ReadUint32(magic) == kIcnsMagic;
  *kind = icns ? SourceKind::kIcns : SourceKind::kImage;
  struct stat output;
  if (icns && !output_given && stat(output_path.c_str(), &output) == 0 &&
      output.st_dev == status.st_dev && output.st_ino == status.st_ino) {
    FailWith(plan, "the output would replace its source; name another with -o");
    return false;
  }
  return true;
}

// Fills plan from its source, of kind; false after printing why.
bool PlanSource(SourceKind kind, Plan* plan) {
  std::vector<Entry> entries;
  switch (kind) {
    case SourceKind::kIconset:
      return ReadIconsetFolder(*plan, plan->source, &entries) &&
             PlanIconset(entries, plan);
    case SourceKind::kIcns:
      return ReadIcnsImages(plan->source, &entries) &&
             PlanIconset(entries, plan);
    case SourceKind::kImage:
      return PlanImage(plan);
  }
  return false;
}

}  // namespace

int MakeIcnsFile(const MakeOptions& options) {
  Plan plan;
  plan.source = options.source;
  plan.slots = MadeRows();
  plan.data.resize(plan.slots.size());
  plan.filled_by.resize(plan.slots.size());
  std::string output_path;
  SourceKind kind;
  if (!OutputPath(options, &output_path) ||
      !KindOfSource(plan, options.output != nullptr, output_path, &kind) ||
      !StartImageLibrary(options.program)) {
    return kFailure;
  }
  bool made = PlanSource(kind, &plan) && MakeMissingSlots(&plan);
  if (made &&
      std::all_of(plan.data.begin(), plan.data.end(),
                  [](const std::string& data) { return data.empty(); })) {
    FailWith(plan, "holds no image to make an icon of");
    made = false;
  }
  std::unique_ptr<OutputFile> output;
  if (made) {
    output = output_path == "-" && options.output != nullptr
                 ? OutputFile::CreateForStandardOutput()
                 : OutputFile::Create(output_path.c_str());
  }
  bool written = output && WriteIcns(plan, output.get());
  StopImageLibrary();
  return written ? 0 : kFailure;
}
