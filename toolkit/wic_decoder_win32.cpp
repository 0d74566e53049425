/*
 * Decodes the first frame of an in-memory picture to packed 8-bit R,G,B,A through Windows Imaging
 * Component, and tells whether a codec exists for a file extension. Each entry point opens a COM
 * scope first, then goes from factory to stream to decoder to frame. One decode returns the
 * full-size pixels or nothing. The other also reports an outcome, the stored size and a colour
 * profile, and shrinks the picture, either inside the codec or by averaging blocks of rows as they
 * are read. Both ask the caller about the size before reading pixels and poll a cancel flag
 * between bands.
 */
#include "toolkit/wic_decoder_win32.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string>

namespace toolkit {
namespace {

// COM for the length of one decode. A thread that has chosen its apartment
// (the dialog's, single-threaded, which its file choosers need) keeps it;
// one that has not is not bound to one by a decode, so that it may still
// choose later.
class ComScope {
 public:
  ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    // A successful initialization, S_FALSE included, must be balanced by one uninitialize.
    // RPC_E_CHANGED_MODE is a failure that added no reference, so balancing it would end the
    // apartment the thread's own code set up.
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // A changed mode still counts as usable, because it means COM is already running on this thread
  // in the other apartment model.
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// Owns one COM reference and releases it at scope end. Copying is deleted because two owners would
// release the same reference twice.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  // For calls that return a new reference through a pointer argument. A pointer already held is
  // not released here, so pass this only while the object is empty.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  // Borrowed: the reference stays with this object, so the result must not be released or outlive
  // it.
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

// Every failure, a refusal by accept and a cancellation all come back as nullopt, so the caller
// cannot tell them apart. accept is called without a check and must hold a function; cancelled may
// be null.
std::optional<WicPixels> DecodeWithWic(const uint8_t* data, size_t size,
                                       const std::function<bool(int64_t, int64_t)>& accept,
                                       const std::atomic<bool>* cancelled) {
  // First, so that it ends after every COM object below is released.
  const ComScope com;
  // The size limit keeps the later cast to DWORD from cutting the length short.
  if (!com.Usable() || data == nullptr || size == 0 || size > UINT_MAX) return std::nullopt;
  const auto stop = [&] { return cancelled != nullptr && cancelled->load(); };

  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out())))) {
    return std::nullopt;
  }
  ComPtr<IWICStream> stream;
  // The stream reads the caller's buffer in place, so data must stay valid until the function
  // returns. The const_cast is there because the call takes a non-const pointer.
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))) {
    return std::nullopt;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()))) {
    return std::nullopt;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return std::nullopt;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return std::nullopt;
  // Asked before the pixel buffer is allocated, so a picture refused for its size costs no memory
  // for its pixels.
  if (!accept(width, height) || stop()) return std::nullopt;

  ComPtr<IWICBitmapSource> converted;
  if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), converted.Out()))) {
    return std::nullopt;
  }
  WicPixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  const size_t stride = size_t(width) * 4;
  // CopyPixels takes the stride as a UINT. Passing this test also means width is below 2^30, so it
  // fits the INT fields of the band rectangle.
  if (stride > UINT_MAX) return std::nullopt;
  pixels.rgba.resize(stride * height);
  // A band at a time, so that the show's end need not wait for a large
  // picture to finish.
  constexpr UINT kBand = 256;
  for (UINT top = 0; top < height; top += kBand) {
    if (stop()) return std::nullopt;
    // The last band may be shorter: a height of 600 is read as 256, 256 and 88 rows.
    const UINT rows = std::min(kBand, height - top);
    const WICRect band{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    // Each band is written straight to its final place, at stride * top. The buffer size given is
    // that of this band alone, not of what is left of the picture.
    if (stride * rows > UINT_MAX ||
        FAILED(converted->CopyPixels(&band, static_cast<UINT>(stride), static_cast<UINT>(stride * rows),
                                     pixels.rgba.data() + stride * top))) {
      return std::nullopt;
    }
  }
  return pixels;
}

