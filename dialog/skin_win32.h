// GDI pictures of the Windows dialog: the skin compiled into the program,
// decoded by the picture library and handed to GDI as bitmaps (pointers and
// the icon to USER), and the persistent images the dialog draws into.
#pragma once

#include <windows.h>

#include "dialog/surface.h"

namespace dialog::win32 {

// The dialog's font, "ＭＳ Ｐゴシック" with the Japanese character set, at
// `pixels` (13: 9.75 points at 96 dots per inch).
HFONT MakeDialogFont(int pixels, bool underline = false);

// A GDI bitmap and its size; owns the handle.
class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(HBITMAP handle, int width, int height) : handle_(handle), width_(width), height_(height) {}
  ~Bitmap() { Reset(); }
  Bitmap(Bitmap&& other) noexcept { *this = std::move(other); }
  Bitmap& operator=(Bitmap&& other) noexcept;
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  HBITMAP Handle() const { return handle_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset();

  // A 32-bit top-down DIB section (blue, green, red, unused), its pixels
  // uninitialised, and where they lie.
  static Bitmap Create(int width, int height, void** bits = nullptr);

 private:
  HBITMAP handle_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// A persistent image: a bitmap selected into a memory device context of its
// own, drawn into by the program and copied to the window on every repaint.
class Canvas {
 public:
  Canvas() = default;
  explicit Canvas(Bitmap bitmap);
  Canvas(int width, int height, COLORREF fill);
  ~Canvas();
  Canvas(Canvas&& other) noexcept { *this = std::move(other); }
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return dc_; }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  void Fill(COLORREF colour);

 private:
  void Release();
  Bitmap bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// Copies `picture` into target's rectangle, stretched colour on colour where
// the sizes differ.
void DrawBitmap(HDC target, const Bitmap& picture, int x, int y, int width, int height);

struct Skin {
  Bitmap marble;                  // the strip tiled over the boxes
  Bitmap header;                  // plate under the section titles
  Bitmap buttonUp, buttonDown;    // released and pressed faces
  Bitmap checkOff, checkOn;       // the kind marks
  Bitmap optionOff, optionOn;     // the order and music marks
  HCURSOR hand = nullptr;         // the clickable controls
  HCURSOR link = nullptr;         // the link
  HICON icon = nullptr;           // the window's icon
  Skin() = default;
  ~Skin();
  Skin(Skin&& other) noexcept { *this = std::move(other); }
  Skin& operator=(Skin&& other) noexcept;
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

 private:
  void ReleaseHandles();
};

// Decodes every skin picture. A picture that cannot be decoded stays empty and its
// controls show nothing.
Skin LoadSkin();

// A persistent image holding a surface's pixels, for GDI to copy and stretch.
Canvas CanvasOf(const Surface& surface);

}  // namespace dialog::win32
