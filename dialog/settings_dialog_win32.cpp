// The settings dialog on Windows: a native window whose whole client area is
// a picture box tiled with marble, with three page panels, picture push
// buttons and marks, a fading credit line and a link to the home page.
//
// The labels, plates, faces and marks are drawn by the window itself from
// persistent images (memory device contexts that the load sequence tiles and
// edges once, with BitBlt and DrawEdge), so the marble shows through every
// caption; only the list box, the combo box and the three scroll bars are
// child windows of their own. Mouse presses on the drawn controls are hit by
// rectangle, as the labels of the layout take the mouse. The controls are
// made from the layout table (layout.h); what they do, the load sequence and
// the closing are the controller's (dialog_controller.h), as on Linux.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// winbase.h keeps a macro of this name from 16-bit Windows; PageControls has
// a member that is called so.
#undef Yield
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_controller.h"
#include "dialog/layout.h"
#include "dialog/pages.h"
#include "dialog/skin_win32.h"
#include "dialog/texts.h"
#include "dialog/text_layout.h"
#include "toolkit/wide_text.h"

namespace dialog {
namespace {

using Microsoft::WRL::ComPtr;
using win32::Bitmap;
using win32::Canvas;
using toolkit::Narrow;
using toolkit::Widen;

constexpr wchar_t kWindowClass[] = L"Pelmora_Corvane_P";
// 9.75 points at the 96 dots per inch the dialog's thread sees.
constexpr int kFontPixels = 13;
constexpr COLORREF kPreviewBackground = RGB(224, 224, 224);
constexpr UINT_PTR kCreditFadeTimer = 1;
constexpr UINT_PTR kPreviewPollTimer = 2;
constexpr UINT kCreditFadeMilliseconds = 50;
constexpr UINT kPreviewPollMilliseconds = 20;
constexpr int kListId = 100, kRepeatId = 101, kFirstBarId = 110;

RECT ToRect(const Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
Rect FromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
bool Inside(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

UINT TextAlign(Align align) {
  switch (align) {
    case Align::kCentre:
      return DT_CENTER;
    case Align::kRight:
      return DT_RIGHT;
    case Align::kLeft:
      break;
  }
  return DT_LEFT;
}

// The text of a window (the combo box's edit field).
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

// A caption drawn on the marble: no background of its own.
struct Label {
  RECT rect{};
  RECT container{};  // the inner area of the box it stands on, which clips it
  std::wstring text;
  UINT align = DT_LEFT;
  bool border = false;  // single border: the sunken edge
  bool wrap = false;
  bool underline = false;
  bool enabled = true;
  COLORREF colour = RGB(0, 0, 0);
};

Label MakeLabel(const Control& control, bool border = false) {
  Label label;
  label.rect = ToRect(PlaceOf(control.id));
  label.container = ToRect(InnerRect(control.panel));
  label.text = Widen(Text(control.caption));
  label.align = TextAlign(control.align);
  label.border = border;
  return label;
}

// An image control: one of the skin's pictures, stretched to its rectangle, or
// nothing.
struct Image {
  RECT rect{};
  const Bitmap* picture = nullptr;
};

// What a mouse press at a point of the client area lands on.
enum class Target { kNone, kButton, kMark, kLink };
struct Hit {
  Target target = Target::kNone;
  int index = 0;
  MarkGroup group = MarkGroup::kKind;
};

// A mark and its caption, which both take the click.
struct MarkPlace {
  Image mark;
  Label caption;
};

class CorvaneP final : public DialogWindow {
 public:
  CorvaneP(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
           toolkit::FileSystem& files)
      : controller_(settings, pictures, settingsFile, files, *this) {}
  ~CorvaneP() override;
  CorvaneP(const CorvaneP&) = delete;
  CorvaneP& operator=(const CorvaneP&) = delete;

  // Builds the window, runs the load sequence, shows it and serves it until
  // it has closed.
  int Run();

  // PageControls
  void SetMark(MarkGroup group, int index, int flag) override;
  void ClearList() override {
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    listNames_.clear();
  }
  void FillList(const std::vector<ListLine>& lines) override;
  int ListLineCount() const override { return static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0)); }
  void SetCountCaption(const std::string& text) override { Caption(count_, text); }
  std::string FolderCaption() const override { return Narrow(folderPath_.text); }
  void SetFolderCaption(const std::string& text) override { Caption(folderPath_, text); }
  void SetSizeCaption(const std::string& text) override { Caption(previewSize_, text); }
  void PreviewFirstLine() override { controller_.PreviewFirstLine(); }
  void SetBarValue(Bar bar, int value) override {
    SetScrollPos(bars_[static_cast<size_t>(bar)], SB_CTL, value, TRUE);
  }
  void SetBarCaption(Bar bar, const std::string& text) override {
    Caption(barValues_[static_cast<size_t>(bar)], text);
  }
  void EnableFileButton(bool enabled) override;
  void EnableRepeatBox(bool enabled) override { EnableWindow(repeat_, enabled ? TRUE : FALSE); }
  void SetRepeatText(const std::string& text) override { SetWindowTextW(repeat_, Widen(text).c_str()); }
  void AddRepeatEntry(const std::string& text) override {
    SendMessageW(repeat_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(text).c_str()));
  }
  void SetFileCaption(const std::string& text) override { Caption(fileName_, text); }
  void Yield() override;
  void ShowMessage(const std::string& text) override;

