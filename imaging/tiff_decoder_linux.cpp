// TIFF through libtiff: strips or tiles, 8 or 16 bits, RGB, grey, CMYK,
// JPEG-in-TIFF, the first page, read from the file as the library asks.
#include <tiffio.h>

#include <memory>

#include "imaging/colour_profile.h"
#include "imaging/library_decoding_linux.h"

namespace imaging::library {
namespace {

// libtiff's largest single allocation (a strip): a forged size in a header
// asks for no more.
constexpr tmsize_t kMaxTiffAllocation = 256 << 20;

// The handle libtiff passes back is the Source given to TIFFClientOpenExt. The callbacks from here
// to TiffUnmap are the only way libtiff reaches the file.
tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
  // Cast to size_t, a negative count would turn into a huge one.
  if (count < 0) return -1;
  return tmsize_t(static_cast<Source*>(handle)->Read(static_cast<uint8_t*>(buffer), size_t(count)));
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
// The offset is unsigned, so a step back arrives as a wrapped number, and the addition wraps it
// round again: from 100, an offset of -4 gives 96. With SEEK_SET the offset is used as it is.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  uint64_t at = offset;
  if (whence == SEEK_CUR) at = source->Tell() + offset;
  if (whence == SEEK_END) at = source->Size() + offset;
  if (!source->Seek(at)) return toff_t(-1);
  return at;
}
// The Source belongs to DecodeTiff's caller, so closing the TIFF leaves it alone.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<Source*>(handle)->Size(); }
// 0 means that there is no mapping, and libtiff then reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// A result other than 0 tells libtiff that the message was dealt with, so its global handlers
// print nothing.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The layout the rows are read in whole samples: 8 or 16 bits, all
// samples of a pixel together, grey, RGB or CMYK ink.
struct TiffLayout {
  // DecodeTiff fills width to planar from the tags. ReadAsSamples then sets the alpha fields and
  // may change the photometric, so it has to run before any row is converted.
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t alpha = EXTRASAMPLE_UNSPECIFIED;  // what the first extra sample is
  bool hasAlpha = false;
};

// One stored row of samples into RGBA.
void TiffRowToRgba(const TiffLayout& layout, const uint8_t* in, uint8_t* out, CmykConverter* cmyk) {
  const size_t width = layout.width;
  const uint32_t maximum = layout.bits == 16 ? 65535 : 255;
  // Fetches sample c of pixel x as 8 bits. Samples of a pixel lie together, so with 4 samples,
  // sample 1 of pixel 2 is at index 9; at 16 bits its bytes start at 18.
  const auto sample = [&](size_t x, int c) -> uint8_t {
    const size_t index = x * layout.samples + size_t(c);
    if (layout.bits == 8) return in[index];
    uint16_t value;
    std::memcpy(&value, in + index * 2, 2);  // libtiff has swapped it to our order
    return To8(value, maximum);
  };
  // The four inks go into the output row first and are turned into RGBA in place, so no second
  // buffer is needed. Samples after the fourth are ignored.
  if (layout.photometric == PHOTOMETRIC_SEPARATED) {
    for (size_t x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) out[x * 4 + size_t(c)] = sample(x, c);
    if (cmyk != nullptr) {
      cmyk->Row(out, out, int(width));
      return;
    }
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = &out[x * 4];
      // Without a converter the ink is turned by plain arithmetic: each channel is what its ink
      // leaves, scaled by what black leaves. Ink 51 with black 55 gives 204 * 200 / 255 = 160.
      // Black is read from p[3] before alpha overwrites it.
      const int k = 255 - p[3];
      p[0] = uint8_t((255 - p[0]) * k / 255), p[1] = uint8_t((255 - p[1]) * k / 255);
      p[2] = uint8_t((255 - p[2]) * k / 255), p[3] = 255;
    }
    return;
  }
  const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK;
  if (!grey && layout.bits == 8 && layout.samples == 3) {  // the common case, without a sample at a time
    for (size_t x = 0; x < width; ++x) out[x * 4] = in[x * 3], out[x * 4 + 1] = in[x * 3 + 1], out[x * 4 + 2] = in[x * 3 + 2], out[x * 4 + 3] = 255;
    return;
  }
  // Also the index of the alpha sample, which comes right after the colours: 1 for grey, 3 for
  // RGB.
  const int colours = grey ? 1 : 3;
  for (size_t x = 0; x < width; ++x) {
    uint8_t* p = &out[x * 4];
    if (grey)
      p[0] = p[1] = p[2] = sample(x, 0);
    else
      p[0] = sample(x, 0), p[1] = sample(x, 1), p[2] = sample(x, 2);
    p[3] = layout.hasAlpha ? sample(x, colours) : 255;
  }
  // Associated alpha is stored multiplied into the colours, so it is divided out here.
  // Unassociated alpha already has the form the rest of the code gets from this function.
  if (layout.hasAlpha && layout.alpha == EXTRASAMPLE_ASSOCALPHA) Unpremultiply(out, width);
}

