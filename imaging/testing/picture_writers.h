// The picture writers (imaging/picture_writers.h) under the tests' names,
// and a few patterns to fill them with and to check what was decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/picture.h"
#include "imaging/picture_writers.h"

namespace imaging::testing {

using writers::ColourAt;
using writers::EncodeBmp;
using writers::EncodeGif;
using writers::EncodeIcon;
using writers::EncodeJpeg;
using writers::GifOptions;
using writers::IconOptions;
using writers::IndexedIcon;
using writers::JpegOptions;
using writers::WmfDrawing;
using writers::WriteBmp;
using writers::WriteBytes;
using writers::WriteGif;
using writers::WriteJpeg;

// Patterns. Colours are 0xRRGGBB.
Pixels SolidPixels(int width, int height, uint32_t colour);
// Horizontal bands of bandHeight rows, top to bottom, the colours repeating.
Pixels StripedPixels(int width, int height, const std::vector<uint32_t>& colours, int bandHeight);
// Four quadrants; the left and upper halves get the extra column/row of an odd size.
Pixels QuadrantPixels(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                      uint32_t bottomRight);
uint8_t AlphaAt(const Pixels& pixels, int x, int y);
// The largest difference of one channel between two colours.
int ColourDistance(uint32_t a, uint32_t b);

// A BMP of a few bytes whose header claims width x height (24 bits): what
// a decoder that trusts headers allocates for.
std::vector<uint8_t> BmpClaimingSize(int32_t width, int32_t height);

}  // namespace imaging::testing
