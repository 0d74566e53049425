/*
 * Turns the decoded skin pictures into GDI bitmaps, cursors and an icon, and supplies the font,
 * memory canvases and blitting to draw with them. Pixels arrive as RGBA or RGB bytes and are
 * written as BGR with a fourth byte into top-down 32-bit sections. Bitmap, Canvas and Skin hand
 * their handles over on a move and null the source, so each handle is released once. A failed
 * creation yields an empty object or a null handle, which the drawing calls here skip.
 */
#include "dialog/skin_win32.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dialog/skin_pictures.h"

namespace dialog::win32 {

HFONT MakeDialogFont(int pixels, bool underline) {
  // The negative height asks GDI for a character height of that many pixels, without the internal
  // leading a positive cell height would include. The caller owns the font and must delete it.
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE, SHIFTJIS_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");  // ＭＳ Ｐゴシック
}

// --- bitmaps and canvases ------------------------------------------------------

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    // The old handle must go first, since the exchange below overwrites the only record of it.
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

// Makes a 32-bit section whose pixels can be written through `bits`. That memory belongs to the
// bitmap and is gone once it is deleted; on failure `bits` is left untouched.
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
  // The bitmap selected before is kept because Release must put it back before the context is
  // deleted.
  if (dc_ != nullptr) previous_ = SelectObject(dc_, bitmap_.Handle());
}

Canvas::Canvas(int width, int height, COLORREF fill) : Canvas(Bitmap::Create(width, height)) { Fill(fill); }

Canvas::~Canvas() { Release(); }

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  if (this != &other) {
    // Releasing first deselects and deletes the old bitmap while its context still exists. The
    // incoming bitmap stays selected in the incoming context, as only the handles change owner.
    Release();
    bitmap_ = std::move(other.bitmap_);
    dc_ = std::exchange(other.dc_, nullptr);
    previous_ = std::exchange(other.previous_, nullptr);
  }
  return *this;
}

void Canvas::Release() {
  if (dc_ != nullptr) {
    // The order matters: GDI will not delete a bitmap that is still selected into a context, so it
    // is swapped out before bitmap_.Reset() runs.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  dc_ = nullptr;
  previous_ = nullptr;
  bitmap_.Reset();
}

void Canvas::Fill(COLORREF colour) {
  if (dc_ == nullptr) return;
  // FillRect leaves out the right and bottom edges, so the full width and height cover exactly the
  // whole canvas.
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
    // COLORONCOLOR drops surplus rows and columns instead of combining their colours. The target's
    // own mode is restored afterwards, as the context belongs to the caller.
    const int mode = SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, x, y, width, height, source, 0, 0, picture.Width(), picture.Height(), SRCCOPY);
    SetStretchBltMode(target, mode);
  }
  SelectObject(source, previous);
  DeleteDC(source);
}

// --- decoding --------------------------------------------------------------------

namespace {

// A skin picture as a bitmap of its own size.
Bitmap FromPicture(const imaging::MemoryPicture& decoded) {
  const imaging::Pixels& pixels = decoded.pixels;
  void* bits = nullptr;
  Bitmap bitmap = Bitmap::Create(pixels.width, pixels.height, &bits);
  if (!bitmap) return {};
  auto* out = static_cast<uint8_t*>(bits);
  // Rows of 32-bit pixels have no padding, so the whole picture is copied as one run. Red, 255, 0,
  // 0 in RGBA, is stored as 0, 0, 255, 0.
  for (size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
    out[i] = pixels.rgba[i + 2];
    out[i + 1] = pixels.rgba[i + 1];
    out[i + 2] = pixels.rgba[i];
    out[i + 3] = 0;
  }
  GdiFlush();
  return bitmap;
}

// The first image of an ICO or CUR file made into an icon or a pointer: its
// colours, and a mask in which the pixels the file's mask hid are set (the
// screen shows through them).
HICON FromIconFile(const imaging::MemoryPicture& decoded, bool pointer) {
  const imaging::Pixels& pixels = decoded.pixels;
  void* bits = nullptr;
  Bitmap colour = Bitmap::Create(pixels.width, pixels.height, &bits);
  if (!colour) return nullptr;
  auto* out = static_cast<uint8_t*>(bits);
  // CreateBitmap expects each mask row padded to 16 bits: a width of 17 gives (17 + 15) / 16 * 2 =
  // 4 bytes.
  const size_t maskRow = (static_cast<size_t>(pixels.width) + 15) / 16 * 2;
  std::vector<BYTE> mask(maskRow * static_cast<size_t>(pixels.height), 0);
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * pixels.width + x) * 4;
      const bool shown = pixels.rgba[i + 3] != 0;
      // Hidden pixels are made black as well as masked, because colour left under a set mask bit
      // would be XORed with the screen. Any non-zero alpha counts as fully shown.
      out[i] = shown ? pixels.rgba[i + 2] : 0;
      out[i + 1] = shown ? pixels.rgba[i + 1] : 0;
      out[i + 2] = shown ? pixels.rgba[i] : 0;
      out[i + 3] = shown ? 255 : 0;
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the row.
      if (!shown) mask[static_cast<size_t>(y) * maskRow + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  }
  GdiFlush();
  HBITMAP maskBitmap = CreateBitmap(pixels.width, pixels.height, 1, 1, mask.data());
  if (maskBitmap == nullptr) return nullptr;
  ICONINFO info{};
  info.fIcon = pointer ? FALSE : TRUE;
  info.xHotspot = static_cast<DWORD>(decoded.hotX);
  info.yHotspot = static_cast<DWORD>(decoded.hotY);
  info.hbmMask = maskBitmap;
  info.hbmColor = colour.Handle();
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the mask can be deleted at once, whether or not the
  // call succeeded.
  DeleteObject(maskBitmap);
  return icon;
}