// The layouts read as samples; everything else goes through libtiff's
// RGBA reader (palettes, 1 to 4 bits, YCbCr, planes apart, LogLuv...).
bool ReadAsSamples(TIFF* tiff, TiffLayout& layout) {
  // Returns true when ReadTiffSamples can take the file. It also settles the alpha fields and may
  // switch the JPEG colour mode, so it must be called before any pixels are read.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  // Old-style JPEG is left to the RGBA reader, whatever the other tags say.
  if (compression == COMPRESSION_OJPEG) return false;
  if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
    // libjpeg turns JPEG-in-TIFF's YCbCr into RGB itself.
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    layout.photometric = PHOTOMETRIC_RGB;
  }
  // Planes stored apart would break the indexing in TiffRowToRgba, which expects a pixel's samples
  // side by side.
  if (layout.planar != PLANARCONFIG_CONTIG || (layout.bits != 8 && layout.bits != 16)) return false;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  // The tag lists the meaning of each sample beyond the colours. Only the first one is looked at.
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra != nullptr)
    layout.alpha = extra[0];
  // An extra sample of unspecified meaning is not taken for alpha, so such a picture comes out
  // opaque.
  const bool alphaKnown = layout.alpha == EXTRASAMPLE_ASSOCALPHA || layout.alpha == EXTRASAMPLE_UNASSALPHA;
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      // Grey needs a second sample for alpha and RGB a fourth, so a tag that promises alpha
      // without the sample is ignored.
      layout.hasAlpha = layout.samples >= 2 && alphaKnown;
      return layout.samples >= 1;
    case PHOTOMETRIC_RGB:
      layout.hasAlpha = layout.samples >= 4 && alphaKnown;
      return layout.samples >= 3;
    case PHOTOMETRIC_SEPARATED: {
      // Other ink sets have no fixed meaning for their samples, so only CMYK is read here.
      uint16_t inks = INKSET_CMYK;
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
      return inks == INKSET_CMYK && layout.samples >= 4;
    }
    default:
      return false;
  }
}

// What both readers hand back: the rows gathered so far and the reason for stopping. DecodeTiff
// looks at the failure first and takes the pixels only when there is none.
struct TiffRows {
  RowReducer reducer;
  LoadFailure failure = LoadFailure::kNone;
};

