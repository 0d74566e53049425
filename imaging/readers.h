// The readers of our own, over bytes in memory: the kind of a file from its
// first bytes, and the BMP and GIF decoders. Each reads nothing outside
// [data, data + size) and checks a header's size against the limits before
// it allocates for the pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/picture.h"

namespace imaging {

// kPng to kTiff are read through their own libraries on Linux
// (library_decoders.h) and through the system's codecs on Windows
// (system_decoder_win32.h).
enum class PictureKind { kBmp, kGif, kJpeg, kWmf, kPng, kWebp, kHeif, kTiff, kUnknown };

// The kind by its signature (as the system's own picture loader tells it,
// whatever the name says).
PictureKind SniffKind(const uint8_t* data, size_t size);

// The largest reduction (8, 4, 2 or 1) of a width x height picture whose
// sides, divided by it and rounded up, are still at least neededWidth x
// neededHeight, stepped up further while they would exceed the picture
// limits; nullopt when even 1/8 exceeds them.
std::optional<int> ChooseReduction(int64_t width, int64_t height, int64_t neededWidth, int64_t neededHeight);

// The width and height a BMP header announces (rows stored either way up);
// nullopt when the header is not a bitmap's or is cut short.
struct AnnouncedSize {
  int64_t width;
  int64_t height;
};
std::optional<AnnouncedSize> BmpHeaderSize(const uint8_t* data, size_t size);

// A BMP file: OS/2 (12-byte) and Windows headers of every version; 1, 4, 8,
// 16, 24 and 32 bits a pixel; uncompressed, RLE8, RLE4 and bit fields.
// Pixels an RLE bitmap skips have alpha 0, as do those of a 32-bit bitmap
// with an alpha channel that says so. nullopt when the header is broken,
// the pixels are cut short or the size exceeds the limits.
std::optional<Pixels> DecodeBmp(const uint8_t* data, size_t size);

// The first frame of a GIF on its logical screen. Transparent pixels and
// those outside the frame have alpha 0. nullopt when the data is broken,
// ends before the frame does, or the screen exceeds the limits.
std::optional<Pixels> DecodeGif(const uint8_t* data, size_t size);

// The first image of an ICO or CUR file: a device-independent bitmap as a
// BMP holds one (any depth DecodeBmp reads), stored at twice its height
// with the transparency mask after the colours. Pixels the mask hides have
// alpha 0; a pointer's hot spot comes from its directory entry. nullopt when
// this is no icon or pointer, or it is broken or cut short.
struct IconImage {
  Pixels pixels;
  int hotX = 0;
  int hotY = 0;
};
bool IsIconFile(const uint8_t* data, size_t size);
std::optional<IconImage> DecodeIcon(const uint8_t* data, size_t size);

}  // namespace imaging
