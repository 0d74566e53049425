// HEIF, HEIC and AVIF through libheif: the primary image with its own
// transforms, 8 to 12 bits, alpha, its colr profile or nclx colour space.
#include <libheif/heif.h>

#include <memory>
#include <thread>

#include "imaging/colour_profile.h"
#include "imaging/library_decoding_linux.h"

namespace imaging::library {
namespace {

using HeifContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using HeifHandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

// The colour space a HEIF's nclx box names, as a profile; empty for BT.709
// primaries (sRGB's) and for what is left unspecified.
std::vector<uint8_t> NclxProfile(const heif_color_profile_nclx& nclx) {
  if (nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
      nclx.color_primaries == heif_color_primaries_unspecified)
    return {};
  const Chromaticities space{nclx.color_primary_white_x, nclx.color_primary_white_y, nclx.color_primary_red_x,
                             nclx.color_primary_red_y,   nclx.color_primary_green_x, nclx.color_primary_green_y,
                             nclx.color_primary_blue_x,  nclx.color_primary_blue_y};
  double gamma = 0;  // the sRGB curve, which Display P3 shares
  switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      gamma = -1;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      gamma = 2.2;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      gamma = 2.8;
      break;
    case heif_transfer_characteristic_linear:
      gamma = 1;
      break;
    default:
      break;
  }
  return ProfileFromChromaticities(space, gamma);
}

std::vector<uint8_t> HeifProfile(const heif_image_handle* handle) {
  std::vector<uint8_t> profile;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    profile.resize(heif_image_handle_get_raw_color_profile_size(handle));
    if (profile.empty() || heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
      profile.clear();
    return profile;
  }
  // libheif hands over the colour space even when it says it is wrong
  // (unknown primaries): it is freed either way, used only when right.
  heif_color_profile_nclx* nclx = nullptr;
  const bool read = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
  if (read && nclx != nullptr) profile = NclxProfile(*nclx);
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  return profile;
}

// The YCbCr (or grey) planes a HEIF's decoder gives, as libheif itself
// would turn them into RGB: the matrix and range its nclx box names (else
// BT.601, full range, as libheif takes it), each chroma sample for the
// pixels it covers. False for layouts left to libheif.
bool ReducePlanes(const heif_image* image, const heif_image_handle* handle, const Needed& needed,
                  RowReducer& reducer) {
  const heif_colorspace space = heif_image_get_colorspace(image);
  const heif_chroma chroma = heif_image_get_chroma_format(image);
  const bool grey = space == heif_colorspace_monochrome;
  const bool rgb = space == heif_colorspace_RGB && chroma == heif_chroma_444;
  if (!grey && !rgb &&
      !(space == heif_colorspace_YCbCr &&
        (chroma == heif_chroma_420 || chroma == heif_chroma_422 || chroma == heif_chroma_444)))
    return false;
  // RGB planes stand where Y, Cb and Cr would: G, B, R, as the identity
  // matrix orders them.
  const heif_channel first = rgb ? heif_channel_G : heif_channel_Y;
  const int width = heif_image_get_width(image, first), height = heif_image_get_height(image, first);
  const int bits = heif_image_get_bits_per_pixel_range(image, first);
  if (width <= 0 || height <= 0 || !WithinLimits(width, height) || bits < 8 || bits > 16) return false;
  const int shiftX = chroma == heif_chroma_444 || grey ? 0 : 1, shiftY = chroma == heif_chroma_420 ? 1 : 0;
  struct Plane {
    const uint8_t* data = nullptr;
    int stride = 0;
    int bits = 8;
    int width = 0, height = 0;
  };
  const auto plane = [&](heif_channel channel) {
    Plane p;
    if (!heif_image_has_channel(image, channel)) return p;
    p.data = heif_image_get_plane_readonly(image, channel, &p.stride);
    p.bits = heif_image_get_bits_per_pixel_range(image, channel);
    p.width = heif_image_get_width(image, channel), p.height = heif_image_get_height(image, channel);
    return p;
  };
  const Plane luma = plane(first), cb = plane(rgb ? heif_channel_B : heif_channel_Cb),
              cr = plane(rgb ? heif_channel_R : heif_channel_Cr);
  const Plane alpha = plane(heif_channel_Alpha);
  if (luma.data == nullptr || luma.bits != bits) return false;
  if (!grey) {
    const int chromaWidth = (width + shiftX) >> shiftX, chromaHeight = (height + shiftY) >> shiftY;
    for (const Plane* p : {&cb, &cr})
      if (p->data == nullptr || p->bits != bits || p->width < chromaWidth || p->height < chromaHeight) return false;
  }
  const bool hasAlpha = alpha.data != nullptr && alpha.width >= width && alpha.height >= height &&
                        alpha.bits >= 8 && alpha.bits <= 16;

  // The matrix: BT.601 unless the colour space says another.
  double kr = 0.299, kb = 0.114;
  bool full = true, identity = false;
  heif_color_profile_nclx* nclx = nullptr;
  if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok || nclx == nullptr) {
    if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
    nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok && nclx != nullptr) {
      heif_nclx_color_profile_free(nclx);
      nclx = nullptr;
    }
  }
  if (rgb) {
    identity = true;
  } else if (nclx != nullptr) {
    full = nclx->full_range_flag != 0;
    switch (nclx->matrix_coefficients) {
      case heif_matrix_coefficients_RGB_GBR:
        identity = true;
        break;
      case heif_matrix_coefficients_ITU_R_BT_709_5:
        kr = 0.2126, kb = 0.0722;
        break;
      case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
      case heif_matrix_coefficients_ITU_R_BT_2020_2_constant_luminance:
        kr = 0.2627, kb = 0.0593;
        break;
      case heif_matrix_coefficients_SMPTE_240M:
        kr = 0.212, kb = 0.087;
        break;
      case heif_matrix_coefficients_US_FCC_T47:
        kr = 0.30, kb = 0.11;
        break;
      default:
        break;
    }
  }
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  const double maximum = double((1u << bits) - 1), scale = double(1u << (bits - 8));
  const double lumaOffset = full ? 0 : 16 * scale, lumaRange = full ? maximum : 219 * scale;
  const double chromaOffset = double(1u << (bits - 1)), chromaRange = full ? maximum : 224 * scale;
  const double crToR = 2 - 2 * kr, cbToB = 2 - 2 * kb;
  const double crToG = -crToR * kr / (1 - kr - kb), cbToG = -cbToB * kb / (1 - kr - kb);
  const auto sample = [](const Plane& p, int x, int y) -> uint32_t {
    const uint8_t* row = p.data + size_t(y) * size_t(p.stride);
    if (p.bits == 8) return row[x];
    uint16_t value;
    std::memcpy(&value, row + size_t(x) * 2, 2);
    return value;
  };
  const auto to8 = [](double v) { return uint8_t(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
  const uint32_t alphaMaximum = hasAlpha ? (1u << alpha.bits) - 1 : 255;
  const bool premultiplied = hasAlpha && heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;

  reducer.Reset(width, height, ReductionFor(width, height, needed.width, needed.height));
  std::vector<uint8_t> row(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &row[size_t(x) * 4];
      const double luminance = (double(std::min<uint32_t>(sample(luma, x, y), uint32_t(maximum))) - lumaOffset) / lumaRange;
      if (grey) {
        out[0] = out[1] = out[2] = to8(luminance);
      } else {
        const double u = (double(sample(cb, x >> shiftX, y >> shiftY)) - chromaOffset) / chromaRange;
        const double v = (double(sample(cr, x >> shiftX, y >> shiftY)) - chromaOffset) / chromaRange;
        if (identity) {
          const auto plain = [&](const Plane& p) { return double(sample(p, x >> shiftX, y >> shiftY)) / maximum; };
          out[0] = to8(plain(cr)), out[1] = to8(luminance), out[2] = to8(plain(cb));
        } else {
          out[0] = to8(luminance + crToR * v);
          out[1] = to8(luminance + crToG * v + cbToG * u);
          out[2] = to8(luminance + cbToB * u);
        }
      }
      out[3] = hasAlpha ? To8(std::min(sample(alpha, x, y), alphaMaximum), alphaMaximum) : 255;
    }
    if (premultiplied) Unpremultiply(row.data(), size_t(width));
    reducer.Add(row.data());
  }
  return reducer.Complete();
}

}  // namespace

