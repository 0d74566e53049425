// The EXIF orientation of a JPEG: cameras store the sensor's rows as they
// come and note in the APP1 Exif block how the picture must be turned to
// stand upright.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/picture.h"

namespace imaging {

// The orientation tag (1 to 8) of the first Exif block before the image
// data; 1 (upright) when there is none or it is damaged. Reads nothing
// outside [data, data + size).
int ReadExifOrientation(const uint8_t* data, size_t size);

// The orientation tag of an Exif block as PNG's eXIf and WebP's EXIF
// chunks hold it: a TIFF header and its first directory, after an
// "Exif\0\0" mark that some writers put first. 1 when there is none.
int ReadTiffOrientation(const uint8_t* data, size_t size);

// The orientation (1 to 8) a PNG's eXIf chunk, a WebP's EXIF chunk, a
// TIFF's own first directory or a JPEG's Exif block gives; 1 when there is
// none, it is damaged, or the kind has no such thing.
int ReadStoredOrientation(const uint8_t* data, size_t size);

// The stored pixels turned upright for `orientation` (1 to 8; anything else
// leaves them as they are). Orientations 5 to 8 swap width and height.
Pixels ApplyExifOrientation(const Pixels& stored, int orientation);

}  // namespace imaging
