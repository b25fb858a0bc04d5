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

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten.h>
#endif

#include "icon_encode.h"
#include "icon_names.h"
#include "make_art.h"
#include "messages.h"
#include "png_write.h"
#include "resample.h"

namespace {

// How many threads make the sizes, the caller's included: a core each.
unsigned SizeThreads() {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
#ifdef __EMSCRIPTEN_PTHREADS__
  // Each is a worker of node's, with a runtime and memory of its own.
  threads = std::min(threads, 4u);
#endif
  return threads;
}

#ifdef __EMSCRIPTEN_PTHREADS__
// Starts count threads' workers loading, kept for the threads to come. A
// worker that can't be made now is tried again as its thread starts, which
// fails as natively if it can't be made then either.
EM_JS(void, StartThreadWorkers, (unsigned count), {
  try {
    for (var i = 0; i < count; i++) {
      PThread.unusedWorkers.push(PThread.getNewWorker());
    }
  } catch (e) {
  }
});
#endif

// Where the master goes in a canvas of pixels: in the body with --shape;
// otherwise on a transparent square of its longer side, where whole pixels
// of its own size keep its edges sharp.
Placement PlaceMaster(const Plan& plan, int pixels) {
  if (plan.shape) {
    return PlaceArt(plan.layout, plan.width, plan.height, BodyOf(pixels),
                    plan.contain, plan.glyph_share);
  }
  double side = std::max(plan.width, plan.height);
  double scale = pixels / side;
  double x = std::floor((side - plan.width) / 2);
  double y = std::floor((side - plan.height) / 2);
  return {x * scale, y * scale, plan.width * scale, plan.height * scale};
}

// The box of plan's visible pixels, in its master's units: all of it where
// nothing shows.
Placement VisibleBox(const Plan& plan) {
  const Placement& box = plan.layout.box;
  if (box.width > 0 && box.height > 0) return box;
  return {0, 0, plan.width, plan.height};
}

// Where the master goes in a flat size of pixels: its visible box contained
// in the square, as Windows and Linux draw an app's icon with no plate, and
// moved to whole pixels so that its edges stay sharp.
Placement FlatPlacement(const Plan& plan, int pixels) {
  Placement box = VisibleBox(plan);
  double scale = pixels / std::max(box.width, box.height);
  double x = std::round((pixels - box.width * scale) / 2);
  double y = std::round((pixels - box.height * scale) / 2);
  return {x - box.x * scale, y - box.y * scale, plan.width * scale,
          plan.height * scale};
}

bool SamePlacement(const Placement& a, const Placement& b) {
  auto near = [](double p, double q) { return std::fabs(p - q) < 1e-6; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) &&
         near(a.height, b.height);
}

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

}  // namespace

void PrepareSizeThreads() {
#ifdef __EMSCRIPTEN_PTHREADS__
  StartThreadWorkers(SizeThreads() - 1);
#endif
}

