// PNG through libpng, WebP through libwebp and libwebpdemux, HEIF and AVIF
// through libheif, TIFF through libtiff, each kind in a file of its own
// beside this one (png_, webp_, heif_ and tiff_decoder_linux.cpp). This is
// glue only: each reads its header's size before the library allocates,
// turns what the library gives into 8-bit RGBA, and reduces the rows while
// they come where the picture is far larger than it is shown (a phone's
// 48-megapixel PNG never lies in memory whole).
#include <new>
#include <string>

#include "imaging/file_bytes.h"
#include "imaging/library_decoders.h"
#include "imaging/library_decoding_linux.h"
#include "toolkit/files.h"

namespace imaging {
namespace {

using namespace library;

Loaded<LibraryPicture> DecodeFromSource(PictureKind kind, Source& source, const Fit* fit,
                                        const std::atomic<bool>* cancelled) {
  if (fit != nullptr && !FitSize(1, 1, *fit)) return LoadFailure::kTooLarge;
  try {
    switch (kind) {
      case PictureKind::kPng:
        return DecodePng(source, fit, cancelled);
      case PictureKind::kTiff:
        return DecodeTiff(source, fit, cancelled);
      default:
        return LoadFailure::kUnknownKind;
    }
  } catch (const std::bad_alloc&) {
    return LoadFailure::kTooLarge;
  }
}

}  // namespace

Loaded<LibraryPicture> DecodeLibraryKind(PictureKind kind, const uint8_t* data, size_t size, const Fit* fit,
                                         const std::atomic<bool>* cancelled) {
  if (data == nullptr || size == 0) return LoadFailure::kBroken;
  if (fit != nullptr && !FitSize(1, 1, *fit)) return LoadFailure::kTooLarge;
  try {
    switch (kind) {
      case PictureKind::kWebp:
        return DecodeWebp(data, size, fit, cancelled);
      case PictureKind::kHeif:
        return DecodeHeif(data, size, fit, cancelled);
      default: {
        MemorySource source(data, size);
        return DecodeFromSource(kind, source, fit, cancelled);
      }
    }
  } catch (const std::bad_alloc&) {
    return LoadFailure::kTooLarge;
  }
}

Loaded<LibraryPicture> LoadLibraryKind(PictureKind kind, const std::string& path, const Fit* fit,
                                       const std::atomic<bool>* cancelled) {
  if (kind == PictureKind::kPng || kind == PictureKind::kTiff) {
    const int fd = toolkit::OpenRegularFile(path);
    if (fd < 0) return LoadFailure::kUnreadable;
    FileSource source(fd);
    if (source.Size() > kMaxFileBytes) return LoadFailure::kTooLarge;
    return DecodeFromSource(kind, source, fit, cancelled);
  }
  // WebP and HEIF files are small for their size (a phone's 48-megapixel
  // HEIC is a few megabytes); their libraries read from memory.
  const auto bytes = ReadFileStart(path, kMaxFileBytes, kMaxFileBytes);
  if (!bytes) return bytes.failure;
  return DecodeLibraryKind(kind, bytes->data(), bytes->size(), fit, cancelled);
}

}  // namespace imaging