namespace {

// The interface of a decoder that can scale, rotate or convert inside
// itself; MinGW's headers lack it. COM interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
MIDL_INTERFACE("3B16811B-6A43-4ec9-B713-3D5A0C13B940")
IWICBitmapSourceTransform : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect*, UINT, UINT, WICPixelFormatGUID*,
                                               WICBitmapTransformOptions, UINT, UINT, BYTE*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT*, UINT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID*) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions, BOOL*) = 0;
};
#pragma GCC diagnostic pop
// The same value as in the interface declaration above; the two must stay equal, since
// QueryInterface is asked with this one.
const IID kSourceTransformId = {0x3B16811B, 0x6A43, 0x4ec9, {0xB7, 0x13, 0x3D, 0x5A, 0x0C, 0x13, 0xB9, 0x40}};

// Divides rounding up, so a partial block at the edge still gets a pixel: a side of 10 reduced by
// 4 is (10 + 3) / 4 = 3. by must be at least 1.
uint32_t Reduced(uint32_t side, int by) { return (side + uint32_t(by) - 1) / uint32_t(by); }

// More than 8 bits in a channel: read at 16 and rounded, so that a 16-bit
// picture's 0x80FF is 0x81, not 0x80 with the low byte dropped.
bool HasDeepChannels(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
  ComPtr<IWICComponentInfo> component;
  // A format that cannot be looked up counts as not deep, here and in the checks below.
  if (FAILED(factory->CreateComponentInfo(format, component.Out()))) return false;
  ComPtr<IWICPixelFormatInfo> info;
  if (FAILED(component->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(info.Out())))) return false;
  UINT bits = 0, channels = 0;
  if (FAILED(info->GetBitsPerPixel(&bits)) || FAILED(info->GetChannelCount(&channels)) || channels == 0) return false;
  // An average over the channels: 48 bits in 3 channels is 16 and deep, 24 bits in 3 is 8 and not.
  return bits / channels > 8;
}

// Returns the bytes of the first readable ICC profile attached to the frame, or an empty vector
// when there is none or a call fails.
std::vector<uint8_t> ProfileOf(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
  UINT count = 0;
  // With no array passed, the call gives just the number of contexts. The cap of 16 bounds how
  // many objects a file can make us create.
  if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0 || count > 16) return {};
  std::vector<IWICColorContext*> contexts(count, nullptr);
  std::vector<uint8_t> profile;
  // GetColorContexts fills objects that already exist, so all of them are created first. If one
  // fails, the read is skipped but the others are still released at the end.
  for (auto& context : contexts) {
    if (FAILED(factory->CreateColorContext(&context))) context = nullptr;
  }
  UINT actual = 0;
  if (std::find(contexts.begin(), contexts.end(), nullptr) == contexts.end() &&
      SUCCEEDED(frame->GetColorContexts(count, contexts.data(), &actual))) {
    for (UINT i = 0; i < actual && i < count && profile.empty(); ++i) {
      WICColorContextType type;
      UINT bytes = 0;
      // A context may name a colour space by number instead of carrying a profile; such a one is
      // passed over.
      if (FAILED(contexts[i]->GetType(&type)) || type != WICColorContextProfile) continue;
      // The first call asks for the length alone. Empty profiles and those above 64 MiB are
      // skipped before memory is taken for them.
      if (FAILED(contexts[i]->GetProfileBytes(0, nullptr, &bytes)) || bytes == 0 || bytes > (64u << 20)) continue;
      profile.resize(bytes);
      // Clearing on failure keeps the loop going to the next context, as it runs while profile is
      // empty. The resize after it can then shrink the vector but not grow it.
      if (FAILED(contexts[i]->GetProfileBytes(bytes, profile.data(), &bytes))) profile.clear();
      profile.resize(std::min<size_t>(profile.size(), bytes));
    }
  }
  for (auto* context : contexts) {
    if (context != nullptr) context->Release();
  }
  return profile;
}