bool MakeMissingSlots(Plan* plan) {
  if (plan->shape || !plan->flat.empty()) LayOut(plan);
  // No size larger than the master is made: its art, whatever share of
  // the canvas it takes, was drawn for the master's own size.
  double side = std::max(plan->width, plan->height);
  int largest = plan->drawing ? INT32_MAX : static_cast<int>(side);
  int largest_flat = largest;
  // Each job is one image: its own (a slot's), or the master's, at a size,
  // in the grid's placement or flat.
  struct Job {
    Job(int pixels, int own, bool flat)
        : pixels(pixels), own(own), flat(flat) {}
    int pixels;
    int own;  // The slot whose image it is made from, or -1.
    bool flat;
    std::string png;
    std::string argb;
    std::string error;  // The whole message, where making it failed.
    bool full_bleed = false;
    RgbaImage drawn;  // As the decoder rendered it, where it is drawn.
    RgbaImage art;    // Of the largest drawing rendered, before the grid.
    RgbaImage image;  // As made, where a flat size takes it.
    bool keep = false;
    bool png_wanted = false;
  };
  std::vector<Job> jobs;
  std::vector<int> job_of(plan->slots.size(), -1);
  std::string left_out;
  for (size_t slot = 0; plan->icns && slot < plan->slots.size(); ++slot) {
    int pixels = plan->slots[slot]->pixels;
    int own =
        plan->shape && plan->own[slot].width > 0 ? static_cast<int>(slot) : -1;
    if (!plan->data[slot].empty() && own < 0) continue;
    if (own < 0 && !plan->filled_by[slot].empty()) continue;  // Kept out.
    if (own < 0 && pixels > largest) {
      left_out += std::string(left_out.empty() ? "" : ", ") +
                  EscapeName(IconTypeBytes(plan->slots[slot]->type)) + " (" +
                  SizeText(pixels, pixels) + ")";
      continue;
    }
    for (size_t j = 0; j < jobs.size() && job_of[slot] < 0; ++j) {
      if (jobs[j].pixels == pixels && jobs[j].own < 0 && own < 0) {
        job_of[slot] = static_cast<int>(j);
      }
    }
    if (job_of[slot] < 0) {
      job_of[slot] = static_cast<int>(jobs.size());
      jobs.emplace_back(pixels, own, false);
    }
  }
  // A flat size shares the .icns's image of its size where that is placed
  // alike, or is made from an image of the source's own of its size where
  // the art fills it as it is, else from the master.
  std::vector<int> job_of_flat(plan->flat.size(), -1);
  int flat_given = 0;
  for (size_t f = 0; f < plan->flat.size(); ++f) {
    int pixels = plan->flat[f].pixels;
    if (pixels > largest_flat) continue;
    flat_given = pixels;
    Placement placement = FlatPlacement(*plan, pixels);
    int own = -1;
    const Placement whole = {0, 0, static_cast<double>(pixels),
                             static_cast<double>(pixels)};
    // An image drawn for this size at 1x (icon_32x32.png) before one drawn
    // for half of it at 2x (icon_16x16@2x.png).
    for (size_t slot = 0; slot < plan->own.size(); ++slot) {
      const char* name = plan->slots[slot]->png_name;
      bool at_1x = name != nullptr && std::strchr(name, '@') == nullptr;
      if (plan->own[slot].width == pixels && SamePlacement(placement, whole) &&
          (own < 0 || at_1x)) {
        own = static_cast<int>(slot);
      }
    }
    for (size_t j = 0; j < jobs.size() && job_of_flat[f] < 0; ++j) {
      bool alike = jobs[j].flat ||
                   (!plan->shape &&
                    SamePlacement(placement, PlaceMaster(*plan, pixels)));
      if (jobs[j].pixels == pixels && jobs[j].own == own && alike) {
        job_of_flat[f] = static_cast<int>(j);
      }
    }
    if (job_of_flat[f] < 0) {
      job_of_flat[f] = static_cast<int>(jobs.size());
      jobs.emplace_back(pixels, own, true);
    }
    Job& job = jobs[job_of_flat[f]];
    job.keep = true;
    job.png_wanted = job.png_wanted || plan->flat[f].png_wanted;
  }
  if (!left_out.empty() && largest == 0) {
    PrintWarning(plan->shown +
                 ": no image to make them from, so left out: " + left_out);
  } else if (!left_out.empty()) {
    // What a master too small gives, in the words of what it is for.
    int given = 0;
    for (const IconTypeRow* row : plan->slots) {
      if (row->pixels <= largest) given = std::max(given, row->pixels);
    }
    WarnOfSmallMaster(*plan, given, "",
                      "the Dock and Finder show 128 to 1024 pixels");
  }
  if (!plan->flat.empty() && flat_given < plan->flat.back().pixels) {
    WarnOfSmallMaster(*plan, flat_given, " for Windows and Linux",
                      "they show app icons up to 256 pixels and more");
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
  auto placement_of = [&](const Job& job) {
    return job.flat ? FlatPlacement(*plan, job.pixels)
                    : PlaceMaster(*plan, job.pixels);
  };
  auto work = [&](size_t index) {
    Job* job = &jobs[index];
    int pixels = job->pixels;
    RgbaImage made;
    // The master as it is, where it is this size, or what is made here.
    const RgbaImage* image = &made;
    Placement placement = placement_of(*job);
    if (job->own >= 0 && job->flat) {
      image = &plan->own[job->own];
    } else if (job->own >= 0) {
      made = ResampleInto(plan->own[job->own], pixels, pixels, BodyOf(pixels));
    } else if (plan->drawing) {
      if (!job->error.empty()) return;
      made = std::move(job->drawn);
    } else if (pixels == plan->master.width && pixels == plan->master.height &&
               SamePlacement(placement, {0, 0, plan->width, plan->height}) &&
               (job->flat || !plan->shape)) {
      image = &plan->master;
    } else {
      made = ResampleInto(plan->master, pixels, pixels, placement);
    }
    // The largest drawing rendered, as it is, shows whether it draws
    // anything at all.
    if (plan->drawing && index == order[0]) job->art = made;
    if (plan->shape && !job->flat) ShapeIcon(plan->plate, &made);
    job->full_bleed = HasOpaqueCorners(*image);
    if (wants(index, Storage::kArgb)) {
      job->argb = EncodeArgb(image->pixels.data(), pixels);
    }
    if (wants(index, Storage::kImage) || job->png_wanted) {
      job->png = EncodePng(image->pixels.data(), pixels, pixels);
      if (job->png.empty()) {
        job->error = SizeText(pixels, pixels) + ": its PNG could not be made";
      }
    }
    if (job->keep) job->image = image == &made ? std::move(made) : *image;
  };
  // A drawing's decoder renders one image at a time, so this thread asks
  // for each in turn, the largest first, and the others finish each as it
  // comes; built to WebAssembly, only this thread can reach the decoder.
  auto draws = [&](const Job& job) { return plan->drawing && job.own < 0; };
  auto draw = [&](Job* job) {
    int pixels = job->pixels;
    // Fitted here, as the renderer would fit it, so that it can clip to the
    // drawing's own box: nothing outside its viewBox is drawn.
    Placement box = plan->shape || job->flat ? placement_of(*job)
                                             : Contained(*plan, pixels);
    if (!Render(plan, pixels, box, &job->drawn, &job->error)) {
      job->error = DecoderFailure(*plan) + job->error;
    }
  };
  std::mutex drawn_mutex;
  std::condition_variable drawn_more;
  size_t drawn = 0;  // How many of order the decoder was asked for.
  std::atomic<size_t> next(0);
  auto worker = [&] {
    for (size_t i; (i = next++) < order.size();) {
      if (draws(jobs[order[i]])) {
        std::unique_lock<std::mutex> lock(drawn_mutex);
        drawn_more.wait(lock, [&] { return drawn > i; });
      }
      // Thrown in a thread, it would end the process without a word.
      try {
        work(order[i]);
      } catch (const std::bad_alloc&) {
        jobs[order[i]].error = kOutOfMemoryHere;
      }
    }
  };
  unsigned threads = SizeThreads();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<size_t>(threads, jobs.size()); ++t) {
    pool.emplace_back(worker);
  }
  for (size_t i = 0; plan->drawing && i < order.size(); ++i) {
    Job* job = &jobs[order[i]];
    if (draws(*job)) {
      try {
        draw(job);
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

  for (size_t index : order) {
    const Job& job = jobs[index];
    if (!job.error.empty()) {
      FailWith(*plan, job.error);
      return false;
    }
  }
  std::string blank =
      WhyBlank(plan->drawing ? jobs[order[0]].art : plan->master, *plan);
  if (!blank.empty()) {
    FailWith(*plan, blank);
    return false;
  }
  // What a job made goes to the last that takes it without a copy.
  std::vector<int> takers(jobs.size(), 0);
  for (int job : job_of) {
    if (job >= 0) ++takers[job];
  }
  for (int job : job_of_flat) {
    if (job >= 0) ++takers[job];
  }
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (job_of[slot] < 0) continue;
    Job& job = jobs[job_of[slot]];
    bool last = --takers[job_of[slot]] == 0;
    std::string& data =
        plan->slots[slot]->storage == Storage::kArgb ? job.argb : job.png;
    plan->data[slot] = last ? std::move(data) : data;
    plan->full_bleed[slot] = job.full_bleed;
  }
  for (size_t f = 0; f < plan->flat.size(); ++f) {
    if (job_of_flat[f] < 0) continue;
    Job& job = jobs[job_of_flat[f]];
    bool last = --takers[job_of_flat[f]] == 0;
    plan->flat[f].image = last ? std::move(job.image) : job.image;
    if (plan->flat[f].png_wanted) {
      plan->flat[f].png = last ? std::move(job.png) : job.png;
    }
  }
  return true;
}

void WarnOfFullBleed(const Plan& plan) {
  int largest = -1;
  for (size_t slot = 0; slot < plan.slots.size(); ++slot) {
    if (!plan.data[slot].empty() &&
        (largest < 0 ||
         plan.slots[slot]->pixels > plan.slots[largest]->pixels)) {
      largest = static_cast<int>(slot);
    }
  }
  if (largest >= 0 && plan.full_bleed[largest]) {
    PrintWarning(plan.shown + ": " + kFullBleedAdvice +
                 "; --shape fits it to Apple's grid, and --no-shape says "
                 "full-bleed art is meant");
  }
}
