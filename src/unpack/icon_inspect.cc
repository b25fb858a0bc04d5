// Reading a stranger's .icon package: its document, bounded, read by the
// tool itself as a container's framing is; its images, found only within
// it, decoded by the decoder programs; its looks listed, tested and drawn.
#include "icon_inspect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "beneath.h"
#include "byte_copy.h"
#include "composite.h"
#include "decoder_client.h"
#include "handles.h"
#include "icon_document.h"
#include "image_sniff.h"
#include "inspect.h"
#include "messages.h"
#include "output_set.h"
#include "paths.h"
#include "resample.h"
#include "shape.h"

namespace {

constexpr char kDocumentName[] = "icon.json";
constexpr char kAssetsName[] = "Assets";
constexpr char kPackageExtension[] = ".icon";

// The largest image of a layer read: far more than any icon's needs.
constexpr size_t kMaxImageBytes = size_t{64} << 20;

// The side, in points and pixels, of the package's canvas, and of the
// preview that draws it.
constexpr int kCanvas = 1024;

// The fills the system draws where a package names none of its own, or
// the system's: its light and dark grounds, about as macOS 26 shows them.
constexpr double kSystemLight[4] = {0.95, 0.95, 0.97, 1};
constexpr double kSystemDark[4] = {0.11, 0.11, 0.12, 1};

// A package opened: its folder, and its document where it reads as one.
struct Package {
  std::string shown;  // Its path, escaped, for messages.
  UniqueFd folder;
  IconJson document;
  std::string fault;  // Why its document can't be read; "" where it can.
};

// Reads the regular file name beneath folder, of at most most bytes, into
// *bytes; "" or why not, for messages.
std::string ReadBeneath(int folder, const std::string& name, size_t most,
                        std::string* bytes) {
  UniqueFd fd(OpenBeneath(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat status;
  if (!fd && errno == EXDEV) {
    return "a symbolic link that leads out of the package";
  }
  if (!fd || fstat(fd.get(), &status) != 0) return std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (static_cast<uint64_t>(status.st_size) > most) {
    return "larger than " + std::to_string(most >> 10) + " KiB";
  }
  bytes->assign(static_cast<size_t>(status.st_size), '\0');
  ssize_t got = ReadAt(fd.get(), 0, &(*bytes)[0], bytes->size());
  if (got < 0) return std::strerror(errno);
  bytes->resize(static_cast<size_t>(got));
  return "";
}

// Opens the package at path; false after printing why where its folder
// can't be opened. Its document's fault is the package's problem.
bool OpenPackage(const char* path, Package* package) {
  package->shown = EscapeName(path);
  package->folder.reset(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!package->folder) {
    PrintSystemError(path);
    return false;
  }
  std::string text;
  std::string fault = ReadBeneath(package->folder.get(), kDocumentName,
                                  kMaxIconDocumentBytes, &text);
  if (!fault.empty()) {
    package->fault = std::string(kDocumentName) + ": " + fault;
  } else if (!ReadIconDocument(text, &package->document, &fault)) {
    package->fault = std::string(kDocumentName) + ": " + EscapeName(fault);
  }
  return true;
}

// The document's groups, and a group's layers, that are objects.
std::vector<const IconJson*> Parts(const IconJson& holder, const char* key) {
  std::vector<const IconJson*> parts;
  auto list = holder.find(key);
  if (list == holder.end() || !list->is_array()) return parts;
  for (const IconJson& part : *list) {
    if (part.is_object()) parts.push_back(&part);
  }
  return parts;
}

// The name of layer's image, or "".
std::string ImageName(const IconJson& layer) {
  auto name = layer.find("image-name");
  return name != layer.end() && name->is_string() ? name->get<std::string>()
                                                  : "";
}

// One image of a layer, read from Assets/.
struct LayerImage {
  std::string name;
  std::string bytes;
  std::string fault;  // Why it can't be read; "" where it can.
  bool svg = false;
};

// Reads the image name from package's Assets/.
LayerImage ReadImage(const Package& package, const std::string& name) {
  LayerImage image;
  image.name = name;
  if (name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos) {
    image.fault = "a name that is no file's in Assets/";
    return image;
  }
  UniqueFd assets(
      OpenBeneath(package.folder.get(), kAssetsName, O_RDONLY | O_DIRECTORY));
  if (!assets) {
    image.fault =
        std::string("no ") + kAssetsName + " folder: " + std::strerror(errno);
    return image;
  }
  image.fault = ReadBeneath(assets.get(), name, kMaxImageBytes, &image.bytes);
  const unsigned char* data = Bytes(image.bytes);
  if (image.fault.empty()) {
    image.svg = LooksLikeSvg(data, image.bytes.size()) ||
                IsGzip(data, image.bytes.size());
    if (!image.svg && !IsPng(data, image.bytes.size())) {
      image.fault = "neither PNG nor SVG, which the editor takes";
    }
  }
  return image;
}

// What in an image's bytes a listing says: "PNG 1024x1024", "SVG".
std::string Describe(const LayerImage& image) {
  if (!image.fault.empty()) return image.fault;
  if (image.svg) return "SVG";
  uint32_t width, height;
  return PngSize(Bytes(image.bytes), image.bytes.size(), &width, &height)
             ? "PNG " + SizeText(width, height)
             : "PNG, damaged header";
}

// A value as a listing shows it: a word or colour as it is, anything else
// as compact JSON, escaped.
std::string Shown(const IconJson& value) {
  if (value.is_string()) return EscapeName(value.get<std::string>());
  return value.dump(-1, ' ', true, IconJson::error_handler_t::replace);
}

// The keys of part a listing shows, each with its value in the light look
// and, where they differ, in the others: "glass true; dark: ...".
std::string Settings(const IconJson& part) {
  std::vector<std::string> keys;
  for (auto item = part.begin(); item != part.end(); ++item) {
    std::string key = SpecializedKey(item.key());
    if (key == "layers" || key == "groups" || key == "name" ||
        key == "image-name") {
      continue;
    }
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
    }
  }
  std::string text;
  for (IconLook look : kIconLooks) {
    std::string said;
    for (const std::string& key : keys) {
      const IconJson* value = IconLookValue(part, key, look);
      const IconJson* light = IconLookValue(part, key, IconLook::kLight);
      if (value == nullptr ||
          (look != IconLook::kLight && light != nullptr && *value == *light)) {
        continue;
      }
      said +=
          (said.empty() ? "" : ", ") + EscapeName(key) + " " + Shown(*value);
    }
    if (said.empty()) continue;
    text +=
        (text.empty() ? "" : "; ") +
        (look == IconLook::kLight ? ""
                                  : std::string(IconLookName(look)) + ": ") +
        said;
  }
  return text;
}

// A space and the name of part, quoted; "" where it has none.
std::string NameOf(const IconJson& part) {
  auto name = part.find("name");
  return name != part.end() && name->is_string()
             ? " \"" + EscapeName(name->get<std::string>()) + "\""
             : "";
}

// The looks document gives a value of its own for: light, and each of dark
// and tinted that some part specializes.
std::string LooksOf(const IconJson& document) {
  bool looks[3] = {true, false, false};
  std::vector<const IconJson*> parts = {&document};
  for (size_t i = 0; i < parts.size(); ++i) {
    const IconJson& part = *parts[i];
    for (auto item = part.begin(); item != part.end(); ++item) {
      if (item->is_array() && SpecializedKey(item.key()) != item.key()) {
        for (const IconJson& entry : *item) {
          if (!entry.is_object()) continue;
          std::string appearance = entry.value("appearance", "");
          looks[1] = looks[1] || appearance == "dark";
          looks[2] = looks[2] || appearance == "tinted";
        }
      }
    }
    for (const char* key : {"groups", "layers"}) {
      for (const IconJson* child : Parts(part, key)) parts.push_back(child);
    }
  }
  std::string text;
  for (IconLook look : kIconLooks) {
    if (!looks[static_cast<int>(look)]) continue;
    text += (text.empty() ? "" : ", ") + std::string(IconLookName(look));
  }
  return text;
}

// "N thing" or "N things".
std::string Count(size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The layers of package's groups, each with its group's index.
struct Layers {
  std::vector<const IconJson*> groups;
  std::vector<std::vector<const IconJson*>> layers;
  size_t count = 0;
};

Layers LayersOf(const IconJson& document) {
  Layers found;
  found.groups = Parts(document, "groups");
  for (const IconJson* group : found.groups) {
    found.layers.push_back(Parts(*group, "layers"));
    found.count += found.layers.back().size();
  }
  return found;
}

// The decoder programs an image needs, started once each, all by one
// deadline.
class Decoders {
 public:
  Decoders()
      : deadline_(std::chrono::steady_clock::now() +
                  std::chrono::seconds(kDecoderSeconds)) {}

  // Decodes image: a PNG file to its pixels; a drawing opened, and where
  // box is given rendered into a kCanvas canvas in it, placed by its own
  // size. Its problem, or "".
  std::string Decode(const LayerImage& image, double scale, const double* moved,
                     RgbaImage* pixels) {
    DecoderProgram program =
        image.svg ? DecoderProgram::kSvg : DecoderProgram::kPng;
    std::unique_ptr<Decoder>& decoder = image.svg ? svg_ : png_;
    std::string error;
    if (!decoder) decoder = Decoder::Start(program, &error, deadline_);
    if (!decoder) return "it can't be decoded here: " + error;
    DecoderMessage request, answer;
    request.kind = MessageKind::kOpen;
    request.bytes = image.bytes;
    if (!Ask(&decoder, std::move(request), &answer, &error)) return error;
    if (answer.kind == MessageKind::kImage && !image.svg) {
      if (pixels != nullptr) {
        *pixels = Placed(answer.image, answer.image.width, answer.image.height,
                         scale, moved, nullptr);
      }
      return "";
    }
    if (answer.kind != MessageKind::kDrawing || !image.svg) {
      return "it does not decode";
    }
    if (pixels == nullptr) return "";
    DecoderMessage render;
    render.kind = MessageKind::kRender;
    render.width = render.height = kCanvas;
    Placed(RgbaImage(), answer.own_width(), answer.own_height(), scale, moved,
           render.box);
    if (!Ask(&decoder, std::move(render), &answer, &error)) return error;
    if (answer.kind != MessageKind::kImage) return "it does not render";
    *pixels = std::move(answer.image);
    return "";
  }

  // The PNG file of image, written by the PNG decoder program, as
  // icnsunpack writes every PNG file; "" with why in *why.
  std::string Encode(const RgbaImage& image, std::string* why) {
    if (!png_) png_ = Decoder::Start(DecoderProgram::kPng, why, deadline_);
    if (!png_) return "";
    DecoderMessage request, answer;
    request.kind = MessageKind::kEncodePng;
    request.width = static_cast<uint32_t>(image.width);
    request.height = static_cast<uint32_t>(image.height);
    request.bytes.assign(image.pixels.begin(), image.pixels.end());
    if (!Ask(&png_, std::move(request), &answer, why)) return "";
    uint32_t width = 0, height = 0;
    if (!PngSize(Bytes(answer.bytes), answer.bytes.size(), &width, &height) ||
        width != static_cast<uint32_t>(image.width) ||
        height != static_cast<uint32_t>(image.height)) {
      *why = "its PNG decoder wrote no PNG file of its size";
      return "";
    }
    return std::move(answer.bytes);
  }

 private:
  // Asks decoder, which goes where it ends; false with why.
  bool Ask(std::unique_ptr<Decoder>* decoder, DecoderMessage request,
           DecoderMessage* answer, std::string* error) {
    if (!(*decoder)->Ask(
            std::move(request), [](const DecoderMessage&) {}, answer, error)) {
      decoder->reset();
      *error = "it does not decode: " + *error;
      return false;
    }
    if (answer->kind == MessageKind::kError) {
      *error = "it does not decode: " + EscapeName(answer->bytes);
      return false;
    }
    return true;
  }

  // An image of width x height points at scale, its centre moved from the
  // canvas's by moved (right and down), in a kCanvas canvas: the pixels of
  // image resampled there, or where box is given, the box itself.
  static RgbaImage Placed(const RgbaImage& image, double width, double height,
                          double scale, const double* moved, double* box) {
    Placement placed = {kCanvas / 2.0 - width * scale / 2 + moved[0],
                        kCanvas / 2.0 - height * scale / 2 + moved[1],
                        width * scale, height * scale};
    if (box != nullptr) {
      box[0] = placed.x;
      box[1] = placed.y;
      box[2] = placed.width;
      box[3] = placed.height;
      return RgbaImage();
    }
    return ResampleInto(image, kCanvas, kCanvas, placed);
  }

  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<Decoder> png_, svg_;
};

// The paint of fill as the system draws it in look; false where it draws
// nothing.
bool PaintOf(const IconJson* fill, IconLook look, Paint* paint) {
  const double* ground = look == IconLook::kLight ? kSystemLight : kSystemDark;
  if (fill == nullptr || *fill == "automatic" || *fill == "system-light" ||
      *fill == "system-dark") {
    bool dark = fill != nullptr && *fill == "system-dark";
    *paint = SolidPaint(dark ? kSystemDark : ground);
    return true;
  }
  if (!fill->is_object()) return false;
  double from[4], to[4];
  if (fill->contains("solid") &&
      ReadIconColour(fill->value("solid", ""), from)) {
    *paint = SolidPaint(from);
    return true;
  }
  if (fill->contains("automatic-gradient") &&
      ReadIconColour(fill->value("automatic-gradient", ""), to)) {
    // The system's gradient of one colour: lighter at the top.
    for (int c = 0; c < 3; ++c) from[c] = to[c] + (1 - to[c]) * 0.25;
    from[3] = to[3];
    *paint = SolidPaint(to);
    std::copy(from, from + 4, paint->from);
    return true;
  }
  auto colours = fill->find("linear-gradient");
  if (colours == fill->end() || !colours->is_array() || colours->size() != 2 ||
      !(*colours)[0].is_string() || !(*colours)[1].is_string() ||
      !ReadIconColour((*colours)[0].get<std::string>(), from) ||
      !ReadIconColour((*colours)[1].get<std::string>(), to)) {
    return false;
  }
  *paint = SolidPaint(from);
  std::copy(to, to + 4, paint->to);
  auto orientation = fill->find("orientation");
  if (orientation != fill->end() && orientation->is_object()) {
    for (int end = 0; end < 2; ++end) {
      const IconJson& point = (*orientation)[end == 0 ? "start" : "stop"];
      double* into = end == 0 ? paint->start : paint->stop;
      if (point.is_object()) {
        into[0] = point.value("x", into[0]);
        into[1] = point.value("y", into[1]);
      }
    }
  }
  return true;
}

// Whether part is hidden in look.
bool Hidden(const IconJson& part, IconLook look) {
  const IconJson* hidden = IconLookValue(part, "hidden", look);
  return hidden != nullptr && hidden->is_boolean() && hidden->get<bool>();
}

// part's opacity in look, 1 where it gives none.
double Opacity(const IconJson& part, IconLook look) {
  const IconJson* opacity = IconLookValue(part, "opacity", look);
  return opacity != nullptr && opacity->is_number() ? opacity->get<double>()
                                                    : 1;
}

BlendMode Mode(const IconJson& part, IconLook look) {
  const IconJson* mode = IconLookValue(part, "blend-mode", look);
  return mode != nullptr && mode->is_string()
             ? BlendModeNamed(mode->get<std::string>())
             : BlendMode::kNormal;
}

// The package's canvas in look, its layers drawn flat over its fill; false
// with why where an image can't be decoded.
bool DrawLook(const Package& package, IconLook look, Decoders* decoders,
              RgbaImage* canvas, std::string* why) {
  const IconJson& document = package.document;
  canvas->width = canvas->height = kCanvas;
  canvas->pixels.assign(4 * static_cast<size_t>(kCanvas) * kCanvas, 0);
  Paint ground;
  const IconJson* fill = IconLookValue(document, "fill", look);
  // Dark or tinted, a package's fill that no look of its own changes gives
  // way to the system's dark ground, on which tinted draws the icon's
  // lightness.
  if (look != IconLook::kLight &&
      fill == IconLookValue(document, "fill", IconLook::kLight)) {
    fill = nullptr;
  }
  if (PaintOf(fill, look == IconLook::kTinted ? IconLook::kDark : look,
              &ground)) {
    FillWith(ground, canvas);
  }
  Layers layers = LayersOf(document);
  // The first group, and a group's first layer, is the frontmost.
  for (size_t g = layers.groups.size(); g-- > 0;) {
    const IconJson& group = *layers.groups[g];
    if (Hidden(group, look)) continue;
    RgbaImage drawn;
    drawn.width = drawn.height = kCanvas;
    drawn.pixels.assign(canvas->pixels.size(), 0);
    for (size_t l = layers.layers[g].size(); l-- > 0;) {
      const IconJson& layer = *layers.layers[g][l];
      if (Hidden(layer, look)) continue;
      LayerImage image = ReadImage(package, ImageName(layer));
      if (!image.fault.empty()) {
        *why = "Assets/" + EscapeName(image.name) + ": " + image.fault;
        return false;
      }
      double scale = 1, moved[2] = {0, 0};
      const IconJson* position = IconLookValue(layer, "position", look);
      if (position != nullptr && position->is_object()) {
        scale = position->value("scale", 1.0);
        const IconJson& by =
            position->value("translation-in-points", IconJson::array({0, 0}));
        if (by.is_array() && by.size() == 2 && by[0].is_number() &&
            by[1].is_number()) {
          moved[0] = by[0].get<double>();
          moved[1] = by[1].get<double>();
        }
      }
      RgbaImage pixels;
      std::string problem = decoders->Decode(image, scale, moved, &pixels);
      if (!problem.empty()) {
        *why = "Assets/" + EscapeName(image.name) + ": " + problem;
        return false;
      }
      Paint paint;
      const IconJson* own = IconLookValue(layer, "fill", look);
      if (own != nullptr && own->is_object() && PaintOf(own, look, &paint)) {
        PaintInto(paint, &pixels);
      }
      DrawOver(pixels, Mode(layer, look), Opacity(layer, look), &drawn);
    }
    DrawOver(drawn, Mode(group, look), Opacity(group, look), canvas);
  }
  if (look == IconLook::kTinted) MakeGrey(canvas);
  return true;
}

// Whether name ends in ".icon", with something before it.
bool HasPackageExtension(const std::string& name) {
  size_t size = std::strlen(kPackageExtension);
  return name.size() > size &&
         name.compare(name.size() - size, size, kPackageExtension) == 0;
}

// The stem of path's last component, less ".icon".
std::string StemOf(const char* path) {
  char base[kBasenameBufferSize];
  if (Basename(path, base) == nullptr) return "icon";
  std::string name = base;
  if (HasPackageExtension(name)) {
    name.resize(name.size() - std::strlen(kPackageExtension));
  }
  return name;
}

}  // namespace

bool IsIconPackage(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  if (HasPackageExtension(name)) return true;
  return access((name + "/" + kDocumentName).c_str(), F_OK) == 0;
}

int ListIconPackage(const char* path) {
  Package package;
  if (!OpenPackage(path, &package)) return kFailure;
  if (!package.fault.empty()) {
    PrintError(package.shown + ": " + package.fault);
    return kFailure;
  }
  const IconJson& document = package.document;
  Layers layers = LayersOf(document);
  std::string text =
      package.shown + ": " + Count(layers.groups.size(), "group") + ", " +
      Count(layers.count, "layer") + "; looks: " + LooksOf(document) + "\n";
  std::string settings = Settings(document);
  if (!settings.empty()) text += settings + "\n";
  for (size_t g = 0; g < layers.groups.size(); ++g) {
    const IconJson& group = *layers.groups[g];
    std::string own = Settings(group);
    text += "group " + std::to_string(g + 1) + NameOf(group) +
            (own.empty() ? "" : ": " + own) + "\n";
    for (size_t l = 0; l < layers.layers[g].size(); ++l) {
      const IconJson& layer = *layers.layers[g][l];
      LayerImage image = ReadImage(package, ImageName(layer));
      std::string mine = Settings(layer);
      text += "  layer " + std::to_string(l + 1) + NameOf(layer) + ": Assets/" +
              EscapeName(image.name) + " (" + Describe(image) + ")" +
              (mine.empty() ? "" : ", " + mine) + "\n";
    }
  }
  return PrintToStandardOutput(text);
}

int TestIconPackage(const char* path) {
  Package package;
  if (!OpenPackage(path, &package)) return kFailure;
  size_t problems = 0;
  auto problem = [&](const std::string& text) {
    PrintError(package.shown + ": " + text);
    ++problems;
  };
  if (!package.fault.empty()) {
    problem(package.fault);
    return kTestFoundProblems;
  }
  for (const IconFinding& found : FindIconDocumentProblems(package.document)) {
    if (found.finding == Finding::kProblem) {
      problem(found.text);
    } else {
      PrintWarning(package.shown + ": " + found.text);
    }
  }
  Decoders decoders;
  Layers layers = LayersOf(package.document);
  std::vector<std::string> tried;
  for (const auto& group : layers.layers) {
    for (const IconJson* layer : group) {
      std::string name = ImageName(*layer);
      if (name.empty() ||
          std::find(tried.begin(), tried.end(), name) != tried.end()) {
        continue;
      }
      tried.push_back(name);
      LayerImage image = ReadImage(package, name);
      std::string fault = image.fault.empty()
                              ? decoders.Decode(image, 1, nullptr, nullptr)
                              : image.fault;
      if (!fault.empty()) problem("Assets/" + EscapeName(name) + ": " + fault);
    }
  }
  return problems == 0 ? 0 : kTestFoundProblems;
}

int PreviewIconPackage(const UnpackOptions& options) {
  Package package;
  if (!OpenPackage(options.file, &package)) return kFailure;
  if (!package.fault.empty()) {
    PrintError(package.shown + ": " + package.fault);
    return kFailure;
  }
  if (options.directory != nullptr && !MakeFolders(options.directory)) {
    PrintSystemError(options.directory);
    return kFailure;
  }
  std::string folder =
      options.directory != nullptr ? std::string(options.directory) + "/" : "";
  Decoders decoders;
  OutputSet outputs;
  for (IconLook look : kIconLooks) {
    std::string target =
        folder + StemOf(options.file) + "-" + IconLookName(look) + ".png";
    struct stat status;
    if (!options.force && lstat(target.c_str(), &status) == 0) {
      PrintError(EscapeName(target) + ": already exists; -f replaces it");
      return kFailure;
    }
    RgbaImage canvas;
    std::string why;
    if (!DrawLook(package, look, &decoders, &canvas, &why)) {
      PrintError(package.shown + ": " + why);
      return kFailure;
    }
    // The package's canvas is the body of Apple's grid, as the Dock
    // shows it.
    RgbaImage icon = ResampleInto(canvas, kCanvas, kCanvas, BodyOf(kCanvas));
    ShapeIcon({0, 0, 0, 0}, &icon);
    std::string png = decoders.Encode(icon, &why);
    if (png.empty()) {
      PrintError(EscapeName(target) + ": " + why);
      return kFailure;
    }
    OutputFile* output = outputs.Open(target, false, target);
    if (output == nullptr || !output->Write(png)) return kFailure;
  }
  return outputs.Commit() ? 0 : kFailure;
}
