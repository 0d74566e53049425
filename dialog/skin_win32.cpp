#include "dialog/skin_win32.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "dialog/skin_pictures.h"
#include "toolkit/wic_decoder_win32.h"

namespace dialog::win32 {

// --- bitmaps and canvases ------------------------------------------------------

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
  }
  return *this;
}

void Bitmap::Reset() {
  if (handle_ != nullptr) DeleteObject(handle_);
  handle_ = nullptr;
  width_ = height_ = 0;
}

Bitmap Bitmap::Create(int width, int height, void** bits) {
  if (width <= 0 || height <= 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (handle == nullptr) return {};
  if (bits != nullptr) *bits = pixels;
  return Bitmap(handle, width, height);
}

Canvas::Canvas(Bitmap bitmap) : bitmap_(std::move(bitmap)) {
  if (!bitmap_) return;
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_ != nullptr) previous_ = SelectObject(dc_, bitmap_.Handle());
}

Canvas::Canvas(int width, int height, COLORREF fill) : Canvas(Bitmap::Create(width, height)) { Fill(fill); }

Canvas::~Canvas() { Release(); }

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  if (this != &other) {
    Release();
    bitmap_ = std::move(other.bitmap_);
    dc_ = std::exchange(other.dc_, nullptr);
    previous_ = std::exchange(other.previous_, nullptr);
  }
  return *this;
}

void Canvas::Release() {
  if (dc_ != nullptr) {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  previous_ = nullptr;
  bitmap_.Reset();
}

void Canvas::Fill(COLORREF colour) {
  if (dc_ == nullptr) return;
  const RECT all{0, 0, Width(), Height()};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc_, &all, brush);
  DeleteObject(brush);
}

void DrawBitmap(HDC target, const Bitmap& picture, int x, int y, int width, int height) {
  if (!picture) return;
  HDC source = CreateCompatibleDC(target);
  if (source == nullptr) return;
  HGDIOBJ previous = SelectObject(source, picture.Handle());
  if (picture.Width() == width && picture.Height() == height) {
    BitBlt(target, x, y, width, height, source, 0, 0, SRCCOPY);
  } else {
    const int mode = SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, x, y, width, height, source, 0, 0, picture.Width(), picture.Height(), SRCCOPY);
    SetStretchBltMode(target, mode);
  }
  SelectObject(source, previous);
  DeleteDC(source);
}

// --- decoding --------------------------------------------------------------------

namespace {

// A BMP file in memory handed to GDI as the device-independent bitmap it holds.
Bitmap FromBmp(const unsigned char* bytes, std::size_t size) {
  BITMAPFILEHEADER file;
  if (size < sizeof file + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M') return {};
  std::memcpy(&file, bytes, sizeof file);
  if (file.bfOffBits <= sizeof file || file.bfOffBits >= size) return {};
  // The header and palette, copied to storage aligned for their fields.
  std::vector<DWORD> info((file.bfOffBits - sizeof file + sizeof(DWORD) - 1) / sizeof(DWORD));
  std::memcpy(info.data(), bytes + sizeof file, file.bfOffBits - sizeof file);
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
      header->biCompression != BI_RGB) {
    return {};
  }
  const int width = header->biWidth, height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  const uint64_t stride = (static_cast<uint64_t>(width) * header->biBitCount + 31) / 32 * 4;
  if (stride * static_cast<uint64_t>(height) > size - file.bfOffBits) return {};
  HDC screen = GetDC(nullptr);
  HBITMAP handle = CreateDIBitmap(screen, header, CBM_INIT, bytes + file.bfOffBits,
                                  reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return handle != nullptr ? Bitmap(handle, width, height) : Bitmap();
}

// A JPEG in memory decoded by WIC into a bitmap of its own size.
Bitmap FromJpeg(const unsigned char* bytes, std::size_t size) {
  // The program's own pictures: any size they have is taken.
  const auto decoded = toolkit::DecodeWithWic(bytes, size, [](int64_t, int64_t) { return true; });
  if (!decoded) return {};
  void* bits = nullptr;
  Bitmap bitmap = Bitmap::Create(decoded->width, decoded->height, &bits);
  if (!bitmap) return {};
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t i = 0; i + 3 < decoded->rgba.size(); i += 4) {
    out[i] = decoded->rgba[i + 2];
    out[i + 1] = decoded->rgba[i + 1];
    out[i + 2] = decoded->rgba[i];
    out[i + 3] = 0;
  }
  GdiFlush();
  return bitmap;
}

// The first image of an ICO or CUR file, made into an icon or a pointer by
// USER. A pointer's hot spot stands in the directory entry of the file and in
// front of the image in the form USER takes.
HICON FromIconFile(const unsigned char* bytes, std::size_t size, bool pointer) {
  auto word = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  auto dword = [&](std::size_t at) { return static_cast<std::size_t>(word(at) | word(at + 2) << 16); };
  if (size < 6 + 16 || word(0) != 0 || word(2) != (pointer ? 2u : 1u) || word(4) < 1) return nullptr;
  const unsigned hotX = word(6 + 4), hotY = word(6 + 6);
  const std::size_t length = dword(6 + 8), offset = dword(6 + 12);
  if (offset > size || length > size - offset || length < sizeof(BITMAPINFOHEADER)) return nullptr;
  std::vector<BYTE> resource;
  if (pointer) {
    resource = {static_cast<BYTE>(hotX), static_cast<BYTE>(hotX >> 8), static_cast<BYTE>(hotY),
                static_cast<BYTE>(hotY >> 8)};
  }
  resource.insert(resource.end(), bytes + offset, bytes + offset + length);
  return CreateIconFromResourceEx(resource.data(), static_cast<DWORD>(resource.size()), pointer ? FALSE : TRUE,
                                  0x00030000, 32, 32, LR_DEFAULTCOLOR);
}

}  // namespace

