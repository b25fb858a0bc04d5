// Loading the codecs' module into icnsunpack, once, the first time -p or
// -t wants it.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "image_codecs.h"
#include "paths.h"

namespace {

constexpr char kModule[] = "icnsunpack-codecs.so";

}  // namespace

const ImageCodecs* LoadImageCodecs(std::string* error) {
  static std::once_flag once;
  static const ImageCodecs* codecs = nullptr;
  static std::string why;
  std::call_once(once, [] {
    std::string path = FindHelper(kModule);
    if (path.empty()) {
      why = std::string(kModule) + " is not installed beside icnsunpack";
      return;
    }
    // Never closed: its code serves until the process ends.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Table = const ImageCodecs* (*)();
    auto table =
        module != nullptr
            ? reinterpret_cast<Table>(dlsym(module, "IcnspackImageCodecs"))
            : nullptr;
    if (table == nullptr) {
      const char* message = dlerror();
      why = message != nullptr ? message : "no codecs in " + path;
      return;
    }
    codecs = table();
  });
  if (codecs == nullptr) *error = why;
  return codecs;
}