// Adds bands of full-size rows into a picture `by` times smaller on each
// side: each pixel the average of its by x by block (a block cut by the
// right or lower edge of what is there), colours weighed by alpha.
class BlockAverager {
 public:
  // Needs the full-size dimensions up front, as the output is allocated here. Feed it height rows
  // from top to bottom through AddRow, then call Finish once.
  BlockAverager(uint32_t width, uint32_t height, int by)
      : width_(width), by_(uint32_t(by)), outWidth_(Reduced(width, by)),
        sums_(size_t(outWidth_) * 5, 0) {
    out_.width = int(outWidth_);
    out_.height = int(Reduced(height, by));
    out_.rgba.resize(size_t(out_.width) * out_.height * 4);
  }
  void AddRow(const uint8_t* rgba) {
    for (uint32_t x = 0; x < width_; ++x) {
      const uint8_t* p = rgba + size_t(x) * 4;
      uint64_t* s = &sums_[size_t(x / by_) * 5];
      // Weighing by alpha keeps the hidden colour of transparent pixels out of the result. An
      // opaque red pixel averaged with a fully transparent green one gives red 255 and alpha (255
      // + 1) / 2 = 128, with no green.
      s[0] += uint64_t(p[0]) * p[3];
      s[1] += uint64_t(p[1]) * p[3];
      s[2] += uint64_t(p[2]) * p[3];
      s[3] += p[3];
      s[4] += 1;
    }
    if (++rowsInBlock_ == by_) Flush();
  }
  WicPixels Finish() {
    // Writes the last block when the height is not a multiple of by: 10 rows by 4 flush after rows
    // 4 and 8, and the last 2 here.
    if (rowsInBlock_ > 0) Flush();
    return std::move(out_);
  }

 private:
  void Flush() {
    uint8_t* row = out_.rgba.data() + size_t(outRow_) * outWidth_ * 4;
    for (uint32_t x = 0; x < outWidth_; ++x) {
      uint64_t* s = &sums_[size_t(x) * 5];
      uint8_t* q = row + size_t(x) * 4;
      // With no alpha in the block there is nothing to divide by, so the colour becomes black.
      // This holds at by = 1 too, where other pixels pass through unchanged.
      if (s[3] > 0) {
        for (int c = 0; c < 3; ++c) q[c] = uint8_t((s[c] + s[3] / 2) / s[3]);
      } else {
        q[0] = q[1] = q[2] = 0;
      }
      // The count cannot be zero: the output width is rounded up from the input, so each output
      // pixel covers at least one column. Adding half the divisor rounds to nearest.
      q[3] = uint8_t((s[3] + s[4] / 2) / s[4]);
      // The sums are reused for the next row of blocks and must start from zero.
      std::fill(s, s + 5, 0);
    }
    ++outRow_;
    rowsInBlock_ = 0;
  }

  // The declaration order matters: sums_ is sized from outWidth_, which must be initialized before
  // it.
  uint32_t width_, by_, outWidth_;
  std::vector<uint64_t> sums_;  // per output pixel: R*A, G*A, B*A, A, count
  uint32_t rowsInBlock_ = 0;
  uint32_t outRow_ = 0;
  WicPixels out_;
};

// The decoder's own reduction (Windows' JPEG decoder decodes its DCT at
// 1/2, 1/4, 1/8): true with the pixels when it gave exactly the size asked.
// Wine's decoders have none: they hold the whole picture while it is read.
bool ReduceInDecoder(IWICBitmapFrameDecode* frame, uint32_t width, uint32_t height, int by, WicPixels* out) {
  ComPtr<IWICBitmapSourceTransform> transform;
  if (by == 1 || FAILED(frame->QueryInterface(kSourceTransformId, reinterpret_cast<void**>(transform.Out()))))
    return false;
  UINT w = Reduced(width, by), h = Reduced(height, by);
  // The call overwrites w and h with the nearest size the decoder can produce, hence the
  // comparison with the size wanted.
  if (FAILED(transform->GetClosestSize(&w, &h)) || w != Reduced(width, by) || h != Reduced(height, by)) return false;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
  // Also answered in place: RGBA is the wish, and format comes back as what the decoder will give.
  // Layouts other than those listed below are turned down.
  if (FAILED(transform->GetClosestPixelFormat(&format))) return false;
  int bytes;
  bool bgr;
  if (format == GUID_WICPixelFormat32bppRGBA) {
    bytes = 4, bgr = false;
  } else if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR) {
    bytes = 4, bgr = true;
  } else if (format == GUID_WICPixelFormat24bppBGR) {
    bytes = 3, bgr = true;
  } else if (format == GUID_WICPixelFormat24bppRGB) {
    bytes = 3, bgr = false;
  } else {
    return false;
  }
  const size_t stride = size_t(w) * bytes;
  if (stride * h > UINT_MAX) return false;
  std::vector<uint8_t> decoded(stride * h);
  if (FAILED(transform->CopyPixels(nullptr, w, h, &format, WICBitmapTransformRotate0, UINT(stride),
                                   UINT(decoded.size()), decoded.data())))
    return false;
  out->width = int(w);
  out->height = int(h);
  out->rgba.resize(size_t(w) * h * 4);
  for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
    const uint8_t* p = &decoded[i * bytes];
    uint8_t* q = &out->rgba[i * 4];
    q[0] = bgr ? p[2] : p[0];
    q[1] = p[1];
    q[2] = bgr ? p[0] : p[2];
    // 24-bit pixels have no alpha and the fourth byte of 32bppBGR carries none, so both become
    // opaque.
    q[3] = bytes == 4 && format != GUID_WICPixelFormat32bppBGR ? p[3] : 255;
  }
  return true;
}

}  // namespace