// Feeds the reducer rows from top to bottom, taking them from whole strips, single scanlines or
// rows of tiles. On an error or a cancel it sets the failure and returns, leaving the reducer
// partly filled.
void ReadTiffSamples(TIFF* tiff, const TiffLayout& layout, CmykConverter* cmyk, const std::atomic<bool>* cancelled,
                     TiffRows& read) {
  // Bytes in one row as the layout describes it: 1000 pixels of 16-bit RGB take 1000 * 3 * 2 =
  // 6000.
  const size_t storedRow = size_t(layout.width) * layout.samples * (layout.bits / 8);
  std::vector<uint8_t> rgba(size_t(layout.width) * 4);
  const bool plainRgb = layout.photometric == PHOTOMETRIC_RGB && layout.bits == 8 && layout.samples == 3;
  if (!TIFFIsTiled(tiff)) {
    // The row code reads storedRow bytes, so a shorter scanline from libtiff would be read past
    // its end.
    if (TIFFScanlineSize64(tiff) < uint64_t(storedRow)) {
      read.failure = LoadFailure::kBroken;
      return;
    }
    const auto emit = [&](const uint8_t* row) {
      // Plain 8-bit RGB goes to the reducer as stored, without passing through the RGBA row.
      if (plainRgb) {
        read.reducer.AddRgb(row);
        return;
      }
      TiffRowToRgba(layout, row, rgba.data(), cmyk);
      read.reducer.Add(rgba.data());
    };
    // Whole strips where they are small: a compressed strip decoded in one
    // go costs far less than row by row. A picture of one huge strip (an
    // uncompressed scan) is read a row at a time instead.
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A file without the tag gets the largest 32-bit number as its default, meaning one strip for
    // everything, hence the minimum with the height.
    const uint64_t stripBytes = uint64_t(std::min(rowsPerStrip, layout.height)) * storedRow;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Strips of up to 16 MB are taken whole. libtiff's strip size must match the computed one
    // exactly, because rows are picked out of the buffer at multiples of storedRow.
    if (rowsPerStrip > 0 && stripBytes <= (16u << 20) && compression != COMPRESSION_JPEG &&
        uint64_t(TIFFStripSize64(tiff)) == stripBytes) {
      std::vector<uint8_t> strip(static_cast<size_t>(stripBytes));
      // The last strip may be short: 100 rows at 64 a strip are read as 64 and then 36.
      for (uint32_t top = 0, index = 0; top < layout.height; top += rowsPerStrip, ++index) {
        if (Cancelled(cancelled)) {
          read.failure = LoadFailure::kCancelled;
          return;
        }
        const uint32_t rows = std::min(rowsPerStrip, layout.height - top);
        const tmsize_t wanted = tmsize_t(uint64_t(rows) * storedRow);
        // Fewer bytes than asked for counts as broken, so rows left over from the strip before are
        // not passed on.
        if (TIFFReadEncodedStrip(tiff, index, strip.data(), wanted) != wanted) {
          read.failure = LoadFailure::kBroken;
          return;
        }
        for (uint32_t y = 0; y < rows; ++y) emit(&strip[size_t(y) * storedRow]);
      }
      return;
    }
    // Sized by libtiff's own row, which may be longer than storedRow, since TIFFReadScanline fills
    // all of it.
    std::vector<uint8_t> line(size_t(TIFFScanlineSize64(tiff)));
    for (uint32_t y = 0; y < layout.height; ++y) {
      if (Cancelled(cancelled)) {
        read.failure = LoadFailure::kCancelled;
        return;
      }
      if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) {
        read.failure = LoadFailure::kBroken;
        return;
      }
      emit(line.data());
    }
    return;
  }
  // Both stay 0 when the tags are missing. They are the steps of the loops below, which would not
  // advance by 0, so 0 is refused.
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
  const uint64_t tileRow = uint64_t(tileWidth) * layout.samples * (layout.bits / 8);
  if (tileWidth == 0 || tileHeight == 0 || uint64_t(TIFFTileSize64(tiff)) < tileRow * tileHeight || tileRow * tileHeight > uint64_t(kMaxTiffAllocation)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  // A picture lower than one tile needs only its own rows in the band.
  const uint32_t bandRows = std::min(tileHeight, layout.height);
  // A row of tiles is held whole: tall tiles across a wide picture are
  // refused before that costs more than a strip may.
  if (uint64_t(storedRow) * bandRows > uint64_t(kMaxTiffAllocation)) {
    read.failure = LoadFailure::kTooLarge;
    return;
  }
  // libtiff writes a full tile even where it sticks out over the picture's edge, so the buffer has
  // the full size.
  std::vector<uint8_t> tile(size_t(TIFFTileSize64(tiff)));
  std::vector<uint8_t> band(storedRow * bandRows);
  for (uint32_t top = 0; top < layout.height; top += tileHeight) {
    const uint32_t rows = std::min(tileHeight, layout.height - top);
    for (uint32_t left = 0; left < layout.width; left += tileWidth) {
      if (Cancelled(cancelled)) {
        read.failure = LoadFailure::kCancelled;
        return;
      }
      if (TIFFReadTile(tiff, tile.data(), left, top, 0, 0) < 0) {
        read.failure = LoadFailure::kBroken;
        return;
      }
      // Cuts off the part of a tile beyond the right edge: at width 300 with tiles of 256, the
      // second tile gives 44 pixels, in 8-bit RGB 132 bytes at offset 768.
      const size_t bytes = size_t(std::min(tileWidth, layout.width - left)) * layout.samples * (layout.bits / 8);
      const size_t offset = size_t(left) * layout.samples * (layout.bits / 8);
      for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(&band[y * storedRow + offset], &tile[size_t(y) * size_t(tileRow)], bytes);
    }
    // A row is complete only once every tile across has been copied, so the band is converted
    // after the inner loop.
    for (uint32_t y = 0; y < rows; ++y) {
      TiffRowToRgba(layout, &band[y * storedRow], rgba.data(), cmyk);
      read.reducer.Add(rgba.data());
    }
  }
}