  // SavedControls
  int SlideSpeedValue() const override { return GetScrollPos(bars_[0], SB_CTL); }
  int WaveSizeValue() const override { return GetScrollPos(bars_[1], SB_CTL); }
  int WaveSpeedValue() const override { return GetScrollPos(bars_[2], SB_CTL); }
  std::string FolderPathCaption() const override { return Narrow(folderPath_.text); }
  std::string RepeatText() const override { return Narrow(WindowText(repeat_)); }

  // DialogWindow
  void PlaceOnScreen() override;
  void SetListScrollExtent(int extent) override {
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
  }
  void TileBackgrounds() override;
  void ShowPlates() override {
    for (Image& plate : plates_) plate.picture = &skin_.header;
  }
  void DrawEmptyPreviewEdge() override {
    RECT edge{0, 0, preview_.Width(), preview_.Height()};
    DrawEdge(preview_.Dc(), &edge, EDGE_RAISED, BF_RECT);
  }
  void GiveHandPointers() override { pointersGiven_ = true; }
  Rect PointerPosition() override;
  Rect OuterRect() override;
  void AnimateZoom(const Rect& from, const Rect& to) override;
  void ShowButtonFace(int button, bool down) override;
  void Flush() override { UpdateWindow(window_); }
  void SetBusy(bool busy) override;
  std::optional<std::string> ChooseFolder(const char* title) override;
  std::optional<std::string> ChooseFile(const char* title) override;
  void OpenAddress(const std::string& address) override {
    ShellExecuteW(window_, L"open", Widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  std::optional<std::string> SelectListLine(int line) override;
  void HidePreview() override {
    previewShown_ = false;
    Repaint(PreviewArea());
  }
  void ShowPreviewPicture(const LoadingSurface& surface, int width, int height) override;
  void ClearPreview() override;
  void StartPreviewPolling() override { SetTimer(window_, kPreviewPollTimer, kPreviewPollMilliseconds, nullptr); }
  void SetCreditColour(uint32_t rgb) override;
  void StopTimers() override {
    KillTimer(window_, kCreditFadeTimer);
    KillTimer(window_, kPreviewPollTimer);
  }
  void Close() override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void Build();
  void Make(const Control& control);
  HWND Child(const wchar_t* className, DWORD style, DWORD exStyle, const RECT& at, int id);

  void TileBackground(Canvas& target, int outerWidth, int outerHeight);
  void Paint(HDC dc);
  void DrawLabel(HDC dc, const Label& label);
  bool DrawFitted(HDC dc, const Label& label, const RECT& r);
  HFONT MakeFont(int pixels, bool underline) const;
  void Caption(Label& label, const std::string& text);
  void Repaint(const RECT& area) { InvalidateRect(window_, &area, FALSE); }
  static RECT PreviewArea() { return ToRect(PlaceOf(Id::kPreview)); }
  std::vector<MarkPlace>& Marks(MarkGroup group) { return marks_[static_cast<size_t>(group)]; }

  Hit HitAt(POINT p) const;
  HCURSOR PointerAt(POINT p) const;
  bool HasHand(HWND child) const;
  void RefreshPointer();
  void MousePressed(POINT p);
  void MouseReleased(POINT p);
  void Scrolled(HWND bar, int code);
  void ListSelectionChanged();
  // The file name line `line` (from 0) stands for, or nullptr.
  const std::string* NameOf(LRESULT line) const;

  DialogController controller_;
  win32::Skin skin_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;
  std::array<HFONT, 5> smallFonts_{};  // one to five pixels smaller (down to 8), made when first needed

  HWND owner_ = nullptr;   // hidden; an owned window stays out of the task bar
  HWND window_ = nullptr;  // Corvane_P
  HWND list_ = nullptr;    // List_1
  std::vector<std::string> listNames_;  // the file name of each line, by its item data
  HWND repeat_ = nullptr;  // BGM_Repeat
  std::array<HWND, 3> bars_{};  // Slide_Speed, Wave_Size, Wave_Speed

  Canvas back_;                    // the window's picture, composed on each repaint
  std::array<Canvas, 4> boxes_;    // by Panel: Pic_C, Pic_1(1), Pic_1(0), Pic_1(3)
  Canvas preview_;                 // Pic_K
  bool previewShown_ = true;

  std::vector<Image> plates_;                       // Img_H(1..8)
  std::array<Image, kButtonCount> faces_{};         // Img_Button
  std::array<Label, kButtonCount> buttonCaptions_{};  // lbl_Button
  // By MarkGroup: Img_Kind, Img_SR, Img_BGM, the subfolder mark, and their captions.
  std::array<std::vector<MarkPlace>, kMarkGroupCount> marks_;
  std::array<Label, 3> barValues_{};                // lbl_S_Speed, lbl_Size, lbl_W_Speed
  std::vector<Label> fixedLabels_;                  // titles and units, never changed
  Label count_, folderPath_, previewSize_, fileName_, credit_, link_;

  int pressedButton_ = -1;  // the button whose label took the press
  bool linkPressed_ = false;
  bool busy_ = false;
  bool pointersGiven_ = false;
  bool closed_ = false;
};

CorvaneP::~CorvaneP() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (font_ != nullptr) DeleteObject(font_);
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
  for (HFONT font : smallFonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

// --- building the controls -------------------------------------------------

HWND CorvaneP::Child(const wchar_t* className, DWORD style, DWORD exStyle, const RECT& at, int id) {
  HWND child = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void CorvaneP::Make(const Control& c) {
  const RECT at = ToRect(PlaceOf(c.id));
  const auto index = static_cast<size_t>(c.index);
  switch (c.kind) {
    case Kind::kPanel: {
      const Rect inner = InnerRect(PanelOf(c.id));
      boxes_[static_cast<size_t>(PanelOf(c.id))] = Canvas(inner.width, inner.height, kPreviewBackground);
      break;
    }
    case Kind::kPlate:
      plates_.push_back({at, nullptr});
      break;
    case Kind::kLabel:
      (c.id == Id::kPreviewSize ? previewSize_ : fixedLabels_.emplace_back()) = MakeLabel(c);
      break;
    case Kind::kButtonFace:
      faces_[index].rect = at;
      break;
    case Kind::kButton:
      buttonCaptions_[index] = MakeLabel(c);
      buttonCaptions_[index].colour = RGB(255, 255, 255);
      break;
    case Kind::kMark: {
      std::vector<MarkPlace>& group = Marks(c.group);
      if (group.size() <= index) group.resize(index + 1);
      group[index].mark.rect = at;
      break;
    }
    case Kind::kMarkCaption: {
      std::vector<MarkPlace>& group = Marks(c.group);
      if (group.size() <= index) group.resize(index + 1);
      group[index].caption = MakeLabel(c);
      break;
    }
    case Kind::kBar: {
      bars_[index] = Child(L"SCROLLBAR", WS_TABSTOP | SBS_HORZ, 0, at, kFirstBarId + c.index);
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
      info.nMin = c.range.minimum;
      info.nMax = c.range.maximum;
      info.nPage = 0;
      info.nPos = c.range.initial;
      SetScrollInfo(bars_[index], SB_CTL, &info, FALSE);
      break;
    }
    case Kind::kBarValue:
      barValues_[index] = MakeLabel(c, true);
      break;
    case Kind::kCount:
      count_ = MakeLabel(c, true);
      break;
    case Kind::kWrapLabel: {
      Label& label = c.id == Id::kFolderPath ? folderPath_ : fileName_;
      label = MakeLabel(c);
      label.wrap = true;
      break;
    }
    case Kind::kList:
      list_ = Child(L"LISTBOX", WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                    WS_EX_CLIENTEDGE, at, kListId);
      break;
    case Kind::kPreview:
      preview_ = Canvas(c.width, c.height, kPreviewBackground);
      break;
    case Kind::kCombo: {
      // A combo box window is as high as it is with its list open; the closed
      // box gets the layout's height through the height of its edit field.
      RECT open = at;
      open.bottom += 240;
      repeat_ = Child(L"COMBOBOX", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, open, kRepeatId);
      RECT shown{};
      GetWindowRect(repeat_, &shown);
      const LRESULT itemHeight = SendMessageW(repeat_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
      if (itemHeight != CB_ERR) {
        const long field = c.height - (shown.bottom - shown.top - itemHeight);
        if (field > 0) SendMessageW(repeat_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
      }
      break;
    }
    case Kind::kCredit:
      credit_ = MakeLabel(c);
      break;
    case Kind::kLink: {
      link_ = MakeLabel(c);
      link_.underline = true;
      link_.colour = RGB(0, 0, 255);
      // The link is as wide as its caption.
      int width = c.width;
      if (HDC dc = GetDC(window_)) {
        HGDIOBJ previous = SelectObject(dc, linkFont_);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, link_.text.c_str(), static_cast<int>(link_.text.size()), &size)) {
          width = size.cx + 1;
        }
        SelectObject(dc, previous);
        ReleaseDC(window_, dc);
      }
      link_.rect.right = link_.rect.left + width;
      break;
    }
  }
}

HFONT CorvaneP::MakeFont(int pixels, bool underline) const { return win32::MakeDialogFont(pixels, underline); }

void CorvaneP::Build() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = skin_.icon;
  windowClass.hIconSm = skin_.icon;
  RegisterClassExW(&windowClass);

  font_ = MakeFont(kFontPixels, false);
  linkFont_ = MakeFont(kFontPixels, true);

  owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, style, FALSE, WS_EX_CONTROLPARENT);
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Widen(kCaption).c_str(), style, CW_USEDEFAULT,
                            CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, owner_, nullptr,
                            instance, this);
  if (window_ == nullptr) return;
  if (skin_.icon != nullptr) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(skin_.icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(skin_.icon));
  }
  const Rect content = InnerRect(Panel::kContent);
  boxes_[static_cast<size_t>(Panel::kContent)] = Canvas(content.width, content.height, kPreviewBackground);
  for (const Control& control : kControls) Make(control);
}

// --- the window's steps of the load sequence -----------------------------------

void CorvaneP::PlaceOnScreen() {
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CorvaneP::TileBackground(Canvas& target, int outerWidth, int outerHeight) {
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

void CorvaneP::TileBackgrounds() {
  // Each box is tiled to its outer size, border included.
  for (const Panel panel : {Panel::kContent, Panel::kPicture, Panel::kMotion, Panel::kMusic}) {
    const Rect outer = BoxRect(panel);
    TileBackground(boxes_[static_cast<size_t>(panel)], outer.width, outer.height);
  }
}

Rect CorvaneP::PointerPosition() {
  POINT p{};
  if (!GetCursorPos(&p)) return {};
  return {p.x, p.y, 0, 0};
}

Rect CorvaneP::OuterRect() {
  RECT r{};
  GetWindowRect(window_, &r);
  return FromRect(r);
}

void CorvaneP::AnimateZoom(const Rect& from, const Rect& to) {
  const RECT a = ToRect(from), b = ToRect(to);
  DrawAnimatedRects(window_, IDANI_CAPTION, &a, &b);
}

// --- drawing -------------------------------------------------------------------

void CorvaneP::Caption(Label& label, const std::string& text) {
  std::wstring wide = Widen(text);
  if (wide == label.text) return;
  label.text = std::move(wide);
  Repaint(label.rect);
}

void CorvaneP::EnableFileButton(bool enabled) {
  buttonCaptions_[kFileButtonIndex].enabled = enabled;
  Repaint(buttonCaptions_[kFileButtonIndex].rect);
}

void CorvaneP::ShowButtonFace(int button, bool down) {
  Image& face = faces_[static_cast<size_t>(button)];
  face.picture = down ? &skin_.buttonDown : &skin_.buttonUp;
  Repaint(face.rect);
}

void CorvaneP::SetCreditColour(uint32_t rgb) {
  const COLORREF colour = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  if (colour == credit_.colour) return;
  credit_.colour = colour;
  Repaint(credit_.rect);
}

void CorvaneP::SetMark(MarkGroup group, int index, int flag) {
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
bool CorvaneP::DrawFitted(HDC dc, const Label& label, const RECT& r) {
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

void CorvaneP::DrawLabel(HDC dc, const Label& label) {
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

void CorvaneP::Paint(HDC dc) {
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
      win32::DrawBitmap(dc, *image.picture, image.rect.left, image.rect.top, image.rect.right - image.rect.left,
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

// --- mouse and pointer ---------------------------------------------------------

Hit CorvaneP::HitAt(POINT p) const {
  for (size_t i = 0; i < buttonCaptions_.size(); ++i) {
    // A disabled button takes no mouse events.
    if (buttonCaptions_[i].enabled && Inside(buttonCaptions_[i].rect, p)) return {Target::kButton, static_cast<int>(i)};
  }
  for (const MarkGroup group : {MarkGroup::kKind, MarkGroup::kOrder, MarkGroup::kBgm, MarkGroup::kSubfolders}) {
    const std::vector<MarkPlace>& marks = marks_[static_cast<size_t>(group)];
    for (size_t i = 0; i < marks.size(); ++i) {
      if (Inside(marks[i].mark.rect, p) || Inside(marks[i].caption.rect, p)) {
        return {Target::kMark, static_cast<int>(i), group};
      }
    }
  }
  if (Inside(link_.rect, p)) return {Target::kLink, 0};
  return {};
}

HCURSOR CorvaneP::PointerAt(POINT p) const {
  static HCURSOR const arrow = LoadCursor(nullptr, IDC_ARROW);
  const Hit hit = HitAt(p);
  // The link has its own pointer from the start; the others get the hand
  // near the end of the load sequence.
  if (hit.target == Target::kLink) return skin_.link != nullptr ? skin_.link : arrow;
  if (hit.target != Target::kNone && pointersGiven_ && skin_.hand != nullptr) return skin_.hand;
  return arrow;
}

bool CorvaneP::HasHand(HWND child) const {
  if (!pointersGiven_ || child == nullptr || !IsWindowEnabled(child)) return false;
  if (child == list_ || child == repeat_ || IsChild(repeat_, child)) return true;
  return std::find(bars_.begin(), bars_.end(), child) != bars_.end();
}

void CorvaneP::RefreshPointer() {
  POINT p{};
  if (!GetCursorPos(&p)) return;
  HWND under = WindowFromPoint(p);
  if (under != window_ && !IsChild(window_, under)) return;
  SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void CorvaneP::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
  } else {
    RefreshPointer();
  }
}

void CorvaneP::MousePressed(POINT p) {
  // While a button holds the mouse, the other controls take no presses.
  if (pressedButton_ >= 0 || linkPressed_) return;
  const Hit hit = HitAt(p);
  switch (hit.target) {
    case Target::kButton:
      pressedButton_ = hit.index;
      controller_.ButtonPressed(hit.index);
      // The release comes back to this button wherever the pointer is then.
      SetCapture(window_);
      break;
    case Target::kMark:
      controller_.MarkClicked(hit.group, hit.index);
      break;
    case Target::kLink:
      linkPressed_ = true;
      SetCapture(window_);
      break;
    case Target::kNone:
      break;
  }
}

void CorvaneP::MouseReleased(POINT p) {
  if (pressedButton_ >= 0) {
    const int index = std::exchange(pressedButton_, -1);
    ReleaseCapture();
    controller_.ButtonReleased(index);
  } else if (linkPressed_) {
    linkPressed_ = false;
    ReleaseCapture();
    // The link opens on a click: pressed and released on it.
    if (HitAt(p).target == Target::kLink) controller_.LinkClicked();
  }
}

void CorvaneP::Scrolled(HWND bar, int code) {
  const auto found = std::find(bars_.begin(), bars_.end(), bar);
  if (found == bars_.end()) return;
  const auto i = static_cast<size_t>(found - bars_.begin());
  const BarRange& range = kBarRanges[i];
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(bar, SB_CTL, &info)) return;
  int value = info.nPos;
  switch (code) {
    case SB_LINELEFT: value -= range.smallStep; break;
    case SB_LINERIGHT: value += range.smallStep; break;
    case SB_PAGELEFT: value -= range.largeStep; break;
    case SB_PAGERIGHT: value += range.largeStep; break;
    // While the thumb is dragged the value follows it, not only at release.
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = info.nTrackPos; break;
    case SB_LEFT: value = range.minimum; break;
    case SB_RIGHT: value = range.maximum; break;
    default: return;
  }
  value = std::clamp(value, range.minimum, range.maximum);
  if (value == info.nPos) return;
  SetScrollPos(bar, SB_CTL, value, TRUE);
  controller_.BarMoved(static_cast<Bar>(i), value);
}

// --- the file list -----------------------------------------------------------------

void CorvaneP::FillList(const std::vector<ListLine>& lines) {
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  listNames_.clear();
  listNames_.reserve(lines.size());
  // Drawn once when filled, not once per line; the box sorts each line in.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LB_INITSTORAGE, lines.size(), lines.size() * 32 * sizeof(wchar_t));
  for (const ListLine& line : lines) {
    const LRESULT at = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line.shown).c_str()));
    if (at < 0) break;
    SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(listNames_.size()));
    listNames_.push_back(line.name);
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  // Painted now, once, as each added line used to paint it.
  InvalidateRect(list_, nullptr, TRUE);
  UpdateWindow(list_);
}

const std::string* CorvaneP::NameOf(LRESULT line) const {
  if (line < 0) return nullptr;
  // The box sorted the lines in: each keeps the index of its name as its data.
  const LRESULT index = SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  if (index < 0 || static_cast<size_t>(index) >= listNames_.size()) return nullptr;
  return &listNames_[static_cast<size_t>(index)];
}

std::optional<std::string> CorvaneP::SelectListLine(int line) {
  const std::string* name = NameOf(line);
  if (name == nullptr) return std::nullopt;
  // No LBN_SELCHANGE comes of this: the controller previews the line itself.
  SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  return *name;
}

void CorvaneP::ListSelectionChanged() {
  if (const std::string* name = NameOf(SendMessageW(list_, LB_GETCURSEL, 0, 0))) controller_.ListLineChosen(*name);
}

// --- choosers, preview and messages ----------------------------------------------

std::optional<std::string> CorvaneP::ChooseFolder(const char* title) {
  ComPtr<IFileDialog> chooser;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&chooser)))) {
    return std::nullopt;
  }
  DWORD options = 0;
  chooser->GetOptions(&options);
  chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  chooser->SetTitle(Widen(title).c_str());
  ComPtr<IShellItem> item;
  if (FAILED(chooser->Show(window_)) || FAILED(chooser->GetResult(&item))) return std::nullopt;
  // The whole path, however long: the chooser hands it over in memory of its own.
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string folder = Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::string> CorvaneP::ChooseFile(const char* caption) {
  const std::wstring filter = Widen(Text(kBgmFilterName)) + L'\0' + Widen(kBgmFilterPatternWin32) + L'\0' + L'\0';
  const std::wstring title = Widen(caption);
  // Room for the longest path Windows has, so a long name is never cut.
  std::vector<wchar_t> file(32768, L'\0');
  std::vector<wchar_t> fileTitle(256, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window_;
  request.hInstance = GetModuleHandleW(nullptr);
  request.lpstrFilter = filter.c_str();
  request.lpstrFile = file.data();
  request.nMaxFile = static_cast<DWORD>(file.size());
  request.lpstrFileTitle = fileTitle.data();
  request.nMaxFileTitle = static_cast<DWORD>(fileTitle.size());
  request.lpstrTitle = title.c_str();
  // Flags 0: a name that does not exist is taken as typed, and the read-only
  // box stays.
  request.Flags = 0;
  std::optional<std::string> chosen;
  if (GetOpenFileNameW(&request) && file[0] != L'\0') chosen = Narrow(file.data());
  return chosen;
}

void CorvaneP::ShowPreviewPicture(const LoadingSurface& surface, int width, int height) {
  // Its image is cleared to its background colour. The loading surface holds
  // the picture at about the box's size already; StretchBlt makes it exactly
  // that.
  preview_ = Canvas(width, height, kPreviewBackground);
  const Canvas source = win32::CanvasOf(surface.pixels);
  SetStretchBltMode(preview_.Dc(), COLORONCOLOR);
  StretchBlt(preview_.Dc(), 0, 0, width, height, source.Dc(), 0, 0, source.Width(), source.Height(), SRCCOPY);
  RECT edge{0, 0, width, height};
  DrawEdge(preview_.Dc(), &edge, EDGE_RAISED, BF_RECT);
  previewShown_ = true;
  Repaint(PreviewArea());
  UpdateWindow(window_);
}

void CorvaneP::ClearPreview() {
  const Rect full = PlaceOf(Id::kPreview);
  preview_ = Canvas(full.width, full.height, kPreviewBackground);
  previewShown_ = true;
  Repaint(PreviewArea());
}

void CorvaneP::Yield() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the loop that owns the program's end.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (window_ == nullptr || !IsDialogMessageW(window_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void CorvaneP::ShowMessage(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), L"Pelmora", MB_OK);
}