// What each skin picture becomes in this dialog: pictures GDI bitmaps, the
// pointers and the icon USER's (a pointer is an icon with its hot spot).
struct Converter {
  // The type of the skin member picks the overload. HCURSOR is the same type as HICON, so the
  // pointers and the icon share the second one, and `use` tells them apart.
  void operator()(const SkinPicture&, const imaging::MemoryPicture& decoded, Bitmap& bitmap) const {
    bitmap = FromPicture(decoded);
  }
  void operator()(const SkinPicture& picture, const imaging::MemoryPicture& decoded, HICON& icon) const {
    icon = FromIconFile(decoded, picture.use == SkinUse::kPointer);
  }
};

}  // namespace

Skin::~Skin() { ReleaseHandles(); }

void Skin::ReleaseHandles() {
  // Cursors and icons have separate destroy calls. Nulling the handles afterwards lets this run
  // again, from the destructor or an assignment, without destroying anything twice.
  if (hand != nullptr) DestroyCursor(hand);
  if (link != nullptr) DestroyCursor(link);
  if (icon != nullptr) DestroyIcon(icon);
  hand = link = nullptr;
  icon = nullptr;
}

Skin& Skin::operator=(Skin&& other) noexcept {
  if (this != &other) {
    // Only the raw handles need releasing here; each bitmap frees its old picture in its own move
    // assignment.
    ReleaseHandles();
    marble = std::move(other.marble);
    header = std::move(other.header);
    buttonUp = std::move(other.buttonUp);
    buttonDown = std::move(other.buttonDown);
    checkOff = std::move(other.checkOff);
    checkOn = std::move(other.checkOn);
    optionOff = std::move(other.optionOff);
    optionOn = std::move(other.optionOn);
    // The source must end up with null handles, or its destructor would destroy the cursors and
    // icon this skin now uses.
    hand = std::exchange(other.hand, nullptr);
    link = std::exchange(other.link, nullptr);
    icon = std::exchange(other.icon, nullptr);
  }
  return *this;
}

Skin LoadSkin() {
  Skin skin;
  DecodeSkinPictures(skin, skin.hand, skin.link, Converter{});
  return skin;
}

Canvas CanvasOf(const Surface& surface) {
  void* bits = nullptr;
  Bitmap bitmap = Bitmap::Create(surface.Width(), surface.Height(), &bits);
  if (!bitmap) return {};
  auto* out = static_cast<uint8_t*>(bits);
  const std::vector<uint8_t>& rgb = surface.Bytes();
  // The surface holds three bytes a pixel and the section four, so two indexes advance side by
  // side: the third pixel is read at i = 6 and written at o = 8.
  for (size_t i = 0, o = 0; i + 2 < rgb.size(); i += 3, o += 4) {
    out[o] = rgb[i + 2];
    out[o + 1] = rgb[i + 1];
    out[o + 2] = rgb[i];
    out[o + 3] = 0;
  }
  GdiFlush();
  // The pixels are written before the bitmap moves into the canvas, which from then on owns it and
  // keeps it selected for drawing.
  return Canvas(std::move(bitmap));
}

}  // namespace dialog::win32
