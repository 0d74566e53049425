// Little CMS 2 does the conversions. Transforms are made per picture: a
// profile is a few kilobytes and the transform of a few thousand rows costs
// far less than their decoding.
#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "imaging/colour_profile.h"

namespace imaging {
namespace {

// lcms reports errors through a global handler; a damaged profile is
// normal input, nothing to print.
void Quiet(cmsContext, cmsUInt32Number, const char*) {}

// Constructing one installs the handler as a side effect. The function-local statics in Open and
// ProfileFromChromaticities run it once each, before that function's first call into lcms;
// installing the same handler twice changes nothing.
struct Silenced {
  Silenced() { cmsSetLogErrorHandler(Quiet); }
};

// The caller owns the handle and must close it. The upper limit of 64 MiB also keeps `size` inside
// cmsUInt32Number, so the cast below loses nothing.
cmsHPROFILE Open(const uint8_t* profile, size_t size) {
  static const Silenced silenced;
  if (profile == nullptr || size < 132 || size > (64u << 20)) return nullptr;
  return cmsOpenProfileFromMem(profile, cmsUInt32Number(size));
}

}  // namespace

// Works row by row in place. Every refusal comes before the first row is touched, so a false
// return leaves the pixels as they were.
bool ConvertToSrgb(Pixels& pixels, const uint8_t* profile, size_t size) {
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  cmsHPROFILE source = Open(profile, size);
  if (source == nullptr) return false;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source);
  // A device link profile joins two device spaces directly and has no connection space to chain
  // with sRGB, so it is refused even when its input side is RGB or grey.
  if ((space != cmsSigRgbData && space != cmsSigGrayData) || cmsGetDeviceClass(source) == cmsSigLinkClass) {
    cmsCloseProfile(source);
    return false;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool grey = space == cmsSigGrayData;
  // Grey pictures come as RGBA with R = G = B: the red channel is the grey.
  cmsHTRANSFORM transform =
      grey ? cmsCreateTransform(source, TYPE_GRAY_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
           : cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  // A finished transform no longer needs its profiles. Closing both before the null check means
  // the failure path has nothing left to release.
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  if (transform == nullptr) return false;
  const size_t width = size_t(pixels.width);
  std::vector<uint8_t> in, out;
  // Grey needs buffers of its own because the layouts differ: one byte a pixel goes in and three
  // come out. RGBA has the same layout on both sides and is converted within the row.
  if (grey) in.resize(width), out.resize(width * 3);
  for (size_t y = 0; y < size_t(pixels.height); ++y) {
    uint8_t* row = &pixels.rgba[y * width * 4];
    if (!grey) {
      cmsDoTransform(transform, row, row, cmsUInt32Number(width));
      continue;
    }
    for (size_t x = 0; x < width; ++x) in[x] = row[x * 4];
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(width));
    // Three of the four bytes are written back, so the alpha stays as stored.
    for (size_t x = 0; x < width; ++x) std::copy_n(&out[x * 3], 3, &row[x * 4]);
  }
  cmsDeleteTransform(transform);
  return true;
}

std::unique_ptr<CmykConverter> CmykConverter::Make(const uint8_t* profile, size_t size, bool inverted) {
  cmsHPROFILE source = Open(profile, size);
  if (source == nullptr) return nullptr;
  if (cmsGetColorSpace(source) != cmsSigCmykData) {
    cmsCloseProfile(source);
    return nullptr;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // The reversed type reads a stored 255 as no ink and 0 as full ink. CMYK input carries no alpha
  // to copy, so Row fills that byte itself.
  cmsHTRANSFORM transform = cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_RGBA_8,
                                               INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(source);
  if (transform == nullptr) return nullptr;
  // The constructor is private, which std::make_unique cannot reach. From here the object owns the
  // transform, and it is never null.
  return std::unique_ptr<CmykConverter>(new CmykConverter(transform));
}

CmykConverter::~CmykConverter() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

// `scratch_` is kept between calls to reuse its memory, so two threads must not call Row on the
// same converter at once.
void CmykConverter::Row(const uint8_t* cmyk, uint8_t* rgba, int width) {
  if (width <= 0) return;
  const size_t bytes = size_t(width) * 4;
  // The transform reads its input while it writes: a row converted in place
  // goes through a copy.
  scratch_.assign(cmyk, cmyk + bytes);
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), scratch_.data(), rgba, cmsUInt32Number(width));
  for (size_t x = 0; x < size_t(width); ++x) rgba[x * 4 + 3] = 255;
}

std::vector<uint8_t> ProfileFromChromaticities(const Chromaticities& space, double gamma) {
  static const Silenced silenced;
  const double values[] = {space.whiteX, space.whiteY, space.redX,  space.redY,
                           space.greenX, space.greenY, space.blueX, space.blueY};
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // gamma test below does the same.
  for (double v : values)
    if (!(v > 0 && v < 1)) return {};
  if (!(gamma >= -1 && gamma < 100) || (gamma > 0 && gamma < 0.01)) return {};
  const cmsCIExyY white{space.whiteX, space.whiteY, 1.0};
  const cmsCIExyYTRIPLE primaries{{space.redX, space.redY, 1.0},
                                  {space.greenX, space.greenY, 1.0},
                                  {space.blueX, space.blueY, 1.0}};
  cmsToneCurve* curve = nullptr;
  if (gamma > 0) {
    curve = cmsBuildGamma(nullptr, gamma);
  } else if (gamma == 0) {
    // Type 4 takes g, a, b, c, d: linear = (a * stored + b) ^ g from d upwards and c * stored
    // below it. A stored 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214.
    const double srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  } else {
    // Same form with BT.709's numbers. The two pieces meet at the stored value 0.081, where both
    // give about 0.018.
    const double bt709[] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    curve = cmsBuildParametricToneCurve(nullptr, 4, bt709);
  }
  if (curve == nullptr) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // All three channels point at this one curve, so it is freed once. The profile holds its own
  // copy.
  cmsFreeToneCurve(curve);
  if (profile == nullptr) return {};
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  // The first call, without a buffer, gives the size; the second writes the bytes. If either fails
  // the result is empty, the same answer as for refused input.
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace imaging
