/*
 * Turns RGBA test pictures into PNG, WebP, HEIF or AVIF, TIFF and JPEG bytes, and builds ICC
 * profiles that trade red for green. The encoders read pixels.rgba as packed rows of four bytes a
 * pixel, set the metadata the options ask for, and return the encoded bytes. PNG, WebP and HEIF
 * reach the result vector through write callbacks or library buffers, while TIFF goes through a
 * temporary file that is read back. An empty vector is how the PNG, WebP, HEIF and TIFF paths
 * report a failure they detect. A picture passed through SwapRedGreen and tagged with a swapped
 * profile shows its first colours again only if the reader applies the profile.
 */
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "imaging/testing/library_writers.h"

namespace imaging::testing {
namespace {

// A little-endian Exif TIFF block holding one tag: the orientation.
std::vector<uint8_t> ExifBlock(int orientation) {
  return {'I', 'I', 42, 0, 8, 0, 0, 0,                                     // header, IFD0 at 8
          1, 0,                                                            // one entry
          0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0,    // 0x0112 SHORT 1
          0, 0, 0, 0};                                                     // no next IFD
}

// Fills the low byte with ones, so 0x80 becomes 0x80FF and 0 becomes 0x00FF. Cutting off the low
// byte gives the input back, while rounding to eight bits may not, which makes the two ways of
// narrowing distinguishable.
uint16_t Deep(uint8_t value) { return uint16_t(value << 8 | 0xFF); }

// libpng calls this many times with pieces of the file; the io pointer is the vector that
// EncodePng registered, and the pieces are appended in order.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
// A profile libpng refuses to write is no fixture: the test skips it.
void PngRefused(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

}  // namespace

// The eight-bit value a reader gets by scaling Deep's sample by 255/65535 and rounding to nearest.
// Input 0 is stored as 255 and comes back as (255 * 255 + 32767) / 65535 = 1, 126 comes back as
// 127, and 255 stays 255. The largest intermediate value is far below the 32-bit limit.
uint8_t SixteenBitsRounded(uint8_t value) { return uint8_t((uint32_t(Deep(value)) * 255 + 32767) / 65535); }

std::vector<uint8_t> EncodePng(const Pixels& pixels, const PngOptions& options) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngRefused, PngQuiet);
  png_infop info = png_create_info_struct(png);
  // A libpng error after this point comes back here through PngRefused with a nonzero value,
  // because an error handler must not return to libpng. The structs are freed and the caller gets
  // an empty vector.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  const int channels = options.alpha ? 4 : 3;
  png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), options.sixteenBits ? 16 : 8,
               options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!options.profile.empty())
    png_set_iCCP(png, info, "test", 0, options.profile.data(), png_uint_32(options.profile.size()));
  if (options.chromaticities) {
    // The white point and the blue primary stay those of sRGB; red and green come from the
    // options.
    png_set_cHRM(png, info, 0.3127, 0.3290, options.redX, options.redY, options.greenX, options.greenY, 0.15, 0.06);
    // gAMA holds the encoding exponent, the inverse of the display gamma: 2.2 is written as about
    // 0.4545.
    png_set_gAMA(png, info, 1 / options.gamma);
  }
  // Declared outside the branch so that the bytes are still alive when png_write_info writes the
  // chunk.
  std::vector<uint8_t> exif;
  if (options.orientation > 0) {
    exif = ExifBlock(options.orientation);
    png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
  }
  // Writes the chunks that come before the image data, so every png_set call above has to precede
  // it.
  png_write_info(png, info);
  const size_t bytes = options.sixteenBits ? 2 : 1;
  std::vector<uint8_t> rows(size_t(pixels.width) * size_t(pixels.height) * size_t(channels) * bytes);
  // The whole picture is laid out in memory first, because png_write_image takes all row pointers
  // at once and runs over them again for each Adam7 pass.
  std::vector<png_bytep> pointers(size_t(pixels.height));
  for (size_t y = 0; y < size_t(pixels.height); ++y) {
    pointers[y] = &rows[y * size_t(pixels.width) * size_t(channels) * bytes];
    for (size_t x = 0; x < size_t(pixels.width); ++x)
      for (size_t c = 0; c < size_t(channels); ++c) {
        // The source is four bytes a pixel whatever is written; with three channels c stops before
        // the alpha byte, which is dropped.
        const uint8_t v = pixels.rgba[(y * size_t(pixels.width) + x) * 4 + c];
        uint8_t* at = pointers[y] + (x * size_t(channels) + c) * bytes;
        // PNG stores 16-bit samples high byte first, whatever the machine's byte order.
        if (options.sixteenBits)
          at[0] = uint8_t(Deep(v) >> 8), at[1] = uint8_t(Deep(v));
        else
          at[0] = v;
      }
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// The encoder's output callback; returning 0 would abort the encoding, so success is 1.
int WebpWrite(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

std::vector<uint8_t> WebpStill(const Pixels& pixels, bool lossless) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.lossless = lossless ? 1 : 0;
  // In lossless mode quality sets the compression effort, not the fidelity, so 100 costs time and
  // no detail.
  config.quality = lossless ? 100 : 95;
  // Keeps the colour values under fully transparent pixels, which the encoder may otherwise change
  // to compress better.
  config.exact = 1;
  // Makes the import fill the ARGB buffer instead of converting to YUV, which would lose colour
  // before a lossless encode.
  picture.use_argb = 1;
  picture.width = pixels.width;
  picture.height = pixels.height;
  std::vector<uint8_t> out;
  picture.writer = WebpWrite;
  picture.custom_ptr = &out;
  // A failed encode may already have passed some bytes to WebpWrite, so they are thrown away and
  // failure stays an empty vector.
  if (!WebPPictureImportRGBA(&picture, pixels.rgba.data(), pixels.width * 4) || !WebPEncode(&config, &picture))
    out.clear();
  WebPPictureFree(&picture);
  return out;
}

// Encodes the picture as the first frame and black copies of it as the rest, each shown for 100
// ms. A reader that picks a later frame than the first therefore shows black.
std::vector<uint8_t> WebpAnimation(const Pixels& pixels, const WebpOptions& options) {
  WebPAnimEncoderOptions animation;
  if (!WebPAnimEncoderOptionsInit(&animation)) return {};
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(pixels.width, pixels.height, &animation);
  WebPConfig config;
  WebPConfigInit(&config);
  // Unlike WebpStill, this leaves quality at the default WebPConfigInit sets.
  config.lossless = options.lossless ? 1 : 0;
  config.exact = 1;
  bool ok = encoder != nullptr;
  Pixels black = pixels;
  // Alpha is left alone, so the black frames keep the picture's transparency.
  for (size_t i = 0; i < black.rgba.size(); i += 4) black.rgba[i] = black.rgba[i + 1] = black.rgba[i + 2] = 0;
  for (int frame = 0; ok && frame < options.frames; ++frame) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = pixels.width;
    picture.height = pixels.height;
    const Pixels& shown = frame == 0 ? pixels : black;
    // The timestamp is the frame's start in milliseconds: 0, 100, 200 and so on.
    ok = WebPPictureImportRGBA(&picture, shown.rgba.data(), pixels.width * 4) &&
         WebPAnimEncoderAdd(encoder, &picture, frame * 100, &config);
    WebPPictureFree(&picture);
  }
  WebPData data;
  WebPDataInit(&data);
  // A null frame flushes the encoder, and its timestamp ends the last frame. With three frames
  // that is 300, so the frame begun at 200 also lasts 100 ms. It has to come before the assembly.
  ok = ok && WebPAnimEncoderAdd(encoder, nullptr, options.frames * 100, nullptr) &&
       WebPAnimEncoderAssemble(encoder, &data);
  std::vector<uint8_t> out;
  if (ok) out.assign(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
  return out;
}

}  // namespace

