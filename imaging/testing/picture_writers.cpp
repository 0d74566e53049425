/*
 * Draws small opaque test pictures with known colours, reads and compares pixel values, and makes
 * a bitmap whose header lies about its size. The drawing functions place pixels through SetPixel,
 * on four-byte RGBA rows without padding.
 */
#include "imaging/testing/picture_writers.h"

#include <algorithm>
#include <cstdlib>

namespace imaging::testing {
namespace {

void SetPixel(Pixels& pixels, int x, int y, uint32_t colour) {
  uint8_t* p = &pixels.rgba[(size_t(y) * pixels.width + x) * 4];
  p[0] = uint8_t(colour >> 16), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour), p[3] = 255;
}

}  // namespace

Pixels SolidPixels(int width, int height, uint32_t colour) {
  Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(pixels, x, y, colour);
  return pixels;
}

// Needs at least one colour and a positive bandHeight. With three colours and bands of 4, row 13
// is in band 3 and takes the first colour again.
Pixels StripedPixels(int width, int height, const std::vector<uint32_t>& colours, int bandHeight) {
  Pixels pixels = SolidPixels(width, height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(pixels, x, y, colours[size_t(y / bandHeight) % colours.size()]);
  return pixels;
}

Pixels QuadrantPixels(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                      uint32_t bottomRight) {
  Pixels pixels = SolidPixels(width, height, 0);
  // Odd sizes give the extra column or row to the left or top: width 5 splits into 3 and 2.
  const int midX = (width + 1) / 2, midY = (height + 1) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixel(pixels, x, y, y < midY ? (x < midX ? topLeft : topRight) : (x < midX ? bottomLeft : bottomRight));
  return pixels;
}

uint8_t AlphaAt(const Pixels& pixels, int x, int y) { return pixels.rgba[(size_t(y) * pixels.width + x) * 4 + 3]; }

// The largest difference in one channel, not the sum.
int ColourDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {16, 8, 0}) worst = std::max(worst, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
  return worst;
}

std::vector<uint8_t> BmpClaimingSize(int32_t width, int32_t height) {
  std::vector<uint8_t> out = EncodeBmp(SolidPixels(2, 2, 0x808080));
  for (int i = 0; i < 4; ++i) {
    // Overwrites the little-endian width at offset 18 and height at 22; the pixel data stays that
    // of a 2 x 2 picture.
    out[18 + size_t(i)] = uint8_t(uint32_t(width) >> (8 * i));
    out[22 + size_t(i)] = uint8_t(uint32_t(height) >> (8 * i));
  }
  return out;
}

}  // namespace imaging::testing