void CorvaneP::Close() {
  ShowWindow(window_, SW_HIDE);
  closed_ = true;
  PostMessageW(window_, WM_NULL, 0, 0);
}

// --- the window ------------------------------------------------------------------

LRESULT CALLBACK CorvaneP::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<CorvaneP*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<CorvaneP*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT CorvaneP::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      if (back_.Dc() == nullptr) back_ = Canvas(kClientWidth, kClientHeight, RGB(0, 0, 0));
      const RECT& r = paint.rcPaint;
      if (back_.Dc() != nullptr) {
        SaveDC(back_.Dc());
        IntersectClipRect(back_.Dc(), r.left, r.top, r.right, r.bottom);
        Paint(back_.Dc());
        RestoreDC(back_.Dc(), -1);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, back_.Dc(), r.left, r.top, SRCCOPY);
      }
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      MousePressed({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      MouseReleased({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    case WM_CAPTURECHANGED:
      // The mouse was taken away (another window came up): the button comes
      // back up without its action.
      if (pressedButton_ >= 0) ShowButtonFace(std::exchange(pressedButton_, -1), false);
      linkPressed_ = false;
      return 0;
    case WM_SETCURSOR: {
      if (busy_) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return TRUE;
      }
      const auto under = reinterpret_cast<HWND>(wParam);
      if (under == window_) {
        if (LOWORD(lParam) != HTCLIENT) break;
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(window_, &p);
        SetCursor(PointerAt(p));
        return TRUE;
      }
      if (HasHand(under) && skin_.hand != nullptr) {
        SetCursor(skin_.hand);
        return TRUE;
      }
      break;
    }
    case WM_HSCROLL:
      Scrolled(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return 0;
    case WM_COMMAND:
      // The list reports every change of its selected line, by mouse or keys.
      if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_SELCHANGE) ListSelectionChanged();
      // Escape (IsDialogMessage sends it as IDCANCEL, with no control) is
      // "ｷｬﾝｾﾙ", as it is in the Linux build; Enter presses no button.
      if (LOWORD(wParam) == IDCANCEL && lParam == 0) controller_.Unload(false);
      return 0;
    case WM_TIMER:
      if (wParam == kPreviewPollTimer && !controller_.PollPreview()) KillTimer(window_, kPreviewPollTimer);
      if (wParam == kCreditFadeTimer) controller_.CreditTick();
      return 0;
    case WM_CLOSE:
      // The close box acts like "ｷｬﾝｾﾙ".
      controller_.Unload(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

int CorvaneP::Run() {
  try {
    skin_ = win32::LoadSkin();
  } catch (const std::exception&) {
  }
  Build();
  if (window_ == nullptr) return 1;
  controller_.Load();
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetTimer(window_, kCreditFadeTimer, kCreditFadeMilliseconds, nullptr);
  MSG message;
  while (!closed_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (!IsDialogMessageW(window_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}

}  // namespace

int ShowSettingsDialog(settings::Settings& settings, pictures::PictureList& pictures,
                       const std::string& settingsFile, toolkit::FileSystem& files) {
  UseLanguage(UserLanguage());
  // The layout is in pixels, the program is aware of the screen's scale for
  // the show: the dialog's thread is not, so on a scaled screen Windows
  // enlarges the dialog as a whole and the text keeps to its boxes. Windows
  // before 10 (1607) has no such setting and keeps 96 dots per inch here.
  using SetContext = void*(WINAPI*)(void*);
  void* const kUnaware = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  const auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
  void* const previousContext = setContext != nullptr ? setContext(kUnaware) : nullptr;
  // The choosers and the picture decoders are COM objects of this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int status = 0;
  {
    CorvaneP dialog(settings, pictures, settingsFile, files);
    status = dialog.Run();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (previousContext != nullptr) setContext(previousContext);
  return status;
}

}  // namespace dialog
