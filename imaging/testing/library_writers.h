// Writers of the kinds read through their libraries, by those libraries'
// own encoders (libpng, libwebp, libheif's HEVC and AV1 encoders, libtiff,
// libjpeg for CMYK and profiles), and the colour profiles the tests need,
// made with Little CMS: the fixtures of the loader's tests and the seeds of
// the fuzz targets. Every encoder returns no bytes when it fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture.h"

namespace imaging::testing {

// What a writer may add to the pixels: an Exif orientation (0: none), an
// ICC profile, 16 bits a sample (the 8-bit value v written as v * 257, or
// `deep` itself where it is set, for every sample of every pixel).
struct ExtraOptions {
  int orientation = 0;
  std::vector<uint8_t> profile;
  bool sixteenBits = false;
};

struct PngOptions : ExtraOptions {
  bool interlaced = false;
  bool alpha = true;
  // cHRM and gAMA instead of a profile (the gAMA value is 1 / gamma).
  bool chromaticities = false;
  double redX = 0.64, redY = 0.33, greenX = 0.30, greenY = 0.60, gamma = 2.2;
};
std::vector<uint8_t> EncodePng(const Pixels& pixels, const PngOptions& options = {});

struct WebpOptions : ExtraOptions {
  bool lossless = true;
  int frames = 1;  // more: an animation whose later frames are black
};
std::vector<uint8_t> EncodeWebp(const Pixels& pixels, const WebpOptions& options = {});

struct HeifOptions : ExtraOptions {
  bool avif = false;
  bool alpha = false;
  int bits = 8;  // 8 or 10
  bool rgbPlanes = false;  // RGB 4:4:4 planes instead of YCbCr 4:2:0
};
std::vector<uint8_t> EncodeHeif(const Pixels& pixels, const HeifOptions& options = {});

struct TiffOptions : ExtraOptions {
  bool tiled = false;
  bool jpeg = false;  // JPEG-compressed YCbCr
  bool cmyk = false;  // the RGB written as naive CMYK ink
  bool alpha = false;
  bool deflate = false;
  bool separatePlanes = false;  // each sample in a plane of its own (strips only)
  int pages = 1;
};
std::vector<uint8_t> EncodeTiff(const Pixels& pixels, const TiffOptions& options = {});

// A CMYK JPEG (Adobe's inverted ink) from the RGB, with an APP2 profile
// when one is given; an RGB JPEG with one.
std::vector<uint8_t> EncodeJpegWithProfile(const Pixels& pixels, const std::vector<uint8_t>& profile, bool cmyk);

// What a 16-bit sample the writers store for the 8-bit value v (v in the
// high byte, 0xFF in the low one) is when it is rounded to 8 bits; a reader
// that drops the low byte gets v.
uint8_t SixteenBitsRounded(uint8_t value);

// Colour profiles: an RGB one whose red and green primaries are sRGB's
// green and red (stored green shows red), and a CMYK one whose ink shows
// with red and green swapped the same way.
std::vector<uint8_t> SwappedRgbProfile();
std::vector<uint8_t> SwappedCmykProfile();
// The naive CMYK ink of an RGB colour, as the writers store it.
void RgbToCmyk(const uint8_t* rgb, uint8_t* cmyk);

// Pixels with red and green exchanged: what a swapped profile shows right.
Pixels SwapRedGreen(const Pixels& pixels);

}  // namespace imaging::testing