// Lets libtiff turn the less usual layouts into RGBA, a band of rows at a time. Only the size is
// used from the layout; libtiff reads the other tags itself.
void ReadTiffRgba(TIFF* tiff, const TiffLayout& layout, int orientation, const std::atomic<bool>* cancelled,
                  TiffRows& read) {
  // libtiff writes its reason here. It is not passed on; the caller gets only the kind of failure.
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff, message)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  TIFFRGBAImage image;
  if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) {
    read.failure = LoadFailure::kBroken;
    return;
  }
  // Asked for the file's own orientation, libtiff hands the rows over as
  // stored, top first; they are turned upright with the other kinds.
  image.req_orientation = uint16_t(orientation);
  // With alpha present, libtiff's RGBA reader gives colours multiplied by it, so each row is
  // divided out again before the reducer sees it.
  const bool premultiplied = image.alpha != 0;
  // Bands of rows: a few megabytes of libtiff's packed pixels at a time.
  const uint32_t bandRows = std::max<uint32_t>(1, std::min<uint32_t>(layout.height, (8u << 20) / (layout.width * 4)));
  std::vector<uint32_t> raster(size_t(layout.width) * bandRows);
  for (uint32_t top = 0; top < layout.height && read.failure == LoadFailure::kNone; top += bandRows) {
    if (Cancelled(cancelled)) {
      read.failure = LoadFailure::kCancelled;
      // Leaves the loop rather than the function, so that TIFFRGBAImageEnd below still frees what
      // the image holds.
      break;
    }
    const uint32_t rows = std::min(bandRows, layout.height - top);
    // Tells libtiff which stored row the band starts at; the raster itself is filled from its
    // beginning each time.
    image.row_offset = int(top);
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster.data(), layout.width, rows)) {
      read.failure = LoadFailure::kBroken;
      break;
    }
    for (uint32_t y = 0; y < rows; ++y) {
      auto* row = reinterpret_cast<uint8_t*>(&raster[size_t(y) * layout.width]);
      // ABGR packed in a 32-bit word: R, G, B, A bytes in our order.
      for (uint32_t x = 0; x < layout.width; ++x) {
        // The row is the same memory as the raster, so the whole pixel is copied out before its
        // four bytes are overwritten.
        const uint32_t pixel = raster[size_t(y) * layout.width + x];
        row[x * 4 + 0] = uint8_t(TIFFGetR(pixel)), row[x * 4 + 1] = uint8_t(TIFFGetG(pixel));
        row[x * 4 + 2] = uint8_t(TIFFGetB(pixel)), row[x * 4 + 3] = uint8_t(TIFFGetA(pixel));
      }
      if (premultiplied) Unpremultiply(row, layout.width);
      read.reducer.Add(row);
    }
  }
  TIFFRGBAImageEnd(&image);
}

}  // namespace