Loaded<LibraryPicture> DecodeHeif(const uint8_t* data, size_t size, const Fit* fit,
                                  const std::atomic<bool>* cancelled) {
  HeifContext context(heif_context_alloc(), heif_context_free);
  if (!context) return LoadFailure::kBroken;
  // A phone's HEIC is a grid of tiles, decoded side by side.
  heif_context_set_max_decoding_threads(context.get(), int(std::max(1u, std::thread::hardware_concurrency())));
  // libheif refuses sizes beyond its own limits while it reads the boxes.
  const heif_error read = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
  if (read.code != heif_error_Ok)
    return read.subcode == heif_suberror_Security_limit_exceeded ? LoadFailure::kTooLarge : LoadFailure::kBroken;
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || primary == nullptr)
    return LoadFailure::kBroken;
  const HeifHandle handle(primary, heif_image_handle_release);
  // The size after the picture's own rotation and crop, which libheif
  // applies while it decodes.
  const int width = heif_image_handle_get_width(primary), height = heif_image_handle_get_height(primary);
  if (width <= 0 || height <= 0) return LoadFailure::kBroken;
  if (!WithinLimits(width, height)) return LoadFailure::kTooLarge;
  const auto needed = NeededSize(width, height, 1, fit);
  if (!needed) return LoadFailure::kTooLarge;
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;

  Stored stored;
  stored.profile = HeifProfile(primary);
  {
    // The decoder's own planes: converted to RGB here a row at a time, a
    // 48-megapixel photo never has an RGB copy of its own size.
    heif_image* planar = nullptr;
    // libheif 1.15 mirrors 8-bit pictures only: a deeper one with a mirror
    // transform is refused here, and is broken for the show.
    const heif_error error =
        heif_decode_image(primary, &planar, heif_colorspace_undefined, heif_chroma_undefined, nullptr);
    if (error.code != heif_error_Ok || planar == nullptr) {
      if (planar != nullptr) heif_image_release(planar);
      return LoadFailure::kBroken;
    }
    const HeifImage image(planar, heif_image_release);
    if (Cancelled(cancelled)) return LoadFailure::kCancelled;
    RowReducer reducer;
    if (ReducePlanes(planar, primary, *needed, reducer)) {
      stored.width = reducer.Width(), stored.height = reducer.Height();
      stored.pixels = reducer.Take();
      return Upright(std::move(stored));
    }
  }
  // Any other layout (RGB planes, an odd chroma) through libheif's own
  // conversion.
  const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* decodedImage = nullptr;
  if (heif_decode_image(primary, &decodedImage, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok ||
      decodedImage == nullptr)
    return LoadFailure::kBroken;
  const HeifImage image(decodedImage, heif_image_release);
  if (Cancelled(cancelled)) return LoadFailure::kCancelled;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decodedImage, heif_channel_interleaved, &stride);
  const int planeWidth = heif_image_get_width(decodedImage, heif_channel_interleaved);
  const int planeHeight = heif_image_get_height(decodedImage, heif_channel_interleaved);
  if (plane == nullptr || planeWidth <= 0 || planeHeight <= 0 || !WithinLimits(planeWidth, planeHeight))
    return LoadFailure::kBroken;
  const int channels = alpha ? 4 : 3;
  const int bits = deep ? heif_image_get_bits_per_pixel_range(decodedImage, heif_channel_interleaved) : 8;
  const uint32_t maximum = (1u << std::clamp(bits, 1, 16)) - 1;
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(decodedImage) != 0;

  RowReducer reducer;
  reducer.Reset(planeWidth, planeHeight, ReductionFor(planeWidth, planeHeight, needed->width, needed->height));
  std::vector<uint8_t> row(size_t(planeWidth) * 4);
  for (int y = 0; y < planeHeight; ++y) {
    const uint8_t* in = plane + size_t(y) * size_t(stride);
    for (size_t x = 0; x < size_t(planeWidth); ++x) {
      uint8_t* out = &row[x * 4];
      for (int c = 0; c < channels; ++c) {
        if (deep) {
          const size_t at = (x * size_t(channels) + size_t(c)) * 2;
          out[c] = To8(std::min<uint32_t>(maximum, uint32_t(in[at]) | uint32_t(in[at + 1]) << 8), maximum);
        } else {
          out[c] = in[x * size_t(channels) + size_t(c)];
        }
      }
      if (!alpha) out[3] = 255;
    }
    if (premultiplied) Unpremultiply(row.data(), size_t(planeWidth));
    reducer.Add(row.data());
  }
  stored.width = planeWidth, stored.height = planeHeight;
  stored.pixels = reducer.Take();
  return Upright(std::move(stored));
}

}  // namespace imaging::library
