// PNG and TIFF files written byte by byte (no image library: the PNG's
// pixels in stored, uncompressed deflate blocks, the TIFF's in one
// uncompressed strip), and an ICC profile made to order, so that the same
// fixtures serve the tests of both platforms' decoders. Each writer puts in
// exactly the chunks or tags it is asked for: 8 or 16 bits, alpha, an Exif
// orientation, an embedded colour profile.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture.h"

namespace imaging::testing {

struct PlainPictureOptions {
  int bitsPerChannel = 8;  // 8 or 16
  bool alpha = false;      // stored with the alpha channel
  // 16 bits: the low byte of every channel (the high byte is the pixel's);
  // -1 repeats the high byte, so that 0xFF is 0xFFFF.
  int lowByte = -1;
  int orientation = 0;  // 1 to 8 writes it (PNG: an eXIf chunk); 0 writes none
  std::vector<uint8_t> iccProfile;  // PNG iCCP, TIFF tag 34675, when not empty
  bool animated = false;            // PNG: an APNG whose second frame is all black
};

std::vector<uint8_t> EncodePlainPng(const Pixels& pixels, const PlainPictureOptions& options = {});
std::vector<uint8_t> EncodePlainTiff(const Pixels& pixels, const PlainPictureOptions& options = {});

// An RGB display profile (ICC version 2, matrix and gamma 2.2 curves) whose
// red and green colorants are sRGB's green and red: a picture stored green
// means red through it. Only a reader that applies the profile shows the red.
std::vector<uint8_t> RedGreenSwapProfile();

// A JPEG's APP2 ICC_PROFILE marker for `profile`, put in after the start
// marker (one segment; the profile must be below 64 KB).
std::vector<uint8_t> WithIccProfileInJpeg(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& profile);

}  // namespace imaging::testing
