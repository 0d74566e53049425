// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decode function with longjmp. That function keeps no
// object with a destructor between setjmp and the jump; its output goes to
// a buffer its caller owns.
#include "imaging/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/colour_profile.h"

namespace imaging {
namespace {

// Progressive files keep every coefficient of the whole picture; a forged
// header must not make that reach the machine's memory.
constexpr long kMaxDecoderMemory = 768L * 1024 * 1024;

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void OnFatalError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }

// Warnings are tolerated (cameras write stray bytes that decode fine),
// except the ones that say the data ended early (the file, or the image
// data before the end marker): libjpeg would fill the rest of the picture
// with grey.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
    OnFatalError(info);
}

void Quiet(j_common_ptr) {}

struct Decoded {
  Pixels pixels;
  std::vector<uint8_t> row;
  // The APP2 ICC profile: CMYK ink goes through it row by row, RGB pixels
  // once they are all decoded.
  std::vector<uint8_t> profile;
  std::unique_ptr<CmykConverter> cmyk;
  bool ok = false;
};

int64_t Reduced(int64_t size, int denominator) { return (size + denominator - 1) / denominator; }

// Adobe applications write CMYK inverted; libjpeg hands the bytes over as
// stored, so an Adobe file is read back as inverted ink.
void CmykRowToRgba(const uint8_t* cmyk, uint8_t* rgba, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    rgba[0] = uint8_t(c * k / 255);
    rgba[1] = uint8_t(m * k / 255);
    rgba[2] = uint8_t(y * k / 255);
    rgba[3] = 255;
  }
}

// Routes libjpeg's errors to `trap` (a longjmp back to the caller's setjmp)
// and its warnings to OnMessage.
void AttachTrap(jpeg_decompress_struct& info, ErrorTrap& trap) {
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnFatalError;
  trap.manager.emit_message = OnMessage;
  trap.manager.output_message = Quiet;
}

void DecodeInto(const uint8_t* data, size_t size, int denominator, const std::atomic<bool>* cancelled,
                Decoded* out) {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  AttachTrap(info, trap);
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&info);
    out->ok = false;
    return;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  JOCTET* profile = nullptr;
  unsigned int profileSize = 0;
  if (jpeg_read_icc_profile(&info, &profile, &profileSize) && profile != nullptr) {
    out->profile.assign(profile, profile + profileSize);
  }
  std::free(profile);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&info);
  const int64_t width = info.output_width;
  const int64_t height = info.output_height;
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      width * height > kMaxPictureArea) {
    jpeg_destroy_decompress(&info);
    return;
  }
  out->pixels.width = int(width);
  out->pixels.height = int(height);
  // Reserved, not filled: a header that claims more than its data holds
  // costs only the rows that really come.
  out->pixels.rgba.reserve(size_t(width) * size_t(height) * 4);
  out->row.resize(size_t(width) * 4);
  jpeg_start_decompress(&info);
  const bool inverted = info.saw_Adobe_marker;
  if (cmyk && !out->profile.empty()) {
    out->cmyk = CmykConverter::Make(out->profile.data(), out->profile.size(), inverted);
    out->profile.clear();
  }
  while (info.output_scanline < info.output_height) {
    if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
      jpeg_destroy_decompress(&info);
      return;
    }
    uint8_t* row = out->row.data();
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      jpeg_destroy_decompress(&info);
      return;
    }
    // CMYK is 4 bytes a pixel as well, so it is turned into RGBA in place.
    if (out->cmyk)
      out->cmyk->Row(row, row, int(width));
    else if (cmyk)
      CmykRowToRgba(row, row, int(width), inverted);
    out->pixels.rgba.insert(out->pixels.rgba.end(), row, row + size_t(width) * 4);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out->ok = true;
}

}  // namespace

std::optional<JpegInfo> ReadJpegInfo(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info;
  ErrorTrap trap;
  AttachTrap(info, trap);
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  JpegInfo result;
  result.width = int(info.image_width);
  result.height = int(info.image_height);
  jpeg_destroy_decompress(&info);
  result.orientation = ReadExifOrientation(data, size);
  return result;
}

std::optional<int> ChooseJpegScaleDenominator(int64_t width, int64_t height, int64_t neededWidth,
                                              int64_t neededHeight) {
  int chosen = 1;
  for (int denominator : {8, 4, 2}) {
    if (Reduced(width, denominator) >= neededWidth && Reduced(height, denominator) >= neededHeight) {
      chosen = denominator;
      break;
    }
  }
  for (int denominator = chosen; denominator <= 8; denominator *= 2) {
    const int64_t w = Reduced(width, denominator);
    const int64_t h = Reduced(height, denominator);
    if (w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPictureArea) return denominator;
  }
  return std::nullopt;
}

std::optional<Pixels> DecodeJpeg(const uint8_t* data, size_t size, int denominator,
                                 const std::atomic<bool>* cancelled) {
  Decoded decoded;
  DecodeInto(data, size, denominator, cancelled, &decoded);
  if (!decoded.ok || decoded.pixels.rgba.size() != size_t(decoded.pixels.width) * decoded.pixels.height * 4)
    return std::nullopt;
  // A profile that is for other colours (a CMYK one on RGB data) or cannot
  // be read leaves the pixels as they are.
  ConvertToSrgb(decoded.pixels, decoded.profile);
  return std::move(decoded.pixels);
}

}  // namespace imaging
