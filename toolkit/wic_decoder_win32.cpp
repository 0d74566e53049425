#include "toolkit/wic_decoder_win32.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>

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
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

std::optional<WicPixels> DecodeWithWic(const uint8_t* data, size_t size,
                                       const std::function<bool(int64_t, int64_t)>& accept,
                                       const std::atomic<bool>* cancelled) {
  // First, so that it ends after every COM object below is released.
  const ComScope com;
  if (!com.Usable() || data == nullptr || size == 0 || size > UINT_MAX) return std::nullopt;
  const auto stop = [&] { return cancelled != nullptr && cancelled->load(); };

  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.Out())))) {
    return std::nullopt;
  }
  ComPtr<IWICStream> stream;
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
  if (!accept(width, height) || stop()) return std::nullopt;

  ComPtr<IWICBitmapSource> converted;
  if (FAILED(::WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.Get(), converted.Out()))) {
    return std::nullopt;
  }
  WicPixels pixels;
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  const size_t stride = size_t(width) * 4;
  if (stride > UINT_MAX) return std::nullopt;
  pixels.rgba.resize(stride * height);
  // A band at a time, so that the show's end need not wait for a large
  // picture to finish.
  constexpr UINT kBand = 256;
  for (UINT top = 0; top < height; top += kBand) {
    if (stop()) return std::nullopt;
    const UINT rows = std::min(kBand, height - top);
    const WICRect band{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    if (stride * rows > UINT_MAX ||
        FAILED(converted->CopyPixels(&band, static_cast<UINT>(stride), static_cast<UINT>(stride * rows),
                                     pixels.rgba.data() + stride * top))) {
      return std::nullopt;
    }
  }
  return pixels;
}

}  // namespace toolkit
