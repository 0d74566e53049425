// The settings dialog's window on Windows, drawn: the marble tiled into the
// panels' persistent images, the labels, faces and marks on it, the preview.
#include <algorithm>
#include <string>
#include <utility>

#include "dialog/settings_dialog_win32.h"
#include "dialog/text_layout.h"

namespace dialog::win32 {

HFONT Win32SettingsDialog::MakeFont(int pixels, bool underline) const { return MakeDialogFont(pixels, underline); }

void Win32SettingsDialog::TileBackground(Canvas& target, int outerWidth, int outerHeight) {
  const Bitmap& strip = skin_.marble;
  if (!strip || target.Dc() == nullptr) return;
  HDC source = CreateCompatibleDC(target.Dc());
  if (source == nullptr) return;
  HGDIOBJ previous = SelectObject(source, strip.Handle());
  const int w = strip.Width(), h = strip.Height();
  // Column by column from the top-left corner; each column ends with the
  // first tile whose top lies below the box, the last column is the first
  // whose left edge lies beyond it. The bitmap clips the rest.
  int x = 0, y = 0;
  for (;;) {
    BitBlt(target.Dc(), x, y, w, h, source, 0, 0, SRCCOPY);
    if (y > outerHeight) {
      if (x > outerWidth) break;
      x += w;
      y = 0;
    } else {
      y += h;
    }
  }
  SelectObject(source, previous);
  DeleteDC(source);
}

void Win32SettingsDialog::TileBackgrounds() {
  // Each box is tiled to its outer size, border included.
  for (const Panel panel : {Panel::kContent, Panel::kPicture, Panel::kMotion, Panel::kMusic}) {
    const Rect outer = BoxRect(panel);
    TileBackground(boxes_[static_cast<size_t>(panel)], outer.width, outer.height);
  }
}

// --- drawing -------------------------------------------------------------------

void Win32SettingsDialog::Caption(Label& label, const std::string& text) {
  std::wstring wide = Widen(text);
  if (wide == label.text) return;
  label.text = std::move(wide);
  Repaint(label.rect);
}

void Win32SettingsDialog::EnableFileButton(bool enabled) {
  buttonCaptions_[kFileButtonIndex].enabled = enabled;
  Repaint(buttonCaptions_[kFileButtonIndex].rect);
}

void Win32SettingsDialog::ShowButtonFace(int button, bool down) {
  Image& face = faces_[static_cast<size_t>(button)];
  face.picture = down ? &skin_.buttonDown : &skin_.buttonUp;
  Repaint(face.rect);
}

void Win32SettingsDialog::SetCreditColour(uint32_t rgb) {
  const COLORREF colour = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  if (colour == credit_.colour) return;
  credit_.colour = colour;
  Repaint(credit_.rect);
}

void Win32SettingsDialog::SetMark(MarkGroup group, int index, int flag) {
  std::vector<MarkPlace>& marks = Marks(group);
  if (index < 0 || static_cast<size_t>(index) >= marks.size()) return;
  // A flag that is neither 0 nor 1 picks no picture and leaves the mark as it is.
  if (flag != 0 && flag != 1) return;
  const bool check = group == MarkGroup::kKind || group == MarkGroup::kSubfolders;
  Image& mark = marks[static_cast<size_t>(index)].mark;
  mark.picture = check ? (flag ? &skin_.checkOn : &skin_.checkOff) : (flag ? &skin_.optionOn : &skin_.optionOff);
  Repaint(mark.rect);
}

// A number in a bordered box that is wider than the box's inside (a count of
// seven digits, where the count box holds 35 pixels) would touch
// the edge or lose its first digit: it is drawn in the largest smaller size of
// the same face that keeps it inside, its baseline where the caption's is.
// False when the text fits as it is, or fits at no size offered.
bool Win32SettingsDialog::DrawFitted(HDC dc, const Label& label, const RECT& r) {
  const int length = static_cast<int>(label.text.size());
  const int room = r.right - r.left;
  SIZE size{};
  if (length == 0 || !GetTextExtentPoint32W(dc, label.text.c_str(), length, &size) || size.cx <= room) return false;
  TEXTMETRICW normal{};
  GetTextMetricsW(dc, &normal);
  for (size_t i = 0; i < smallFonts_.size(); ++i) {
    HFONT& font = smallFonts_[i];
    if (font == nullptr) font = MakeFont(kFontPixels - 1 - static_cast<int>(i), false);
    if (font == nullptr) continue;
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW small{};
    if (GetTextExtentPoint32W(dc, label.text.c_str(), length, &size) && size.cx <= room && GetTextMetricsW(dc, &small)) {
      RECT at = r;
      OffsetRect(&at, 0, static_cast<int>(normal.tmAscent - small.tmAscent));
      DrawTextW(dc, label.text.c_str(), length, &at, label.align | DT_TOP | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
      SelectObject(dc, previous);
      return true;
    }
    SelectObject(dc, previous);
  }
  return false;
}

void Win32SettingsDialog::DrawLabel(HDC dc, const Label& label) {
  if (label.text.empty() && !label.border) return;
  SaveDC(dc);
  IntersectClipRect(dc, label.container.left, label.container.top, label.container.right, label.container.bottom);
  RECT r = label.rect;
  if (label.border) {
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    InflateRect(&r, -2, -2);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    InflateRect(&r, -1, 0);
  }
  SelectObject(dc, label.underline ? linkFont_ : font_);
  SetBkMode(dc, TRANSPARENT);
  COLORREF colour = label.colour;
  if (!label.enabled) {
    // Drawn part of the way towards the dark shadow colour, as the Linux
    // build greys a disabled caption: on a button face the system's embossed
    // grey would look enabled.
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    auto mix = [](int a, int b) { return static_cast<BYTE>((a * 45 + b * 55) / 100); };
    colour = RGB(mix(GetRValue(colour), GetRValue(dark)), mix(GetGValue(colour), GetGValue(dark)),
                 mix(GetBValue(colour), GetBValue(dark)));
  }
  SetTextColor(dc, colour);
  if (label.wrap) {
    // A folder or file name takes the lines the label holds, broken as on
    // Linux; one too long for them keeps its end. It keeps to its box.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int height = r.bottom - r.top;
    const int lines = std::max(1, (height + 1) / kFontPixels);
    const int step = std::min(static_cast<int>(metrics.tmHeight), height / lines);
    const auto measure = [dc](const std::string& text) {
      const std::wstring wide = Widen(text);
      SIZE size{};
      GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
      return static_cast<double>(size.cx);
    };
    int top = r.top;
    for (const std::string& line : LayOutLines(Narrow(label.text), r.right - r.left, lines, measure)) {
      const std::wstring wide = Widen(line);
      TextOutW(dc, r.left, top, wide.c_str(), static_cast<int>(wide.size()));
      top += step;
    }
  } else if (label.border && DrawFitted(dc, label, r)) {
  } else {
    // A one-line caption may run past its box where the font is wider than
    // the one the layout was measured with; it is never changed, so nothing
    // is left behind.
    DrawTextW(dc, label.text.c_str(), static_cast<int>(label.text.size()), &r,
              label.align | DT_TOP | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  }
  RestoreDC(dc, -1);
}

void Win32SettingsDialog::Paint(HDC dc) {
  // The content box and the panels: their sunken border and persistent image.
  for (const Panel panel : {Panel::kContent, Panel::kPicture, Panel::kMotion, Panel::kMusic}) {
    RECT edge = ToRect(BoxRect(panel));
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    const Rect inner = InnerRect(panel);
    BitBlt(dc, inner.x, inner.y, inner.width, inner.height, boxes_[static_cast<size_t>(panel)].Dc(), 0, 0, SRCCOPY);
  }
  if (previewShown_) {
    const RECT area = PreviewArea();
    BitBlt(dc, area.left, area.top, preview_.Width(), preview_.Height(), preview_.Dc(), 0, 0, SRCCOPY);
  }
  auto draw = [&](const Image& image) {
    if (image.picture != nullptr) {
      DrawBitmap(dc, *image.picture, image.rect.left, image.rect.top, image.rect.right - image.rect.left,
                        image.rect.bottom - image.rect.top);
    }
  };
  for (const Image& image : plates_) draw(image);
  for (const Image& image : faces_) draw(image);
  for (const auto& group : marks_)
    for (const MarkPlace& place : group) draw(place.mark);
  for (const Label& label : fixedLabels_) DrawLabel(dc, label);
  for (const Label& label : buttonCaptions_) DrawLabel(dc, label);
  for (const auto& group : marks_)
    for (const MarkPlace& place : group) DrawLabel(dc, place.caption);
  for (const Label& label : barValues_) DrawLabel(dc, label);
  for (const Label* label : {&count_, &folderPath_, &previewSize_, &fileName_, &credit_, &link_}) {
    DrawLabel(dc, *label);
  }
}

// --- the preview -----------------------------------------------------------------

void Win32SettingsDialog::ShowPreviewPicture(const LoadingSurface& surface, int width, int height) {
  // Its image is cleared to its background colour. The loading surface holds
  // the picture at about the box's size already; StretchBlt makes it exactly
  // that.
  preview_ = Canvas(width, height, kPreviewBackground);
  const Canvas source = CanvasOf(surface.pixels);
  SetStretchBltMode(preview_.Dc(), COLORONCOLOR);
  StretchBlt(preview_.Dc(), 0, 0, width, height, source.Dc(), 0, 0, source.Width(), source.Height(), SRCCOPY);
  RECT edge{0, 0, width, height};
  DrawEdge(preview_.Dc(), &edge, EDGE_RAISED, BF_RECT);
  previewShown_ = true;
  Repaint(PreviewArea());
  UpdateWindow(window_);
}

void Win32SettingsDialog::ClearPreview() {
  const Rect full = PlaceOf(Id::kPreview);
  preview_ = Canvas(full.width, full.height, kPreviewBackground);
  previewShown_ = true;
  Repaint(PreviewArea());
}

}  // namespace dialog::win32
