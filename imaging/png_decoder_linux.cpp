// PNG through libpng: the header's size read before anything is allocated,
// the rows reduced while they come, an APNG's first frame.
//
// libpng reports fatal errors with longjmp. The functions that call it keep
// every object with a destructor in a state struct made before setjmp, so
// the jump skips no destructor.
#include <png.h>

#include <csetjmp>
#include <memory>

#include "imaging/colour_profile.h"
#include "imaging/library_decoding_linux.h"

namespace imaging::library {
namespace {

// libpng's largest single allocation (a chunk): a forged size in a header
// asks for no more.
constexpr png_alloc_size_t kMaxPngChunk = 32 << 20;

struct PngState {
  Source* source = nullptr;
  const Fit* fit = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  RowReducer reducer;
  std::vector<uint8_t> row;
  std::vector<uint8_t> whole;  // an interlaced picture, which comes in passes
  Stored stored;
  LoadFailure failure = LoadFailure::kBroken;
  bool rowsDone = false;
};

void PngRead(png_structp png, png_bytep buffer, png_size_t count) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (state->source->Read(buffer, count) != count) png_error(png, "cut short");
}
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool Near(double a, double b, double within) { return a > b - within && a < b + within; }

// iCCP; else cHRM and gAMA made into a profile, unless they are sRGB's own
// (or an sRGB chunk says so).
void PngProfile(png_structp png, png_infop info, std::vector<uint8_t>& profile) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep data = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data != nullptr && length > 0) {
    profile.assign(data, data + length);
    return;
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) return;
  Chromaticities space = kSrgbChromaticities;
  const bool chrm = png_get_cHRM(png, info, &space.whiteX, &space.whiteY, &space.redX, &space.redY, &space.greenX,
                                 &space.greenY, &space.blueX, &space.blueY) != 0;
  double fileGamma = 0;
  const bool gama = png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0;
  const double srgb[] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  const double given[] = {space.whiteX, space.whiteY, space.redX,  space.redY,
                          space.greenX, space.greenY, space.blueX, space.blueY};
  bool srgbPrimaries = true;
  for (int i = 0; i < 8; ++i) srgbPrimaries = srgbPrimaries && Near(given[i], srgb[i], 0.01);
  const bool srgbCurve = !gama || Near(fileGamma, 1 / 2.2, 0.01);
  if ((!chrm || srgbPrimaries) && srgbCurve) return;
  profile = ProfileFromChromaticities(space, gama ? 1 / fileGamma : 0);
}

void PngEmitWhole(PngState* state, int width, int height) {
  for (int y = 0; y < height; ++y) state->reducer.Add(&state->whole[size_t(y) * size_t(width) * 4]);
}

void DecodePngInto(PngState* state) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
  if (png == nullptr) return;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    // Trouble after the last row (a damaged chunk at the end) costs nothing.
    if (state->rowsDone) state->failure = LoadFailure::kNone;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_user_limits(png, png_uint_32(kMaxPictureSide), png_uint_32(kMaxPictureSide));
  png_set_chunk_malloc_max(png, kMaxPngChunk);
  png_set_read_fn(png, state, PngRead);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (!WithinLimits(width, height)) {
    state->failure = LoadFailure::kTooLarge;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr)
    state->stored.orientation = ReadTiffOrientation(exif, exifLength);
  PngProfile(png, info, state->stored.profile);

  // Palettes, low bit depths and tRNS become RGB(A) 8; 16 bits are rounded
  // (scale, not strip); grey becomes RGB; no alpha becomes opaque alpha.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

  const auto needed = NeededSize(width, height, state->stored.orientation, state->fit);
  if (!needed) {
    state->failure = LoadFailure::kTooLarge;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  state->stored.width = int(width), state->stored.height = int(height);
  state->reducer.Reset(int(width), int(height), ReductionFor(width, height, needed->width, needed->height));
  if (passes > 1) {
    state->whole.resize(size_t(width) * height * 4);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        if (Cancelled(state->cancelled)) {
          state->failure = LoadFailure::kCancelled;
          png_destroy_read_struct(&png, &info, nullptr);
          return;
        }
        png_read_row(png, &state->whole[size_t(y) * width * 4], nullptr);
      }
    PngEmitWhole(state, int(width), int(height));
    state->whole = {};
  } else {
    state->row.resize(size_t(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (Cancelled(state->cancelled)) {
        state->failure = LoadFailure::kCancelled;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
      }
      png_read_row(png, state->row.data(), nullptr);
      state->reducer.Add(state->row.data());
    }
  }
  state->rowsDone = true;
  // An eXIf after the pixels is read with the end.
  png_read_end(png, info);
  if (state->stored.orientation == 1 && png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr)
    state->stored.orientation = ReadTiffOrientation(exif, exifLength);
  state->failure = LoadFailure::kNone;
  png_destroy_read_struct(&png, &info, nullptr);
}

}  // namespace

Loaded<LibraryPicture> DecodePng(Source& source, const Fit* fit, const std::atomic<bool>* cancelled) {
  PngState state;
  state.source = &source;
  state.fit = fit;
  state.cancelled = cancelled;
  // The header's size, before libpng sees it: a picture beyond the limits
  // is too large, not broken.
  uint8_t head[24];
  if (source.Read(head, sizeof head) != sizeof head || !source.Seek(0)) return LoadFailure::kBroken;
  const uint32_t width = uint32_t(head[16]) << 24 | head[17] << 16 | head[18] << 8 | head[19];
  const uint32_t height = uint32_t(head[20]) << 24 | head[21] << 16 | head[22] << 8 | head[23];
  if (std::memcmp(head + 12, "IHDR", 4) == 0 && width > 0 && height > 0 && !WithinLimits(width, height))
    return LoadFailure::kTooLarge;
  DecodePngInto(&state);
  if (state.failure != LoadFailure::kNone) return state.failure;
  if (!state.reducer.Complete()) return LoadFailure::kBroken;
  state.stored.pixels = state.reducer.Take();
  return Upright(std::move(state.stored));
}

}  // namespace imaging::library