WicPicture DecodePictureWithWic(const uint8_t* data, size_t size, const WicRequest& request) {
  const ComScope com;
  WicPicture result;
  if (!com.Usable() || data == nullptr || size == 0 || size > UINT_MAX) return result;
  const auto stop = [&] { return request.cancelled != nullptr && request.cancelled->load(); };

  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out())))) {
    return result;
  }
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)))) {
    return result;
  }
  ComPtr<IWICBitmapDecoder> decoder;
  const HRESULT opened =
      factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out());
  // Kept apart from other failures, so that the caller can tell a format without a codec from a
  // picture that could not be read.
  if (opened == WINCODEC_ERR_COMPONENTNOTFOUND) {
    result.outcome = WicOutcome::kNoCodec;
    return result;
  }
  if (FAILED(opened)) return result;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Out()))) return result;
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0) return result;
  // Set before reduction is asked, so the caller learns the size even of a refused or cancelled
  // picture. The fields are int, hence the clamp.
  result.storedWidth = int(std::min<UINT>(width, INT_MAX));
  result.storedHeight = int(std::min<UINT>(height, INT_MAX));
  const int by = request.reduction ? request.reduction(width, height) : 1;
  // A reduction below 1 is the callback's way to decline. One larger than the shorter side is
  // refused too: 4000 by 30 cannot be reduced by 32.
  if (by < 1 || uint32_t(by) > std::min(width, height)) {
    result.outcome = WicOutcome::kRefused;
    return result;
  }
  if (stop()) {
    result.outcome = WicOutcome::kCancelled;
    return result;
  }
  // Read before the pixels, so that both ways of decoding below return it.
  result.iccProfile = ProfileOf(factory.Get(), frame.Get());

  // Finds the largest power of two not above by, at most 8: 5 gives 4, and 16 gives 8. For 1,
  // ReduceInDecoder returns false at once.
  int inDecoder = 1;
  while (inDecoder * 2 <= std::min(by, 8)) inDecoder *= 2;
  if (ReduceInDecoder(frame.Get(), width, height, inDecoder, &result.pixels)) {
    result.outcome = WicOutcome::kDecoded;
    return result;
  }
  // How the rows are read: R,G,B,A at 8 bits through WIC's converter, or
  // 16-bit channels (through the converter to R,G,B,A, or as the codec gives
  // them where the converter cannot: Wine's has no way from 48-bit RGB).
  WICPixelFormatGUID stored{};
  const bool deep = SUCCEEDED(frame->GetPixelFormat(&stored)) && HasDeepChannels(factory.Get(), stored);
  ComPtr<IWICBitmapSource> converted;
  // Borrowed from converted or frame, which both live to the end of the function.
  IWICBitmapSource* source = nullptr;
  int channels = 4;
  bool bgr = false;
  if (deep && SUCCEEDED(::WICConvertBitmapSource(GUID_WICPixelFormat64bppRGBA, frame.Get(), converted.Out()))) {
    source = converted.Get();
  } else if (deep && (stored == GUID_WICPixelFormat48bppRGB || stored == GUID_WICPixelFormat48bppBGR)) {
    // Read straight from the frame, with three 16-bit samples per pixel and no alpha; the loop
    // below fills in 255.
    source = frame.Get();
    channels = 3;
    bgr = stored == GUID_WICPixelFormat48bppBGR;
  } else if (SUCCEEDED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), converted.Out()))) {
    source = converted.Get();
  } else {
    return result;
  }
  const bool sixteen = source != converted.Get() || deep;
  const size_t stride = size_t(width) * channels * (sixteen ? 2 : 1);
  // A band at a time, so that the show's end need not wait for a large
  // picture to finish, and the whole picture is held only at its reduced size.
  constexpr UINT kBand = 64;
  // Keeps the stride and band size within the UINT arguments of CopyPixels.
  if (stride * kBand > UINT_MAX) return result;
  std::vector<uint8_t> band(stride * kBand);
  std::vector<uint8_t> row8(sixteen ? size_t(width) * 4 : 0);
  BlockAverager averager(width, height, by);
  for (UINT top = 0; top < height; top += kBand) {
    if (stop()) {
      result.outcome = WicOutcome::kCancelled;
      return result;
    }
    const UINT rows = std::min(kBand, height - top);
    const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    if (FAILED(source->CopyPixels(&rect, UINT(stride), UINT(stride * rows), band.data()))) return result;
    for (UINT r = 0; r < rows; ++r) {
      const uint8_t* row = band.data() + stride * r;
      // Samples are little-endian pairs of bytes, scaled from 0..65535 to 0..255. For 386 (0x0182)
      // this is (386 * 255 + 32767) / 65535 = 2, where the high byte alone would give 1. The
      // largest sum, 65535 * 255 + 32767, fits 32 bits.
      if (sixteen) {
        // Rounded, not cut: 0x10FF is 0x11.
        const auto round = [&](size_t sample) {
          const uint32_t v = uint32_t(row[2 * sample]) | uint32_t(row[2 * sample + 1]) << 8;
          return uint8_t((v * 255 + 32767) / 65535);
        };
        for (size_t x = 0; x < width; ++x) {
          uint8_t* q = &row8[x * 4];
          const size_t first = x * channels;
          q[0] = round(first + (bgr ? 2 : 0));
          q[1] = round(first + 1);
          q[2] = round(first + (bgr ? 0 : 2));
          q[3] = channels == 4 ? round(first + 3) : 255;
        }
        // Must come after the loop: round captures row by reference and reads the 16-bit samples
        // through it.
        row = row8.data();
      }
      averager.AddRow(row);
    }
  }
  result.pixels = averager.Finish();
  result.outcome = WicOutcome::kDecoded;
  return result;
}

