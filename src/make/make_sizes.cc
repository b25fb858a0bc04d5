// Making the sizes a plan lacks: one job an image, shared by the threads.
#include "make_sizes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "icon_encode.h"
#include "icon_names.h"
#include "make_art.h"
#include "messages.h"
#include "png_write.h"
#include "resample.h"
#include "size_threads.h"

namespace {

// Warns that a master too small gives the sizes up to the largest of
// those it does, and what they are for.
void WarnOfSmallMaster(const Plan& plan, int given, const char* sizes,
                       const char* shown_at) {
  PrintWarning(plan.shown + ": a " +
               SizeText(plan.shown_width, plan.shown_height) + " image gives " +
               (given <= 16 ? std::string("the 16-pixel size")
                            : "the sizes of 16 to " + std::to_string(given) +
                                  " pixels") +
               " only" + sizes + ", and " + shown_at +
               ": give a 1024x1024 image or an SVG");
}

// One image to make: a slot's own image, or the master's, at a size, in
// the grid's placement or flat.
struct Job {
  Job(int pixels, int own, bool flat) : pixels(pixels), own(own), flat(flat) {}
  int pixels;
  int own;  // The slot whose image it is made from, or -1.
  bool flat;
  bool argb_wanted = false;  // What it is to be encoded as,
  bool png_wanted = false;
  bool keep = false;  // and whether a flat size takes the image itself.
  std::string png;
  std::string argb;
  std::string error;  // The whole message, where making it failed.
  bool full_bleed = false;
  RgbaImage drawn;  // As the decoder rendered it, where it is drawn.
  RgbaImage art;    // Of the largest drawing rendered, before the grid.
  RgbaImage image;  // As made, where a flat size takes it.
};

// The jobs of a plan's missing sizes, the largest first, and the job each
// slot and flat size takes what it holds from (-1 for none).
struct Jobs {
  std::vector<Job> list;
  std::vector<int> of_slot;
  std::vector<int> of_flat;
};

// The job of pixels from own (-1: the master), flat or not, in jobs: one
// that is there where it would make the same image, else a new one.
int JobFor(const Plan& plan, int pixels, int own, bool flat, Jobs* jobs) {
  for (size_t j = 0; j < jobs->list.size(); ++j) {
    const Job& job = jobs->list[j];
    // The master's image placed alike in the grid's place and flat.
    bool alike = job.flat == flat ||
                 (!plan.shape && SamePlacement(FlatPlacement(plan, pixels),
                                               PlaceMaster(plan, pixels)));
    if (job.pixels == pixels && job.own == own && alike &&
        (own < 0 || job.flat == flat)) {
      return static_cast<int>(j);
    }
  }
  jobs->list.emplace_back(pixels, own, flat);
  return static_cast<int>(jobs->list.size() - 1);
}

// Adds a job for each slot still to be made: from its own image where it
// is drawn into the grid, else from the master where it is no larger than
// largest. The slots left out, as a list for a message.
std::string AddSlotJobs(const Plan& plan, int largest, Jobs* jobs) {
  std::string left_out;
  jobs->of_slot.assign(plan.slots.size(), -1);
  for (size_t s = 0; plan.icns && s < plan.slots.size(); ++s) {
    const Slot& slot = plan.slots[s];
    int pixels = slot.row->pixels;
    int own = plan.shape && slot.own.width > 0 ? static_cast<int>(s) : -1;
    if (own < 0 && (!slot.data.empty() || !slot.filled_by.empty())) continue;
    if (own < 0 && pixels > largest) {
      left_out += std::string(left_out.empty() ? "" : ", ") +
                  EscapeName(IconTypeBytes(slot.row->type)) + " (" +
                  SizeText(pixels, pixels) + ")";
      continue;
    }
    int job = JobFor(plan, pixels, own, false, jobs);
    jobs->of_slot[s] = job;
    bool argb = slot.row->storage == Storage::kArgb;
    jobs->list[job].argb_wanted = jobs->list[job].argb_wanted || argb;
    jobs->list[job].png_wanted =
        jobs->list[job].png_wanted || slot.row->storage == Storage::kImage;
  }
  return left_out;
}

// The slot whose own image stands as a flat size of pixels as it is, or
// -1: one drawn for that size at 1x (icon_32x32.png) before one drawn for
// half of it at 2x (icon_16x16@2x.png), where the art fills it as it is.
int OwnFlatImage(const Plan& plan, int pixels) {
  const Placement whole = {0, 0, static_cast<double>(pixels),
                           static_cast<double>(pixels)};
  if (!SamePlacement(FlatPlacement(plan, pixels), whole)) return -1;
  int own = -1;
  for (size_t s = 0; s < plan.slots.size(); ++s) {
    const char* name = plan.slots[s].row->png_name;
    bool at_1x = name != nullptr && std::strchr(name, '@') == nullptr;
    if (plan.slots[s].own.width == pixels && (own < 0 || at_1x)) {
      own = static_cast<int>(s);
    }
  }
  return own;
}

// Adds a job for each flat size no larger than largest, shared with the
// .icns's image of its size where that is placed alike; the largest flat
// size given.
int AddFlatJobs(const Plan& plan, int largest, Jobs* jobs) {
  int given = 0;
  jobs->of_flat.assign(plan.flat.size(), -1);
  for (size_t f = 0; f < plan.flat.size(); ++f) {
    int pixels = plan.flat[f].pixels;
    if (pixels > largest) continue;
    given = pixels;
    int job = JobFor(plan, pixels, OwnFlatImage(plan, pixels), true, jobs);
    jobs->of_flat[f] = job;
    jobs->list[job].keep = true;
    jobs->list[job].png_wanted =
        jobs->list[job].png_wanted || plan.flat[f].png_wanted;
  }
  return given;
}

// Warns of the slots left out, and of the flat sizes, where the master is
// too small for them.
void WarnOfLeftOut(const Plan& plan, const std::string& left_out, int largest,
                   int flat_given) {
  if (!left_out.empty() && largest == 0) {
    PrintWarning(plan.shown +
                 ": no image to make them from, so left out: " + left_out);
  } else if (!left_out.empty()) {
    // What a master too small gives, in the words of what it is for.
    int given = 0;
    for (const Slot& slot : plan.slots) {
      if (slot.row->pixels <= largest) {
        given = std::max(given, slot.row->pixels);
      }
    }
    WarnOfSmallMaster(plan, given, "",
                      "the Dock and Finder show 128 to 1024 pixels");
  }
  if (!plan.flat.empty() && flat_given < plan.flat.back().pixels) {
    WarnOfSmallMaster(plan, flat_given, " for Windows and Linux",
                      "they show app icons up to 256 pixels and more");
  }
}

// Where job's image goes in its canvas.
Placement PlacementOf(const Plan& plan, const Job& job) {
  return job.flat ? FlatPlacement(plan, job.pixels)
                  : PlaceMaster(plan, job.pixels);
}

// Makes job's image, from a slot's own image, the drawing the decoder
// rendered for it or the master, drawn into the grid where it goes there,
// and encodes it as its slots and flat sizes want it; the largest job
// keeps its art as drawn, to tell whether it shows anything.
void Work(const Plan& plan, bool largest, Job* job) {
  int pixels = job->pixels;
  RgbaImage made;
  // The master as it is, where it is this size, or what is made here.
  const RgbaImage* image = &made;
  Placement placement = PlacementOf(plan, *job);
  if (job->own >= 0 && job->flat) {
    image = &plan.slots[job->own].own;
  } else if (job->own >= 0) {
    made =
        ResampleInto(plan.slots[job->own].own, pixels, pixels, BodyOf(pixels));
  } else if (plan.drawing) {
    if (!job->error.empty()) return;
    made = std::move(job->drawn);
  } else if (pixels == plan.master.width && pixels == plan.master.height &&
             SamePlacement(placement, {0, 0, plan.width, plan.height}) &&
             (job->flat || !plan.shape)) {
    image = &plan.master;
  } else {
    made = ResampleInto(plan.master, pixels, pixels, placement);
  }
  if (plan.drawing && largest) job->art = made;
  if (plan.shape && !job->flat) ShapeIcon(plan.plate, &made);
  job->full_bleed = HasOpaqueCorners(*image);
  if (job->argb_wanted) job->argb = EncodeArgb(image->pixels.data(), pixels);
  if (job->png_wanted) {
    job->png = EncodePng(image->pixels.data(), pixels, pixels);
    if (job->png.empty()) {
      job->error = SizeText(pixels, pixels) + ": its PNG could not be made";
    }
  }
  if (job->keep) job->image = image == &made ? std::move(made) : *image;
}

// Has the decoder render the drawing for job, fitted here as the renderer
// would fit it, so that it can clip to the drawing's own box: nothing
// outside its viewBox is drawn.
void Draw(Plan* plan, Job* job) {
  Placement box = plan->shape || job->flat ? PlacementOf(*plan, *job)
                                           : Contained(*plan, job->pixels);
  if (!Render(plan, job->pixels, box, &job->drawn, &job->error)) {
    job->error = DecoderFailure(*plan) + job->error;
  }
}

// Makes every job on a thread a core, the largest first, so that the
// others fill the time it takes. A drawing's decoder renders one image at
// a time, so this thread asks for each in turn and the others finish each
// as it comes; built to WebAssembly, only this thread can reach the
// decoder.
void RunJobs(Plan* plan, std::vector<Job>* jobs) {
  auto draws = [&](const Job& job) { return plan->drawing && job.own < 0; };
  std::mutex drawn_mutex;
  std::condition_variable drawn_more;
  size_t drawn = 0;  // How many jobs the decoder was asked for.
  std::atomic<size_t> next(0);
  auto worker = [&] {
    for (size_t i; (i = next++) < jobs->size();) {
      Job* job = &(*jobs)[i];
      if (draws(*job)) {
        std::unique_lock<std::mutex> lock(drawn_mutex);
        drawn_more.wait(lock, [&] { return drawn > i; });
      }
      // Thrown in a thread, it would end the process without a word.
      try {
        Work(*plan, i == 0, job);
      } catch (const std::bad_alloc&) {
        job->error = kOutOfMemoryHere;
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<size_t>(SizeThreads(), jobs->size()); ++t) {
    pool.emplace_back(worker);
  }
  for (size_t i = 0; plan->drawing && i < jobs->size(); ++i) {
    Job* job = &(*jobs)[i];
    if (draws(*job)) {
      try {
        Draw(plan, job);
      } catch (const std::bad_alloc&) {
        job->error = kOutOfMemoryHere;
      }
    }
    std::lock_guard<std::mutex> lock(drawn_mutex);
    drawn = i + 1;
    drawn_more.notify_all();
  }
  worker();
  for (std::thread& thread : pool) thread.join();
}

// Gives each slot and flat size what its job made: each job's to the last
// that takes it without a copy.
void HandOver(Jobs* jobs, Plan* plan) {
  std::vector<int> takers(jobs->list.size(), 0);
  for (int job : jobs->of_slot) {
    if (job >= 0) ++takers[job];
  }
  for (int job : jobs->of_flat) {
    if (job >= 0) ++takers[job];
  }
  for (size_t s = 0; s < plan->slots.size(); ++s) {
    int index = jobs->of_slot[s];
    if (index < 0) continue;
    Job& job = jobs->list[index];
    bool last = --takers[index] == 0;
    Slot& slot = plan->slots[s];
    std::string& data =
        slot.row->storage == Storage::kArgb ? job.argb : job.png;
    slot.data = last ? std::move(data) : data;
    slot.full_bleed = job.full_bleed;
  }
  for (size_t f = 0; f < plan->flat.size(); ++f) {
    int index = jobs->of_flat[f];
    if (index < 0) continue;
    Job& job = jobs->list[index];
    bool last = --takers[index] == 0;
    plan->flat[f].image = last ? std::move(job.image) : job.image;
    if (plan->flat[f].png_wanted) {
      plan->flat[f].png = last ? std::move(job.png) : job.png;
    }
  }
}

// jobs, the largest first, and where each went.
void Sort(Jobs* jobs) {
  std::vector<size_t> order(jobs->list.size());
  for (size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return jobs->list[a].pixels > jobs->list[b].pixels;
  });
  std::vector<Job> sorted;
  std::vector<int> moved_to(order.size());
  for (size_t at = 0; at < order.size(); ++at) {
    moved_to[order[at]] = static_cast<int>(at);
    sorted.push_back(std::move(jobs->list[order[at]]));
  }
  jobs->list = std::move(sorted);
  for (std::vector<int>* of : {&jobs->of_slot, &jobs->of_flat}) {
    for (int& job : *of) {
      if (job >= 0) job = moved_to[job];
    }
  }
}

}  // namespace

bool MakeMissingSlots(Plan* plan) {
  if (plan->shape || plan->package || !plan->flat.empty()) LayOut(plan);
  // No size larger than the master is made: its art, whatever share of
  // the canvas it takes, was drawn for the master's own size.
  double side = std::max(plan->width, plan->height);
  int largest = plan->drawing ? INT32_MAX : static_cast<int>(side);
  Jobs jobs;
  std::string left_out = AddSlotJobs(*plan, largest, &jobs);
  int flat_given = AddFlatJobs(*plan, largest, &jobs);
  WarnOfLeftOut(*plan, left_out, largest, flat_given);
  if (jobs.list.empty()) return true;
  Sort(&jobs);
  RunJobs(plan, &jobs.list);
  for (const Job& job : jobs.list) {
    if (!job.error.empty()) {
      FailWith(*plan, job.error);
      return false;
    }
  }
  std::string blank =
      WhyBlank(plan->drawing ? jobs.list[0].art : plan->master, *plan);
  if (!blank.empty()) {
    FailWith(*plan, blank);
    return false;
  }
  HandOver(&jobs, plan);
  return true;
}

void WarnOfFullBleed(const Plan& plan) {
  int largest = -1;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.slots[slot].data.empty() &&
        (largest < 0 ||
         plan.slots[slot].row->pixels > plan.slots[largest].row->pixels)) {
      largest = static_cast<int>(slot);
    }
  }
  if (largest >= 0 && plan.slots[largest].full_bleed) {
    PrintWarning(plan.shown + ": " + kFullBleedAdvice +
                 "; --shape fits it to Apple's grid, and --no-shape says "
                 "full-bleed art is meant");
  }
}