Skin::~Skin() { ReleaseHandles(); }

void Skin::ReleaseHandles() {
  if (hand != nullptr) DestroyCursor(hand);
  if (link != nullptr) DestroyCursor(link);
  if (icon != nullptr) DestroyIcon(icon);
  hand = link = nullptr;
  icon = nullptr;
}

Skin& Skin::operator=(Skin&& other) noexcept {
  if (this != &other) {
    ReleaseHandles();
    marble = std::move(other.marble);
    header = std::move(other.header);
    buttonUp = std::move(other.buttonUp);
    buttonDown = std::move(other.buttonDown);
    checkOff = std::move(other.checkOff);
    checkOn = std::move(other.checkOn);
    optionOff = std::move(other.optionOff);
    optionOn = std::move(other.optionOn);
    hand = std::exchange(other.hand, nullptr);
    link = std::exchange(other.link, nullptr);
    icon = std::exchange(other.icon, nullptr);
  }
  return *this;
}

Skin LoadSkin() {
  Skin skin;
  skin.marble = FromBmp(assets::skin_marble, assets::skin_marble_size);
  skin.header = FromBmp(assets::skin_header, assets::skin_header_size);
  skin.buttonUp = FromJpeg(assets::skin_button_up, assets::skin_button_up_size);
  skin.buttonDown = FromJpeg(assets::skin_button_down, assets::skin_button_down_size);
  skin.checkOff = FromJpeg(assets::skin_check_off, assets::skin_check_off_size);
  skin.checkOn = FromJpeg(assets::skin_check_on, assets::skin_check_on_size);
  skin.optionOff = FromJpeg(assets::skin_option_off, assets::skin_option_off_size);
  skin.optionOn = FromJpeg(assets::skin_option_on, assets::skin_option_on_size);
  skin.hand = FromIconFile(assets::skin_hand, assets::skin_hand_size, true);
  skin.link = FromIconFile(assets::skin_link_hand, assets::skin_link_hand_size, true);
  skin.icon = FromIconFile(assets::skin_icon, assets::skin_icon_size, false);
  return skin;
}

Canvas CanvasOf(const Surface& surface) {
  void* bits = nullptr;
  Bitmap bitmap = Bitmap::Create(surface.Width(), surface.Height(), &bits);
  if (!bitmap) return {};
  auto* out = static_cast<uint8_t*>(bits);
  const std::vector<uint8_t>& rgb = surface.Bytes();
  for (size_t i = 0, o = 0; i + 2 < rgb.size(); i += 3, o += 4) {
    out[o] = rgb[i + 2];
    out[o + 1] = rgb[i + 1];
    out[o + 2] = rgb[i];
    out[o + 3] = 0;
  }
  GdiFlush();
  return Canvas(std::move(bitmap));
}

}  // namespace dialog::win32
