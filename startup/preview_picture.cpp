#include "startup/preview_picture.h"

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace assets {
extern const unsigned char kPreviewJpeg[];
extern const std::size_t kPreviewJpeg_size;
}  // namespace assets

namespace startup {
namespace {

// libjpeg's own error exit ends the process; ours jumps back to the decoder,
// which then reports "not a picture".
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// Kept free of C++ objects of its own: a long jump back into it must not skip
// a destructor, and `out` lives in the caller.
bool DecodeInto(const unsigned char* data, size_t size, PreviewPicture& out, std::vector<JSAMPLE>& row) {
  jpeg_decompress_struct info;
  ErrorManager error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = JumpBack;
  error.base.output_message = Quiet;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
  row.resize(static_cast<size_t>(out.width) * 3);
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<size_t>(info.output_scanline);
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (size_t x = 0; x < static_cast<size_t>(out.width); ++x) {
      out.pixels[y * static_cast<size_t>(out.width) + x] =
          (static_cast<uint32_t>(row[x * 3]) << 16) | (static_cast<uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<PreviewPicture> DecodeJpeg(const unsigned char* data, size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  PreviewPicture picture;
  std::vector<JSAMPLE> row;
  if (!DecodeInto(data, size, picture, row) || picture.width <= 0 || picture.height <= 0) return std::nullopt;
  return picture;
}

const PreviewPicture& BuiltInPreviewPicture() {
  static const PreviewPicture picture =
      DecodeJpeg(assets::kPreviewJpeg, assets::kPreviewJpeg_size).value_or(PreviewPicture{});
  return picture;
}

}  // namespace startup
