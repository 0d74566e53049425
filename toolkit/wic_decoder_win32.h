// Decoding pictures with the Windows Imaging Component: the size is read
// from the header first, so a picture beyond the caller's limits is refused
// before any pixel memory is taken; colour spaces WIC knows (CMYK JPEGs,
// palette and 16-bit pictures) come out as R,G,B,A. Which kinds it reads
// depends on the codecs installed: PNG, TIFF, JPEG, GIF and BMP always,
// WebP, HEIF and AVIF with Windows' own extensions for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace toolkit {

struct WicPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // R,G,B,A bytes, rows top-down
};

// Decodes the first frame of `data`; `accept` is asked with the stored
// width and height before anything is decoded and refuses with false.
// nullopt when WIC cannot read the bytes as a picture, `accept` refused, or
// `cancelled` became true. May be called on any thread (COM is set up for
// the calling thread as needed).
std::optional<WicPixels> DecodeWithWic(const uint8_t* data, size_t size,
                                       const std::function<bool(int64_t, int64_t)>& accept,
                                       const std::atomic<bool>* cancelled = nullptr);

enum class WicOutcome {
  kDecoded,
  kNoCodec,    // no codec on this system reads this kind
  kBroken,     // a codec took it, but could not decode it
  kRefused,    // the size was refused
  kCancelled,  // `cancelled` became true
};

struct WicRequest {
  // Asked with the stored size before anything is decoded: by how much each
  // side may be reduced (1 for the whole picture; the pixels come out at
  // the sides divided by it, rounded up, or by the largest of 2, 4 and 8
  // not above it where the decoder reduces inside itself), or 0 to refuse.
  std::function<int(int64_t width, int64_t height)> reduction;
  const std::atomic<bool>* cancelled = nullptr;
};

struct WicPicture {
  WicOutcome outcome = WicOutcome::kBroken;
  int storedWidth = 0;
  int storedHeight = 0;
  WicPixels pixels;  // at the reduced size, 16-bit channels rounded to 8
  // The embedded ICC profile, when the frame has one (not yet applied).
  std::vector<uint8_t> iccProfile;
};

// Decodes the first frame (a still APNG's, an animation's first). A JPEG is
// reduced inside its decoder where the decoder can (Windows' own scales its
// DCT); otherwise the frame is read a band of rows at a time and each band
// averaged down, so that the whole picture is never held as R,G,B,A.
WicPicture DecodePictureWithWic(const uint8_t* data, size_t size, const WicRequest& request);

// True when a codec installed here reads pictures of the container `kind`
// names ("webp", "heif", "png", ...: the file name extension WIC lists).
bool WicHasDecoderFor(const wchar_t* extension);

}  // namespace toolkit
