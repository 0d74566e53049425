// Writes the seed corpora of the picture fuzz targets, one folder per
// target under the folder given: the test fixtures' pictures, made by the
// same writers, in every variant the tests use.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"

namespace {

using namespace imaging::testing;

// Makes the target's folder one level deep, so the parent must already exist; the result of mkdir
// is ignored, which lets a folder from an earlier run be reused.
void Write(const std::string& folder, const std::string& target, int& count, const std::vector<uint8_t>& bytes) {
  const std::string dir = folder + "/" + target;
  ::mkdir(dir.c_str(), 0755);
  // The empty test comes first, so an encoder that returned nothing uses up no number and creates
  // no file.
  if (!bytes.empty() && WriteBytes(dir + "/seed" + std::to_string(count++), bytes)) return;
  // A missing seed is reported and the run goes on, so the other targets still get their corpora.
  std::fprintf(stderr, "no seed %d for %s\n", count, target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  ::mkdir(folder.c_str(), 0755);
  imaging::Pixels picture = QuadrantPixels(24, 16, 0xD02010, 0x10C030, 0x2040D0, 0xF0E040);
  // Clears the alpha of row 12, columns 12 to 23 (bytes 1203 to 1247, every fourth), so that the
  // encoders get transparent pixels too.
  for (int x = 12; x < 24; ++x) picture.rgba[(size_t(12) * 24 + size_t(x)) * 4 + 3] = 0;
  const auto rgb = SwappedRgbProfile();
  const auto cmyk = SwappedCmykProfile();
  // One counter runs through all targets: if every seed succeeds, PNG gets seed0 to seed5 and WebP
  // starts at seed6.
  int n = 0;

  // Variant 0 is the plain file; each later one changes a single option. Orientation 6 is a
  // quarter turn, so the 24x16 picture stands upright as 16x24.
  for (int variant = 0; variant < 6; ++variant) {
    PngOptions png;
    png.orientation = variant == 1 ? 6 : 0;
    png.interlaced = variant == 2;
    png.sixteenBits = variant == 3;
    if (variant == 4) png.profile = rgb;
    png.chromaticities = variant == 5;
    Write(folder, "png_decoder_fuzz", n, EncodePng(picture, png));
  }
  for (int variant = 0; variant < 5; ++variant) {
    WebpOptions webp;
    webp.lossless = variant != 1;
    webp.frames = variant == 2 ? 3 : 1;
    webp.orientation = variant == 3 ? 6 : 0;
    if (variant == 4) webp.profile = rgb;
    Write(folder, "webp_decoder_fuzz", n, EncodeWebp(picture, webp));
  }
  for (int variant = 0; variant < 4; ++variant) {
    HeifOptions heif;
    heif.avif = variant == 1;
    heif.alpha = variant != 2;
    heif.bits = variant == 2 ? 10 : 8;
    heif.orientation = variant == 3 ? 6 : 0;
    if (variant == 3) heif.profile = rgb;
    Write(folder, "heif_decoder_fuzz", n, EncodeHeif(picture, heif));
  }
  // Some variants combine options: 2 is alpha with a quarter turn, 3 is tiles with 16 bits, 5 is
  // CMYK with its matching profile.
  for (int variant = 0; variant < 7; ++variant) {
    TiffOptions tiff;
    tiff.tiled = variant == 1 || variant == 3;
    tiff.sixteenBits = variant == 3;
    tiff.jpeg = variant == 4;
    tiff.cmyk = variant == 5;
    tiff.alpha = variant == 2;
    tiff.deflate = variant == 6;
    tiff.orientation = variant == 2 ? 6 : 0;
    if (variant == 5) tiff.profile = cmyk;
    Write(folder, "tiff_decoder_fuzz", n, EncodeTiff(picture, tiff));
  }
  Write(folder, "bmp_reader_fuzz", n, EncodeBmp(picture));
  // At four bytes a pixel this size would need 14,400,000,000 bytes, which leads the fuzzer to the
  // size checks made before allocation.
  Write(folder, "bmp_reader_fuzz", n, BmpClaimingSize(60000, 60000));
  GifOptions interlaced, clear;
  interlaced.interlaced = true;
  // The transparent colour is one of the picture's four, so a whole area turns clear, and the
  // frame starts away from the corner.
  clear.transparentColour = 0x10C030, clear.frameLeft = 3, clear.frameTop = 2;
  for (const GifOptions& options : {GifOptions{}, interlaced, clear})
    Write(folder, "gif_reader_fuzz", n, EncodeGif(picture, options));
  for (int bits : {1, 4, 8}) {
    IndexedIcon icon(16, 16);
    icon.palette = {0x000000, 0xD02010, 0x2040D0};
    for (size_t i = 0; i < icon.index.size(); i += 3) icon.index[i] = uint8_t(i % 3), icon.transparent[i] = false;
    Write(folder, "icon_reader_fuzz", n, EncodeIcon(icon, {bits, bits == 4, 5, 3}));
  }
  // The upright case and the three pure rotations, each as a JPEG and as a bare block, because the
  // target passes its input to both readers.
  for (int orientation : {1, 3, 6, 8}) {
    JpegOptions jpeg;
    jpeg.exifOrientation = orientation;
    Write(folder, "exif_reader_fuzz", n, EncodeJpeg(picture, jpeg));
    PngOptions png;
    png.orientation = orientation;
    // The bare block as PNG's eXIf holds it.
    Write(folder, "exif_reader_fuzz", n,
          {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0});
  }
  return 0;
}
