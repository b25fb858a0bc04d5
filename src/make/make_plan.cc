// Working out icnsmake's plan: the source's images decoded by its decoder,
// checked, and put in the slots they fill.
#include "make_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "icon_encode.h"
#include "icon_names.h"
#include "image_sniff.h"
#include "messages.h"
#include "png_write.h"
#include "row_reducer.h"

namespace {

constexpr int kMinPixels = 16;

// The fewest pixels a drawing is rendered at: a smaller size is rendered
// at a whole multiple of its own and box-reduced, so that each pixel is the
// mean of many samples. Each renderer's own antialiasing at 16 pixels
// differs, where the seams of shapes that meet in one pixel blend; the
// mean of the samples is the art's coverage, which every renderer agrees
// on.
constexpr int kRenderedAtLeast = 256;

// The slot of type in plan, or -1.
int SlotOf(const Plan& plan, IconType type) {
  for (size_t i = 0; i < plan.slots.size(); ++i) {
    if (plan.slots[i].row->type == type) return static_cast<int>(i);
  }
  return -1;
}

// Keeps what plan needs of the image that fills slot: whether it is full
// bleed, and, to be drawn into the grid or to stand as a flat size, the
// image itself.
void Keep(RgbaImage image, size_t slot, Plan* plan) {
  plan->slots[slot].full_bleed = HasOpaqueCorners(image);
  if (plan->shape || !plan->flat.empty())
    plan->slots[slot].own = std::move(image);
}

}  // namespace

void FailWith(const Plan& plan, const std::string& problem) {
  PrintError(plan.shown + ": " + problem);
}

const char* DecoderFailure(const Plan& plan) {
  return plan.program == DecoderProgram::kSvg
             ? "the drawing could not be rendered: "
             : "the image could not be decoded: ";
}

std::vector<Slot> MadeSlots() {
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
  std::vector<Slot> slots;
  for (const IconTypeRow* row : rows) slots.push_back({row, "", "", {}, false});
  return slots;
}

void Warn(Plan* plan, const DecoderMessage& warning) {
  std::lock_guard<std::mutex> lock(plan->warned_mutex);
  if (plan->warned.insert(warning.bytes).second) {
    PrintWarning(plan->shown + ": " + EscapeName(warning.bytes));
  }
}

std::string Trimmed(std::string why) {
  while (!why.empty() && std::isspace(static_cast<unsigned char>(why.back()))) {
    why.pop_back();
  }
  return EscapeName(why);
}

bool Ask(Plan* plan, DecoderMessage request, DecoderMessage* answer,
         std::string* error) {
  auto on_answer = [&](const DecoderMessage& message) { Warn(plan, message); };
  if (!plan->decoder->Ask(std::move(request), on_answer, answer, error)) {
    return false;
  }
  if (answer->kind == MessageKind::kError) {
    *error = Trimmed(answer->bytes);
    return false;
  }
  return true;
}

bool ImageOf(DecoderMessage* answer, RgbaImage* image, std::string* error) {
  if (answer->kind != MessageKind::kImage) {
    *error = "its decoder answered with nonsense";
    return false;
  }
  *image = std::move(answer->image);
  return true;
}

namespace {

// Whether slot is still to be filled, by the file shown; false after
// printing which file fills it already.
bool Unfilled(const std::string& shown, int slot, const Plan& plan) {
  if (plan.slots[slot].filled_by.empty()) return true;
  FailWith(plan, EscapeName(plan.slots[slot].filled_by) + " and " + shown +
                     " both give " +
                     EscapeName(IconTypeBytes(plan.slots[slot].row->type)));
  return false;
}

// Decodes the iconset file named shown, asking request, into *image;
// false after printing why.
bool DecodeFile(Plan* plan, const std::string& shown, DecoderMessage request,
                RgbaImage* image) {
  DecoderMessage answer;
  std::string error;
  if (!Ask(plan, std::move(request), &answer, &error) ||
      !ImageOf(&answer, image, &error)) {
    FailWith(*plan, shown + " does not decode: " + error);
    return false;
  }
  return true;
}

// Whether image, from the file shown, is pixels square; false after
// printing what it is instead.
bool Fits(const std::string& shown, const RgbaImage& image, int pixels,
          const Plan& plan) {
  if (image.width == pixels && image.height == pixels) return true;
  FailWith(plan, shown + " is " + SizeText(image.width, image.height) +
                     ", not " + SizeText(pixels, pixels));
  return false;
}

// Puts image, decoded from the PNG file png (of the standard name name),
// into the slots it fills: its bytes where a slot takes PNG data as it is
// (made anew where png is ""), ARGB where a slot takes that; and takes it
// as the master where it is the largest yet. False after printing why.
bool PlaceImage(const std::string& name, std::string png, RgbaImage image,
                Plan* plan) {
  const std::string shown = EscapeName(name);
  int pixels = PixelsOfIconsetName(name);
  if (!Fits(shown, image, pixels, *plan)) return false;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    const IconTypeRow& row = *plan->slots[slot].row;
    if (row.png_name == nullptr || name != row.png_name) continue;
    if (!Unfilled(shown, static_cast<int>(slot), *plan)) return false;
    if (row.storage == Storage::kArgb) {
      plan->slots[slot].data = EncodeArgb(image.pixels.data(), pixels);
    } else {
      if (png.empty()) png = EncodePng(image.pixels.data(), pixels, pixels);
      // Each name fills one PNG slot at most, so its bytes move there.
      plan->slots[slot].data = std::move(png);
    }
    plan->slots[slot].filled_by = name;
    Keep(image, slot, plan);
  }
  if (image.width > plan->master.width) {
    plan->width = plan->height = image.width;
    plan->shown_width = plan->shown_height = image.width;
    plan->master = std::move(image);
  }
  return true;
}

}  // namespace