// Checks the size, collects orientation and profile, and sets up the reducer for the size the
// caller needs. Then one of the two readers fills it, and the result is turned upright. Failures
// come back as a LoadFailure in place of the picture.
Loaded<LibraryPicture> DecodeTiff(Source& source, const Fit* fit, const std::atomic<bool>* cancelled) {
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return LoadFailure::kBroken;
  // Has to be set before opening, since libtiff already reads the first directory then and
  // allocates for it.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffQuiet, nullptr);
  // "m": no memory mapping, every byte comes through the source.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite,
                                                                 TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap,
                                                                 options.get()));
  if (!tiff) return LoadFailure::kBroken;
  TiffLayout layout;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &layout.height) || layout.width == 0 || layout.height == 0)
    return LoadFailure::kBroken;
  // Comes before the row buffers and the reducer, whose sizes follow from these numbers.
  if (!WithinLimits(layout.width, layout.height)) return LoadFailure::kTooLarge;
  // The defaulted calls fill in TIFF's own default when a tag is missing, such as one sample a
  // pixel and 1 bit, which sends the file to the RGBA reader.
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &layout.planar);
  // This tag has no default in libtiff, so a file without it is taken as grey with 0 as black.
  if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &layout.photometric)) layout.photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  // Values outside 1 to 8 have no meaning, and the picture is then shown as stored.
  if (orientation < 1 || orientation > 8) orientation = ORIENTATION_TOPLEFT;

  Stored stored;
  stored.width = int(layout.width), stored.height = int(layout.height), stored.orientation = orientation;
  uint32_t profileSize = 0;
  void* profile = nullptr;
  // The bytes belong to the open TIFF, so they are copied to outlive it.
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile != nullptr && profileSize > 0)
    stored.profile.assign(static_cast<uint8_t*>(profile), static_cast<uint8_t*>(profile) + profileSize);
  const auto needed = NeededSize(layout.width, layout.height, orientation, fit);
  if (!needed) return LoadFailure::kTooLarge;

  TiffRows read;
  // Set up with the stored size, before orientation, because both readers deliver rows as stored.
  // The reduction lets a large picture shrink while it is read instead of being held whole.
  read.reducer.Reset(int(layout.width), int(layout.height),
                     ReductionFor(layout.width, layout.height, needed->width, needed->height));
  if (ReadAsSamples(tiff.get(), layout)) {
    std::unique_ptr<CmykConverter> cmyk;
    // Tested after ReadAsSamples, which may have changed the photometric.
    if (layout.photometric == PHOTOMETRIC_SEPARATED) {
      // The ink goes through its profile here; the RGB result needs none.
      cmyk = CmykConverter::Make(stored.profile.data(), stored.profile.size(), false);
      stored.profile.clear();
    }
    ReadTiffSamples(tiff.get(), layout, cmyk.get(), cancelled, read);
  } else {
    // libtiff's reader gives RGB, which a profile for ink no longer describes, so the profile is
    // dropped here too.
    if (layout.photometric == PHOTOMETRIC_SEPARATED) stored.profile.clear();
    ReadTiffRgba(tiff.get(), layout, orientation, cancelled, read);
  }
  if (read.failure != LoadFailure::kNone) return read.failure;
  // No failure was reported, but a picture with rows missing still counts as broken.
  if (!read.reducer.Complete()) return LoadFailure::kBroken;
  stored.pixels = read.reducer.Take();
  // Turning comes last, on the reduced pixels, using the orientation stored with them.
  return Upright(std::move(stored));
}

}  // namespace imaging::library
