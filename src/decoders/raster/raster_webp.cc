// WebP for icnsmake-raster, through libwebp: its first frame, scaled as it
// is decoded.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoders.h"
#include "raster_read.h"
#include "reduction.h"

bool ReadWebp(const std::string& bytes, Read* read, std::string* error) {
  WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()),
                   bytes.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demuxer(WebPDemux(&data),
                                                               WebPDemuxDelete);
  WebPIterator frame;
  if (!demuxer || !WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
    *error = "a WebP file cut short or damaged";
    return false;
  }
  if (WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) > 1) {
    SendWarning("it is animated: only its first frame is used");
  }
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
    read->profile.assign(reinterpret_cast<const char*>(chunk.chunk.bytes),
                         chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  if (WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) {
    read->orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size,
                      &config.input) != VP8_STATUS_OK) {
    WebPDemuxReleaseIterator(&frame);
    *error = "a WebP frame that can't be read";
    return false;
  }
  int factor =
      ReductionFactor(std::max(config.input.width, config.input.height), false);
  int width = (config.input.width + factor - 1) / factor;
  int height = (config.input.height + factor - 1) / factor;
  read->image.width = width;
  read->image.height = height;
  read->image.pixels.resize(4 * static_cast<size_t>(width) * height);
  read->source_width = config.input.width;
  read->source_height = config.input.height;
  if (factor > 1) {
    read->shrunk = true;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = read->image.pixels.data();
  config.output.u.RGBA.stride = 4 * width;
  config.output.u.RGBA.size = read->image.pixels.size();
  VP8StatusCode status =
      WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  WebPDemuxReleaseIterator(&frame);
  if (status != VP8_STATUS_OK) {
    *error = "its WebP data is damaged (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}
