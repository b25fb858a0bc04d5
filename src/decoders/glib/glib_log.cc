// GLib's structured log, caught for icnsmake's decoders.
#include "glib_log.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "decoder.h"

namespace {

GLogWriterOutput WriteLog(GLogLevelFlags level, const GLogField* fields,
                          gsize count, gpointer) {
  std::string domain, message;
  for (gsize i = 0; i < count; ++i) {
    std::string_view key = fields[i].key;
    if (fields[i].length >= 0 || fields[i].value == nullptr) continue;
    if (key == "GLIB_DOMAIN")
      domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  const int kFatal = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL;
  if ((level & kFatal) != 0) {
    std::fprintf(stderr, "%s: %s\n", domain.c_str(), message.c_str());
  }
  if ((level & (kFatal | G_LOG_LEVEL_WARNING)) != 0) {
    SendWarning((domain.empty() ? "" : domain + ": ") + message);
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void SendGlibLogToIcnsmake() {
  g_log_set_writer_func(WriteLog, nullptr, nullptr);
}