// Pass the extension without its dot and in lower case, since only the codecs' lists are lowered.
// It must not be null. False also covers COM or the factory failing.
bool WicHasDecoderFor(const wchar_t* extension) {
  const ComScope com;
  if (!com.Usable()) return false;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out()))))
    return false;
  ComPtr<IEnumUnknown> codecs;
  if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, codecs.Out()))) return false;
  const std::wstring wanted = L"." + std::wstring(extension);
  IUnknown* unknown = nullptr;
  ULONG fetched = 0;
  bool found = false;
  while (!found && codecs->Next(1, &unknown, &fetched) == S_OK) {
    ComPtr<IWICBitmapCodecInfo> info;
    if (SUCCEEDED(unknown->QueryInterface(IID_IWICBitmapCodecInfo, reinterpret_cast<void**>(info.Out())))) {
      UINT length = 0;
      // The first call asks for the length, which counts the terminating null.
      if (SUCCEEDED(info->GetFileExtensions(0, nullptr, &length)) && length > 0) {
        std::wstring list(length, L'\0');
        if (SUCCEEDED(info->GetFileExtensions(length, list.data(), &length))) {
          // Drops the terminator, so that the end of the string is the end of the last extension
          // in the test below.
          list.resize(wcslen(list.c_str()));
          for (auto& c : list) c = wchar_t(towlower(c));
          // The list is separated by commas or semicolons.
          size_t at = 0;
          // The dot in front rules out a match inside an extension, and the character after rules
          // out a longer one. Looking for .jpe in ".jpeg,.jpe" fails at 0, where g follows, and
          // succeeds at 6, where the list ends.
          while (!found && (at = list.find(wanted, at)) != std::wstring::npos) {
            const size_t end = at + wanted.size();
            found = end == list.size() || list[end] == L',' || list[end] == L';';
            at = end;
          }
        }
      }
    }
    // Next hands over a reference for each codec, released here on every turn, whether it matched
    // or not.
    unknown->Release();
  }
  return found;
}

}  // namespace toolkit