bool PlanFiles(std::vector<SourceFile> files, Plan* plan) {
  for (SourceFile& file : files) {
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
      if (!Unfilled(shown, slot, *plan)) return false;
      request.kind = MessageKind::kDecode;
      request.type = raw;
      request.bytes = file.bytes;
      // An empty file keeps its size out.
      if (!file.bytes.empty() &&
          (!DecodeFile(plan, shown, std::move(request), &image) ||
           !Fits(shown, image, plan->slots[slot].row->pixels, *plan))) {
        return false;
      }
      plan->slots[slot].data = file.bytes;
      plan->slots[slot].filled_by = file.name;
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
    if (!DecodeFile(plan, shown, std::move(request), &image) ||
        !PlaceImage(file.name, std::move(file.bytes), std::move(image), plan)) {
      return false;
    }
  }
  return true;
}

bool PlanIcns(Source* source, Plan* plan) {
  const std::vector<std::string> names = PngExportNames();
  std::vector<std::string>& pieces = source->pieces;
  std::vector<const std::string*> container;
  std::vector<double> starts;  // Of each piece in the container.
  double at = 0;
  for (const std::string& piece : pieces) {
    container.push_back(&piece);
    starts.push_back(at);
    at += static_cast<double>(piece.size());
  }
  DecoderMessage request, answer;
  request.kind = MessageKind::kExportIcns;
  request.type = kExportAsImages;
  bool placed = true;
  // Each image crosses once, as its pixels; a PNG element's own bytes,
  // which the decoder points at once all is sent, move into its slot.
  auto on_answer = [&](const DecoderMessage& message) {
    if (message.kind != MessageKind::kImage) return Warn(plan, message);
    if (!placed) return;
    std::string png;
    auto piece = std::find(starts.begin(), starts.end(), message.data_offset());
    if (piece != starts.end() &&
        pieces[piece - starts.begin()].size() == message.data_length()) {
      png = std::move(pieces[piece - starts.begin()]);
    }
    placed = PlaceImage(names[message.type], std::move(png),
                        RgbaImage(message.image), plan);
  };
  std::string error;
  bool asked =
      plan->decoder->AskWith(request, container, on_answer, &answer, &error);
  // An image that could not be placed has said why: the run has one error.
  if (!asked && placed) FailWith(*plan, DecoderFailure(*plan) + error);
  if (!asked) return false;
  if (answer.kind == MessageKind::kError) {
    // The decoder names the file of the image that failed.
    if (placed) FailWith(*plan, Trimmed(answer.bytes));
    return false;
  }
  pieces.clear();
  return placed;
}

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
    plan->outside = Trimmed(answer.bytes);
    plan->width = answer.own_width();
    plan->height = answer.own_height();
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
  plan->shown_width = width;
  plan->shown_height = height;
  // The source's own size, where the decoder reduced it as it read it:
  // turned as its image was, and never less than the image.
  double own[2] = {answer.own_width(), answer.own_height()};
  if ((own[0] > own[1]) != (width > height)) std::swap(own[0], own[1]);
  if (!plan->drawing && own[0] >= width && own[1] >= height &&
      own[0] <= kMaxMasterPixels && own[1] <= kMaxMasterPixels) {
    plan->shown_width = static_cast<long long>(own[0]);
    plan->shown_height = static_cast<long long>(own[1]);
  }
  if (!plan->drawing && side < kMinPixels) {
    FailWith(*plan, "image is " + SizeText(width, height) + ", smaller than " +
                        SizeText(kMinPixels, kMinPixels));
    return false;
  }
  bool square = plan->drawing ? std::fabs(plan->width - plan->height) <=
                                    1e-6 * std::max(plan->width, plan->height)
                              : width == height;
  if (!square && !plan->shape) {
    long long shown_side = std::max(plan->shown_width, plan->shown_height);
    PrintWarning(plan->shown + ": " +
                 SizeText(plan->shown_width, plan->shown_height) +
                 ", not square: centred on a " +
                 SizeText(shown_side, shown_side) + " transparent square");
  }
  if (plan->drawing) return true;
  plan->master = std::move(image);
  // A PNG such as a slot wants goes in as it is: it decoded whole.
  if (!square || plan->shape || !PngCopiesAsIs(source.bytes)) return true;
  for (size_t slot = 0; slot < plan->slots.size(); ++slot) {
    if (plan->slots[slot].row->pixels == plan->master.width &&
        plan->slots[slot].row->storage == Storage::kImage) {
      plan->slots[slot].data = source.bytes;
      plan->slots[slot].filled_by = source.path;
      plan->slots[slot].full_bleed = HasOpaqueCorners(plan->master);
    }
  }
  return true;
}

Placement Contained(const Plan& plan, int side) {
  return Fit(plan.width, plan.height,
             {0, 0, static_cast<double>(side), static_cast<double>(side)});
}

bool Render(Plan* plan, int side, const Placement& box, RgbaImage* image,
            std::string* error) {
  int factor = side > 0 ? (kRenderedAtLeast + side - 1) / side : 1;
  DecoderMessage request, answer;
  request.kind = MessageKind::kRender;
  request.width = request.height = static_cast<uint32_t>(side * factor);
  request.box[0] = box.x * factor;
  request.box[1] = box.y * factor;
  request.box[2] = box.width * factor;
  request.box[3] = box.height * factor;
  if (!Ask(plan, request, &answer, error) || !ImageOf(&answer, image, error)) {
    return false;
  }
  if (factor > 1) {
    *image = BoxReduced(*image, factor);
    RoundToPremultiplied(image);
  }
  return true;
}
