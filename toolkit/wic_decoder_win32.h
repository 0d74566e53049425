// Decoding BMP and JPEG pictures with the Windows Imaging Component: the
// size is read from the header first, so a picture beyond the caller's
// limits is refused before any pixel memory is taken; colour spaces WIC
// knows (CMYK JPEGs, palette and 16-bit BMPs) come out as R,G,B,A.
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

}  // namespace toolkit