// Encodes the bare image first, then wraps it in a container only when there is a profile or an
// orientation to carry; otherwise the encoder's bytes are returned untouched.
std::vector<uint8_t> EncodeWebp(const Pixels& pixels, const WebpOptions& options) {
  std::vector<uint8_t> out = options.frames > 1 ? WebpAnimation(pixels, options) : WebpStill(pixels, options.lossless);
  if (out.empty() || (options.profile.empty() && options.orientation == 0)) return out;
  const WebPData whole{out.data(), out.size()};
  // The 1 asks for a copy, so the mux does not depend on out, which is cleared and refilled below.
  WebPMux* mux = WebPMuxCreate(&whole, 1);
  if (mux == nullptr) return {};
  const std::vector<uint8_t> exif = options.orientation > 0 ? ExifBlock(options.orientation) : std::vector<uint8_t>{};
  bool ok = true;
  if (!options.profile.empty()) {
    const WebPData icc{options.profile.data(), options.profile.size()};
    ok = ok && WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK;
  }
  if (!exif.empty()) {
    const WebPData block{exif.data(), exif.size()};
    ok = ok && WebPMuxSetChunk(mux, "EXIF", &block, 1) == WEBP_MUX_OK;
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  // Assembling writes a new file with the chunks in the order the container demands and the
  // feature flags set to match.
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  out.clear();
  if (ok) out.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

namespace {

// Appends libheif's output to the vector that EncodeHeif passes as userdata; an error code here
// would make heif_context_write fail.
heif_error HeifWrite(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<uint8_t>*>(userdata);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

std::vector<uint8_t> EncodeHeif(const Pixels& pixels, const HeifOptions& options) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  std::vector<uint8_t> out;
  // Which encoders exist depends on how libheif was built and on its plug-ins, so a missing HEVC
  // or AV1 encoder is an expected outcome and gives an empty vector.
  if (heif_context_get_encoder_for_format(context, options.avif ? heif_compression_AV1 : heif_compression_HEVC,
                                          &encoder)
          .code != heif_error_Ok) {
    heif_context_free(context);
    return out;
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  // Above eight bits each sample takes two bytes, low byte first, which the _LE chroma formats
  // name; the pixel loop has to match this choice.
  const bool deep = options.bits > 8;
  const heif_chroma chroma = deep ? (options.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (options.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* image = nullptr;
  heif_image_create(pixels.width, pixels.height, heif_colorspace_RGB, chroma, &image);
  heif_image_add_plane(image, heif_channel_interleaved, pixels.width, pixels.height, options.bits);
  int stride = 0;
  // libheif may pad its rows, so pixels are addressed through the stride it reports and not
  // through the width.
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const size_t channels = options.alpha ? 4 : 3;
  for (size_t y = 0; y < size_t(pixels.height); ++y)
    for (size_t x = 0; x < size_t(pixels.width); ++x)
      for (size_t c = 0; c < channels; ++c) {
        const uint8_t v = pixels.rgba[(y * size_t(pixels.width) + x) * 4 + c];
        if (deep) {
          // Scales 0..255 to the ten-bit range 0..1023: 128 becomes 130944 / 255 = 513, or 0x0201,
          // stored as the bytes 01 02, and 255 becomes exactly 1023.
          const uint16_t value = uint16_t(v * 1023 / 255);
          uint8_t* at = plane + y * size_t(stride) + (x * channels + c) * 2;
          at[0] = uint8_t(value), at[1] = uint8_t(value >> 8);
        } else {
          plane[y * size_t(stride) + x * channels + c] = v;
        }
      }
  if (!options.profile.empty())
    heif_image_set_raw_color_profile(image, "prof", options.profile.data(), options.profile.size());
  heif_encoding_options* encoding = heif_encoding_options_alloc();
  // libheif numbers its orientations 1 to 8 as Exif does, so the cast needs no table. The turn is
  // written as image properties of the file, not as an Exif block.
  if (options.orientation > 0) encoding->image_orientation = heif_orientation(options.orientation);
  // YCbCr 4:2:0 with BT.601's matrix, as phones write it; else RGB planes,
  // which libheif writes for RGB input by itself.
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (!options.rgbPlanes) {
    heif_encoder_set_parameter_string(encoder, "chroma", "420");
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    // The options only point at the colour description, so it is freed after the encode and not
    // before.
    encoding->output_nclx_profile = nclx;
  }
  heif_image_handle* handle = nullptr;
  const bool ok = heif_context_encode_image(context, image, encoder, encoding, &handle).code == heif_error_Ok;
  // The encoded image belongs to the context, so the handle, the encoder and the source image can
  // go before the file is written; the context goes last.
  if (handle != nullptr) heif_image_handle_release(handle);
  heif_encoding_options_free(encoding);
  heif_nclx_color_profile_free(nclx);
  heif_encoder_release(encoder);
  heif_image_release(image);
  if (ok) {
    heif_writer writer{1, HeifWrite};
    if (heif_context_write(context, &writer, &out).code != heif_error_Ok) out.clear();
  }
  heif_context_free(context);
  return out;
}

// Takes out as much black as possible, then scales the rest by the brightest channel. For 200,
// 100, 50 the brightest is 200, so black is 55 and the inks are 0, 255 - 25600 / 200 = 127 and 255
// - 12850 / 200 = 191. Pure black has no brightest channel to divide by and becomes black ink
// alone.
void RgbToCmyk(const uint8_t* rgb, uint8_t* cmyk) {
  const int most = std::max({rgb[0], rgb[1], rgb[2]});
  cmyk[3] = uint8_t(255 - most);
  for (int c = 0; c < 3; ++c) cmyk[c] = most == 0 ? 0 : uint8_t(255 - (rgb[c] * 255 + most / 2) / most);
}

// Writes the pages through libtiff into a temporary file, reads that file back and removes it.
// Each page is first laid out in full as interleaved samples in stored, then cut into tiles,
// planes or scanlines. The flag ok stops the loops at the first write that fails.
std::vector<uint8_t> EncodeTiff(const Pixels& pixels, const TiffOptions& options) {
  char path[] = "/tmp/pelmora-tiff-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return {};
  ::close(fd);
  TIFF* tiff = TIFFOpen(path, "w");
  bool ok = tiff != nullptr;
  const uint16_t samples = options.cmyk ? 4 : options.alpha ? 4 : 3;
  const uint16_t bits = options.sixteenBits ? 16 : 8;
  for (int page = 0; ok && page < options.pages; ++page) {
    // TIFFWriteDirectory starts the next page with an empty set of tags, so all the fields are set
    // again for every page.
    const uint32_t width = uint32_t(pixels.width), height = uint32_t(pixels.height);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, options.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (options.orientation > 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(options.orientation));
    if (options.alpha) {
      // Readers take a fourth sample next to RGB as alpha only if this tag says so; unassociated
      // means the colours are not premultiplied.
      const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (options.cmyk) {
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
      TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    } else if (options.jpeg) {
      // The compression comes first because choosing it is what makes libtiff know the JPEG
      // quality and colour mode tags.
      TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
      TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 95);
      // Lets the caller hand over RGB rows while libtiff converts them to the YCbCr the file
      // declares. This setting steers the codec and is not stored in the file.
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    if (options.deflate) TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    if (!options.profile.empty())
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(options.profile.size()), options.profile.data());
    const size_t bytes = bits / 8;
    // Bytes in one interleaved row: ten RGB pixels of 16 bits take 10 * 3 * 2 = 60.
    const size_t row = size_t(width) * samples * bytes;
    std::vector<uint8_t> stored(row * height);
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x) {
        const uint8_t* in = &pixels.rgba[(y * width + x) * 4];
        uint8_t values[4] = {in[0], in[1], in[2], in[3]};
        if (page > 0) values[0] = values[1] = values[2] = 0;
        if (options.cmyk) RgbToCmyk(in, values);
        for (size_t c = 0; c < samples; ++c) {
          uint8_t* at = &stored[y * row + (x * samples + c) * bytes];
          if (bytes == 2) {
            // libtiff takes 16-bit samples in the machine's own byte order, so the value is copied
            // as it lies in memory, unlike in EncodePng.
            const uint16_t value = Deep(values[c]);
            std::memcpy(at, &value, 2);
          } else {
            at[0] = values[c];
          }
        }
      }
    if (options.tiled) {
      // TIFF requires tile sides to be multiples of 16.
      const uint32_t tile = 16;
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
      std::vector<uint8_t> buffer(size_t(tile) * tile * samples * bytes);
      for (uint32_t top = 0; ok && top < height; top += tile)
        for (uint32_t left = 0; ok && left < width; left += tile) {
          // Tiles at the right and bottom edges are written at full size, so what lies outside the
          // picture is zero and not left over from the tile before.
          std::fill(buffer.begin(), buffer.end(), 0);
          for (uint32_t y = 0; y < tile && top + y < height; ++y) {
            // At width 20 the second tile starts at 16 and takes min(16, 4) = 4 pixels from each
            // row.
            const size_t count = size_t(std::min(tile, width - left)) * samples * bytes;
            std::memcpy(&buffer[size_t(y) * tile * samples * bytes], &stored[(top + y) * row + left * samples * bytes],
                        count);
          }
          ok = TIFFWriteTile(tiff, buffer.data(), left, top, 0, 0) >= 0;
        }
    } else {
      // JPEG strips of subsampled YCbCr must hold a multiple of 16 rows, the height of one coded
      // block, except for the last strip.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
      if (options.separatePlanes) {
        std::vector<uint8_t> plane(size_t(width) * bytes);
        // Goes through one whole plane before the next, since each plane has its own strips and
        // compressed strips have to be written in sequence.
        for (uint16_t c = 0; ok && c < samples; ++c)
          for (uint32_t y = 0; ok && y < height; ++y) {
            for (size_t x = 0; x < width; ++x)
              std::memcpy(&plane[x * bytes], &stored[y * row + (x * samples + c) * bytes], bytes);
            ok = TIFFWriteScanline(tiff, plane.data(), y, c) >= 0;
          }
      } else {
        for (uint32_t y = 0; ok && y < height; ++y) ok = TIFFWriteScanline(tiff, &stored[y * row], y, 0) >= 0;
      }
    }
    ok = ok && TIFFWriteDirectory(tiff);
  }
  // Closing flushes what libtiff still holds, so it has to happen before the file is read back.
  if (tiff != nullptr) TIFFClose(tiff);
  std::vector<uint8_t> out;
  if (ok) {
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(path);
  return out;
}

// Encodes at quality 95 into a buffer libjpeg allocates, as RGB or as inverted CMYK ink, with the
// profile in APP2 markers. The default error manager ends the process on a fatal error, so such a
// failure does not come back as a return value.
std::vector<uint8_t> EncodeJpegWithProfile(const Pixels& pixels, const std::vector<uint8_t>& profile, bool cmyk) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(pixels.width);
  info.image_height = JDIMENSION(pixels.height);
  info.input_components = cmyk ? 4 : 3;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  if (cmyk) jpeg_set_colorspace(&info, JCS_CMYK);  // writes Adobe's marker: the ink is stored inverted
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // The profile markers must follow jpeg_start_compress and precede the first scanline.
  if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
  // Four bytes a pixel is the larger of the two layouts; RGB rows use three quarters of it.
  std::vector<uint8_t> row(size_t(pixels.width) * 4);
  while (info.next_scanline < info.image_height) {
    const uint8_t* in = &pixels.rgba[size_t(info.next_scanline) * size_t(pixels.width) * 4];
    for (size_t x = 0; x < size_t(pixels.width); ++x) {
      if (cmyk) {
        RgbToCmyk(in + x * 4, &row[x * 4]);
        // 200, 100, 50 gives the ink 0, 127, 191, 55 and is stored as 255, 128, 64, 200.
        for (int c = 0; c < 4; ++c) row[x * 4 + size_t(c)] = uint8_t(255 - row[x * 4 + size_t(c)]);
      } else {
        std::copy_n(in + x * 4, 3, &row[x * 3]);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // buffer and size hold their final values only after jpeg_finish_compress; the memory came from
  // malloc and is freed here after the copy.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

namespace {

// Asks for the size with a null buffer, then writes into a vector of that size. Takes over the
// profile and closes it on every path; a null profile or a failed save gives an empty vector.
std::vector<uint8_t> Save(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number size = 0;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// Set by SwappedCmykProfile just before it samples its table and cleared afterwards;
// SampleSwappedInk reads it and must not run outside that span.
cmsHTRANSFORM srgbToLab = nullptr;

// CMYK ink (16-bit) to the Lab of its naive RGB with red and green swapped.
int SampleSwappedInk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  // The plain formula pairs red with cyan. Here full cyan alone gives 1, 0, 1, which is magenta,
  // where the plain formula gives 0, 1, 1.
  const double rgb[3] = {(1 - m) * (1 - k), (1 - c) * (1 - k), (1 - y) * (1 - k)};  // red and green swapped
  cmsCIELab lab;
  cmsDoTransform(srgbToLab, rgb, &lab, 1);
  // The table ends up in a lut16 tag, which uses the older Lab encoding and not the v4 one.
  cmsFloat2LabEncodedV2(out, &lab);
  return 1;
}

}  // namespace

// An sRGB profile whose red and green primaries have changed places, so a full red sample in it
// means sRGB green.
std::vector<uint8_t> SwappedRgbProfile() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
  // The sRGB curve as lcms type 4: ((x + 0.055) / 1.055) ^ 2.4 from 0.04045 up, x / 12.92 below.
  // An input of 0.5 gives about 0.214.
  const double srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The three entries are one curve, so it is freed once, after the profile has been made from it.
  cmsFreeToneCurve(curve);
  return Save(profile);
}

// Builds an output profile with a single table that leads from CMYK to Lab. The transform used for
// sampling must exist before cmsStageSampleCLut16bit runs and is deleted once the table is filled.
std::vector<uint8_t> SwappedCmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  srgbToLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(profile, 2.1);  // a bare table is written as lut16, which v4 does not take
  cmsSetDeviceClass(profile, cmsSigOutputClass);
  cmsSetColorSpace(profile, cmsSigCmykData);
  cmsSetPCS(profile, cmsSigLabData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  // Nine grid points for each of four inks make 9 ^ 4 = 6561 nodes, an ink step of one eighth; the
  // sampler runs once for each node.
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(table, SampleSwappedInk, nullptr, 0);
  // The pipeline owns the table from here on, so cmsPipelineFree releases both.
  cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
  cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
  cmsPipelineFree(pipeline);
  cmsDeleteTransform(srgbToLab);
  srgbToLab = nullptr;
  return Save(profile);
}

// The swap undoes itself: applied twice it gives the picture back. Blue and alpha stay as they
// are.
Pixels SwapRedGreen(const Pixels& pixels) {
  Pixels swapped = pixels;
  for (size_t i = 0; i < swapped.rgba.size(); i += 4) std::swap(swapped.rgba[i], swapped.rgba[i + 1]);
  return swapped;
}

}  // namespace imaging::testing
