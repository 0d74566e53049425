// WebP through libwebp and libwebpdemux: decoded at the size it is shown at,
// an animated one's first frame, its ICCP and EXIF chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "imaging/colour_profile.h"
#include "imaging/library_decoding_linux.h"

namespace imaging::library {
namespace {

// A chunk of an extended WebP (ICCP, EXIF); empty when there is none.
std::vector<uint8_t> WebpChunk(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  std::vector<uint8_t> bytes;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk))
    bytes.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  return bytes;
}

}  // namespace

Loaded<LibraryPicture> DecodeWebp(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled) {
  // An extended header's canvas is read here: libwebp looks for the image
  // data before it says how large the canvas is.
  if (size >= 30 && std::memcmp(data + 12, "VP8X", 4) == 0) {
    const int64_t canvasWidth = 1 + (int64_t(data[24]) | int64_t(data[25]) << 8 | int64_t(data[26]) << 16);
    const int64_t canvasHeight = 1 + (int64_t(data[27]) | int64_t(data[28]) << 8 | int64_t(data[29]) << 16);
    if (!WithinLimits(canvasWidth, canvasHeight)) return LoadFailure::kTooLarge;
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return LoadFailure::kBroken;
  if (!WithinLimits(features.width, features.height)) return LoadFailure::kTooLarge;
  const WebPData whole{data, size};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&whole), WebPDemuxDelete);
  if (!demux) return LoadFailure::kBroken;
  Stored stored;
  stored.width = features.width, stored.height = features.height;
  stored.profile = WebpChunk(demux.get(), "ICCP");
  const auto exif = WebpChunk(demux.get(), "EXIF");
  stored.orientation = ReadTiffOrientation(exif.data(), exif.size());
  const auto needed = NeededSize(features.width, features.height, stored.orientation, fit);
  if (!needed) return LoadFailure::kTooLarge;
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;

  if (features.has_animation) {
    // The first frame drawn on the canvas.
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return LoadFailure::kBroken;
    options.color_mode = MODE_RGBA;
    options.use_threads = 1;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&whole, &options),
                                                                         WebPAnimDecoderDelete);
    if (!decoder) return LoadFailure::kBroken;
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) ||
        canvas == nullptr)
      return LoadFailure::kBroken;
    RowReducer reducer;
    reducer.Reset(int(info.canvas_width), int(info.canvas_height),
                  ReductionFor(info.canvas_width, info.canvas_height, needed->width, needed->height));
    for (uint32_t y = 0; y < info.canvas_height; ++y) reducer.Add(canvas + size_t(y) * info.canvas_width * 4);
    stored.width = int(info.canvas_width), stored.height = int(info.canvas_height);
    stored.pixels = reducer.Take();
    return Upright(std::move(stored));
  }

  // libwebp scales while it decodes: a large WebP is decoded at the size it
  // is shown at.
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return LoadFailure::kBroken;
  int outWidth = features.width, outHeight = features.height;
  if (needed->width > 0 && needed->width < features.width && needed->height < features.height) {
    outWidth = int(needed->width), outHeight = int(needed->height);
    config.options.use_scaling = 1;
    config.options.scaled_width = outWidth;
    config.options.scaled_height = outHeight;
  }
  config.options.use_threads = 1;
  stored.pixels.width = outWidth, stored.pixels.height = outHeight;
  stored.pixels.rgba.resize(size_t(outWidth) * size_t(outHeight) * 4);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = stored.pixels.rgba.data();
  config.output.u.RGBA.stride = outWidth * 4;
  config.output.u.RGBA.size = stored.pixels.rgba.size();
  const VP8StatusCode status = WebPDecode(data, size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return LoadFailure::kBroken;
  return Upright(std::move(stored));
}

}  // namespace imaging::library
