// The settings dialog on Windows: a native window whose whole client area is
// a picture box tiled with marble, with three page panels, picture push
// buttons and marks, a fading credit line and a link to the home page.
//
// The labels, plates, faces and marks are drawn by the window itself from
// persistent images (memory device contexts that the load sequence tiles and
// edges once, with BitBlt and DrawEdge), so the marble shows through every
// caption; only the list box, the combo box and the three scroll bars are
// child windows of their own. Mouse presses on the drawn controls are hit by
// rectangle, as the labels of the layout take the mouse. The pages' rules
// live in pages.cpp and reach the window through PageControls, as on Linux.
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
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/pages.h"
#include "dialog/preview_loader.h"
#include "dialog/text_layout.h"
#include "dialog/win32_skin.h"
#include "toolkit/random.h"
#include "toolkit/wide_text.h"

namespace dialog {
namespace {

using Microsoft::WRL::ComPtr;
using win32::Bitmap;
using win32::Canvas;
using toolkit::Narrow;
using toolkit::Widen;

constexpr char kCaption[] = "Pelmoraの設定";
constexpr char kHomePage[] = "https://pelmora.example.org/";
constexpr char kCredit[] = "©2026 Pelmora developers";
constexpr char kFolderChooserTitle[] = "ﾌｫﾙﾀﾞをｸﾘｯｸして選択状態にしてから ＯＫ を押してください";
constexpr char kFileChooserTitle[] = "ﾌｧｲﾙを開く";
constexpr char kFilterName[] = "BGMﾌｧｲﾙ (MP3 WAV)";
constexpr char kFilterPattern[] = "*.MP3;*.WAV";
constexpr char kFontFace[] = "ＭＳ Ｐゴシック";
constexpr wchar_t kWindowClass[] = L"Pelmora_Corvane_P";
constexpr int kTwipsPerPixel = 15;
// 9.75 points at the 96 dots per inch the dialog's thread sees.
constexpr int kFontPixels = 13;
constexpr COLORREF kPreviewBackground = RGB(224, 224, 224);
constexpr UINT_PTR kFadeTimer = 1;
constexpr UINT_PTR kPreviewTimer = 2;
constexpr int kListId = 100, kRepeatId = 101, kFirstBarId = 110;

// The inner area of each picture box in client coordinates: the content box
// and every panel have a two-pixel sunken border around it. Controls stand
// at positions inside it and are clipped by it.
struct Box {
  int x, y, width, height;
  RECT Inner() const { return {x, y, x + width, y + height}; }
  RECT Outer() const { return {x - 2, y - 2, x + width + 2, y + height + 2}; }
};
constexpr Box kContent{2, 2, kClientWidth - 4, kClientHeight - 4};                  // Pic_C
constexpr Box kPicturePanel{kContent.x + 12 + 2, kContent.y + 12 + 2, 313 - 4, 341 - 4};   // Pic_1(1)
constexpr Box kMotionPanel{kContent.x + 336 + 2, kContent.y + 12 + 2, 197 - 4, 269 - 4};   // Pic_1(0)
constexpr Box kMusicPanel{kContent.x + 12 + 2, kContent.y + 364 + 2, 521 - 4, 109 - 4};    // Pic_1(3)

RECT Place(const Box& box, int x, int y, int w, int h) {
  return {box.x + x, box.y + y, box.x + x + w, box.y + y + h};
}
bool Inside(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

// The text of a window (the combo box's edit field).
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

// Runs one step of the load sequence by itself: a step that fails is skipped.
template <class Step>
void Try(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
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

Label MakeLabel(const Box& box, int x, int y, int w, int h, const std::string& text, UINT align = DT_LEFT,
                bool border = false) {
  Label label;
  label.rect = Place(box, x, y, w, h);
  label.container = box.Inner();
  label.text = Widen(text);
  label.align = align;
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
enum class Target { kNone, kButton, kKind, kOrder, kBgm, kLink };
struct Hit {
  Target target = Target::kNone;
  int index = 0;
};

class CorvaneP final : public PageControls, public settings::DialogControls {
 public:
  CorvaneP(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
           toolkit::FileSystem& files);
  ~CorvaneP() override;
  CorvaneP(const CorvaneP&) = delete;
  CorvaneP& operator=(const CorvaneP&) = delete;

  // Builds the window, runs the load sequence, shows it and serves it until
  // it has closed.
  int Run();

  // PageControls
  void SetMark(MarkGroup group, int index, int flag) override;
  void ClearList() override { SendMessageW(list_, LB_RESETCONTENT, 0, 0); }
  void AddListLine(const std::string& line) override {
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
  }
  int ListLineCount() const override { return static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0)); }
  void SetCountCaption(const std::string& text) override { Caption(count_, text); }
  std::string FolderCaption() const override { return Narrow(folderPath_.text); }
  void SetFolderCaption(const std::string& text) override { Caption(folderPath_, text); }
  void SetSizeCaption(const std::string& text) override { Caption(previewSize_, text); }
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

  // settings::DialogControls
  int SlideSpeedValue() const override { return GetScrollPos(bars_[0], SB_CTL); }
  int WaveSizeValue() const override { return GetScrollPos(bars_[1], SB_CTL); }
  int WaveSpeedValue() const override { return GetScrollPos(bars_[2], SB_CTL); }
  std::string FolderPathCaption() const override { return Narrow(folderPath_.text); }
  std::string RepeatText() const override { return Narrow(WindowText(repeat_)); }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void Build();
  void BuildPicturePage();
  void BuildMotionPage();
  void BuildMusicPage();
  void BuildFrame();
  void Title(const Box& o, int plate, int px, int py, int pw, int tx, int ty, int tw, int th, const char* text);
  void PushButton(const Box& o, int index, int fx, int fy, int fw, int lx, int ly, int lw, const char* text);
  HWND Child(const wchar_t* className, DWORD style, DWORD exStyle, const RECT& at, int id);

  void Load();
  void TileBackground(Canvas& target, int outerWidth, int outerHeight);
  void Paint(HDC dc);
  void DrawLabel(HDC dc, const Label& label);
  void Caption(Label& label, const std::string& text);
  void Repaint(const RECT& area) { InvalidateRect(window_, &area, FALSE); }
  RECT PreviewArea() const { return Place(kPicturePanel, 192, 52, 100, 100); }

  Hit HitAt(POINT p) const;
  HCURSOR PointerAt(POINT p) const;
  bool HasHand(HWND child) const;
  void RefreshPointer();
  void SetBusy(bool busy);
  void MousePressed(POINT p);
  void MouseReleased(POINT p);
  void Scrolled(HWND bar, int code);

  void ButtonReleased(int index);
  void BrowsePictureFolder();
  void ChooseBgmFile();
  void Preview();
  void ShowPreview(const PreviewLoader::Outcome& outcome);
  void OpenHomePage();
  void Unload(bool save);

  settings::Settings& settings_;
  std::string settingsFile_;
  PicturePage picturePage_;
  MotionPage motionPage_;
  MusicPage musicPage_;
  CreditFade fade_;
  // Never seeded here: the credit line shows the same colours each time.
  toolkit::StandardRandom random_;
  win32::Skin skin_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;

  HWND owner_ = nullptr;   // hidden; an owned window stays out of the task bar
  HWND window_ = nullptr;  // Corvane_P
  HWND list_ = nullptr;    // List_1
  HWND repeat_ = nullptr;  // BGM_Repeat
  std::array<HWND, 3> bars_{};  // Slide_Speed, Wave_Size, Wave_Speed

  Canvas back_;                     // the window's picture, composed on each repaint
  Canvas content_;                  // Pic_C
  std::array<Canvas, 4> panels_;    // Pic_1(0), (1), (3); no (2)
  Canvas preview_;                  // Pic_K
  LoadingSurface loadingSurface_;   // Pic_F
  bool previewShown_ = true;

  std::array<Image, 9> plates_{};       // Img_H(1..8)
  std::array<Image, 5> faces_{};        // Img_Button
  std::array<Label, 5> buttonCaptions_{};  // lbl_Button
  std::array<Image, 4> kindMarks_{};    // Img_Kind
  std::array<Label, 4> kindCaptions_{};    // lbl_Kind
  std::array<Image, 2> orderMarks_{};   // Img_SR
  std::array<Label, 2> orderCaptions_{};   // lbl_Rdm_Seq
  std::array<Image, 3> bgmMarks_{};     // Img_BGM
  std::array<Label, 3> bgmCaptions_{};     // lbl_BGM
  std::array<Label, 3> barValues_{};       // lbl_S_Speed, lbl_Size, lbl_W_Speed
  std::vector<Label> fixedLabels_;         // titles and units, never changed
  Label count_, folderPath_, previewSize_, fileName_, credit_, link_;

  int pressedButton_ = -1;  // the button whose label took the press
  bool linkPressed_ = false;
  bool busy_ = false;
  bool pointersGiven_ = false;
  bool closing_ = false;
  bool closed_ = false;
  int listScrollExtent_ = 0;
  int zoomOriginX_ = 0;
  int zoomOriginY_ = 0;
  // Last, so it goes first: its worker is joined before anything else goes.
  PreviewLoader previewLoader_;
};

CorvaneP::CorvaneP(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
                   toolkit::FileSystem& files)
    : settings_(settings),
      settingsFile_(settingsFile),
      picturePage_(settings, pictures, files, *this),
      motionPage_(settings, *this),
      musicPage_(settings, *this) {}

CorvaneP::~CorvaneP() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (font_ != nullptr) DeleteObject(font_);
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

// --- building the controls -------------------------------------------------

void CorvaneP::Title(const Box& o, int plate, int px, int py, int pw, int tx, int ty, int tw, int th, const char* text) {
  plates_[static_cast<size_t>(plate)].rect = Place(o, px, py, pw, 22);
  fixedLabels_.push_back(MakeLabel(o, tx, ty, tw, th, text, DT_CENTER));
}

void CorvaneP::PushButton(const Box& o, int index, int fx, int fy, int fw, int lx, int ly, int lw, const char* text) {
  const auto i = static_cast<size_t>(index);
  faces_[i].rect = Place(o, fx, fy, fw, 22);
  buttonCaptions_[i] = MakeLabel(o, lx, ly, lw, 17, text, DT_CENTER);
  buttonCaptions_[i].colour = RGB(255, 255, 255);
}

HWND CorvaneP::Child(const wchar_t* className, DWORD style, DWORD exStyle, const RECT& at, int id) {
  HWND child = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void CorvaneP::BuildPicturePage() {
  const Box& p = kPicturePanel;
  Title(p, 3, 12, 8, 109, 16, 12, 101, 13, "画像のﾌｧｲﾙ名");
  PushButton(p, 0, 12, 40, 109, 16, 44, 101, "ﾌｫﾙﾀﾞで指定...");
  count_ = MakeLabel(p, 128, 44, 33, 17, "", DT_RIGHT, true);
  fixedLabels_.push_back(MakeLabel(p, 164, 48, 17, 13, "枚"));
  list_ = Child(L"LISTBOX",
                WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                WS_EX_CLIENTEDGE, Place(p, 12, 68, 169, 225), kListId);
  folderPath_ = MakeLabel(p, 12, 300, 281, 29, "");
  folderPath_.wrap = true;
  Title(p, 4, 192, 8, 101, 196, 12, 92, 13, "画像のﾌﾟﾚﾋﾞｭｰ");
  previewSize_ = MakeLabel(p, 192, 36, 101, 13, "9999 * 9999", DT_CENTER);
  Title(p, 7, 192, 164, 101, 196, 168, 93, 13, "画像の種類");
  static const char* const kKinds[] = {"*.bmp", "*.gif", "*.jpg", "*.wmf"};
  for (size_t i = 0; i < 4; ++i) {
    const int top = 192 + 20 * static_cast<int>(i);
    kindMarks_[i].rect = Place(p, 208, top, 12, 12);
    kindCaptions_[i] = MakeLabel(p, 224, top, 40, 13, kKinds[i]);
  }
  PushButton(p, 1, 196, 272, 95, 200, 276, 85, "ｸﾘｱ");
}

void CorvaneP::BuildMotionPage() {
  const Box& p = kMotionPanel;
  Title(p, 1, 12, 8, 109, 12, 12, 109, 17, "画像ﾁｪﾝｼﾞ");
  static const char* const kOrders[] = {"ｼｰｹﾝｼｬﾙ", "ﾗﾝﾀﾞﾑ"};
  static const int kOrderWidths[] = {55, 32};
  for (size_t i = 0; i < 2; ++i) {
    const int top = 36 + 20 * static_cast<int>(i);
    orderMarks_[i].rect = Place(p, 24, top, 13, 13);
    orderCaptions_[i] = MakeLabel(p, 40, top, kOrderWidths[i], 13, kOrders[i]);
  }
  struct Row {
    int plate, top;
    const char* title;
    const char* low;
    const char* high;
  };
  static const Row kRows[] = {{2, 80, "ｽﾗｲﾄﾞの速さ", "遅", "速"}, {5, 144, "波のｻｲｽﾞ", "小", "大"},
                              {8, 208, "波のｽﾋﾟｰﾄﾞ", "遅", "速"}};
  for (size_t i = 0; i < 3; ++i) {
    const Row& row = kRows[i];
    const BarRange& range = kBarRanges[i];
    Title(p, row.plate, 12, row.top, 109, 12, row.top + 4, 109, 17, row.title);
    fixedLabels_.push_back(MakeLabel(p, 12, row.top + 36, 13, 13, row.low));
    bars_[i] = Child(L"SCROLLBAR", WS_TABSTOP | SBS_HORZ, 0, Place(p, 32, row.top + 32, 89, 17),
                     kFirstBarId + static_cast<int>(i));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    info.nMin = range.minimum;
    info.nMax = range.maximum;
    info.nPage = 0;
    info.nPos = range.initial;
    SetScrollInfo(bars_[i], SB_CTL, &info, FALSE);
    fixedLabels_.push_back(MakeLabel(p, 124, row.top + 36, 13, 13, row.high, DT_RIGHT));
    barValues_[i] = MakeLabel(p, 144, row.top + 32, 29, 17, "", DT_RIGHT, true);
  }
}

void CorvaneP::BuildMusicPage() {
  const Box& p = kMusicPanel;
  Title(p, 6, 12, 8, 95, 12, 12, 93, 17, "BGM");
  static const char* const kSources[] = {"無し", "音楽CD", "MP3、MAV"};
  static const int kTops[] = {32, 12, 52};
  static const int kWidths[] = {23, 43, 60};
  for (size_t i = 0; i < 3; ++i) {
    bgmMarks_[i].rect = Place(p, 124, kTops[i], 13, 13);
    bgmCaptions_[i] = MakeLabel(p, 140, kTops[i], kWidths[i], 13, kSources[i]);
  }
  // A combo box window is as high as it is with its list open; the closed
  // box gets the layout's 20 pixels through the height of its edit field.
  repeat_ = Child(L"COMBOBOX", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                  Place(p, 188, 8, 41, 20 + 240), kRepeatId);
  RECT shown{};
  GetWindowRect(repeat_, &shown);
  const LRESULT itemHeight = SendMessageW(repeat_, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (itemHeight != CB_ERR) {
    const long field = 20 - (shown.bottom - shown.top - itemHeight);
    if (field > 0) SendMessageW(repeat_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
  fixedLabels_.push_back(MakeLabel(p, 236, 12, 66, 13, "曲目をﾘﾋﾟｰﾄ"));
  PushButton(p, 4, 208, 48, 95, 208, 52, 93, "ﾌｧｲﾙ名");
  fileName_ = MakeLabel(p, 208, 76, 301, 25, "");
  fileName_.wrap = true;
}

void CorvaneP::BuildFrame() {
  const Box& c = kContent;
  credit_ = MakeLabel(c, 332, 286, 217, 15, kCredit);
  link_ = MakeLabel(c, 332, 304, 10, 15, kHomePage);
  link_.underline = true;
  link_.colour = RGB(0, 0, 255);
  // The link is as wide as its caption.
  int width = 10;
  if (HDC dc = GetDC(window_)) {
    HGDIOBJ previous = SelectObject(dc, linkFont_);
    SIZE size{};
    if (GetTextExtentPoint32W(dc, link_.text.c_str(), static_cast<int>(link_.text.size()), &size)) width = size.cx + 1;
    SelectObject(dc, previous);
    ReleaseDC(window_, dc);
  }
  link_.rect.right = link_.rect.left + width;
  PushButton(c, 2, 332, 328, 95, 332, 332, 93, "設定");
  PushButton(c, 3, 432, 328, 95, 432, 332, 93, "ｷｬﾝｾﾙ");
}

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

  const int height = -kFontPixels;
  const std::wstring face = Widen(kFontFace);
  for (const bool underline : {false, true}) {
    (underline ? linkFont_ : font_) =
        CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE, SHIFTJIS_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  }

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

  content_ = Canvas(kContent.width, kContent.height, kPreviewBackground);
  panels_[1] = Canvas(kPicturePanel.width, kPicturePanel.height, kPreviewBackground);
  panels_[0] = Canvas(kMotionPanel.width, kMotionPanel.height, kPreviewBackground);
  panels_[3] = Canvas(kMusicPanel.width, kMusicPanel.height, kPreviewBackground);
  preview_ = Canvas(100, 100, kPreviewBackground);

  BuildPicturePage();
  BuildMotionPage();
  BuildMusicPage();
  BuildFrame();
}

// --- load sequence -----------------------------------------------------------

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

void CorvaneP::Load() {
  Try([&] {  // 1, 2: size and centre the window
    RECT outer{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  });
  Try([&] {  // 3
    RECT list{};
    GetWindowRect(list_, &list);
    listScrollExtent_ = ListScrollExtent(list.right - list.left, kTwipsPerPixel);
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(listScrollExtent_), 0);
  });
  Try([&] {  // 4
    // Each box is tiled to its outer size, border included.
    TileBackground(content_, kContent.width + 4, kContent.height + 4);
    TileBackground(panels_[0], kMotionPanel.width + 4, kMotionPanel.height + 4);
    TileBackground(panels_[1], kPicturePanel.width + 4, kPicturePanel.height + 4);
    TileBackground(panels_[3], kMusicPanel.width + 4, kMusicPanel.height + 4);
  });
  Try([&] {  // 5
    for (size_t i = 1; i <= 8; ++i) plates_[i].picture = &skin_.header;
  });
  Try([&] {  // 6
    for (Image& face : faces_) face.picture = &skin_.buttonUp;
  });
  Try([&] { motionPage_.LoadOrder(); });      // 7
  Try([&] { musicPage_.Load(); });            // 8
  Try([&] { motionPage_.LoadBars(); });       // 9
  Try([&] { picturePage_.InitialState(); });  // 10
  Try([&] {  // 11: the raised edge around the empty preview box
    RECT edge{0, 0, preview_.Width(), preview_.Height()};
    DrawEdge(preview_.Dc(), &edge, EDGE_RAISED, BF_RECT);
  });
  Try([&] { pointersGiven_ = true; });  // 12
  Try([&] {  // 13
    POINT p{};
    if (GetCursorPos(&p)) {
      zoomOriginX_ = p.x;
      zoomOriginY_ = p.y;
    } else {
      zoomOriginX_ = zoomOriginY_ = 0;
    }
  });
  Try([&] {  // 14: the window grows out of the pointer; it is shown after the load
    RECT from{zoomOriginX_, zoomOriginY_, zoomOriginX_, zoomOriginY_}, to{};
    GetWindowRect(window_, &to);
    DrawAnimatedRects(window_, IDANI_CAPTION, &from, &to);
  });
  Try([&] { SetBusy(false); });  // 15
}

// --- drawing -------------------------------------------------------------------

void CorvaneP::Caption(Label& label, const std::string& text) {
  std::wstring wide = Widen(text);
  if (wide == label.text) return;
  label.text = std::move(wide);
  Repaint(label.rect);
}

void CorvaneP::EnableFileButton(bool enabled) {
  buttonCaptions_[4].enabled = enabled;
  Repaint(buttonCaptions_[4].rect);
}

void CorvaneP::SetMark(MarkGroup group, int index, int flag) {
  Image* mark = nullptr;
  const Bitmap* picture = nullptr;
  switch (group) {
    case MarkGroup::kKind:
      if (index >= 0 && index < 4) mark = &kindMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? &skin_.checkOn : &skin_.checkOff;
      break;
    case MarkGroup::kOrder:
      if (index >= 0 && index < 2) mark = &orderMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? &skin_.optionOn : &skin_.optionOff;
      break;
    case MarkGroup::kBgm:
      if (index >= 0 && index < 3) mark = &bgmMarks_[static_cast<size_t>(index)];
      if (flag == 0 || flag == 1) picture = flag ? &skin_.optionOn : &skin_.optionOff;
      break;
  }
  // A flag that is neither 0 nor 1 picks no picture and leaves the mark as it is.
  if (mark == nullptr || picture == nullptr) return;
  mark->picture = picture;
  Repaint(mark->rect);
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
  const std::pair<const Box*, const Canvas*> boxes[] = {
      {&kContent, &content_}, {&kPicturePanel, &panels_[1]}, {&kMotionPanel, &panels_[0]}, {&kMusicPanel, &panels_[3]}};
  for (const auto& [box, image] : boxes) {
    RECT edge = box->Outer();
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    BitBlt(dc, box->x, box->y, box->width, box->height, image->Dc(), 0, 0, SRCCOPY);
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
  for (size_t i = 1; i < plates_.size(); ++i) draw(plates_[i]);
  for (const Image& image : faces_) draw(image);
  for (const Image& image : kindMarks_) draw(image);
  for (const Image& image : orderMarks_) draw(image);
  for (const Image& image : bgmMarks_) draw(image);
  for (const Label& label : fixedLabels_) DrawLabel(dc, label);
  for (const Label& label : buttonCaptions_) DrawLabel(dc, label);
  for (const Label& label : kindCaptions_) DrawLabel(dc, label);
  for (const Label& label : orderCaptions_) DrawLabel(dc, label);
  for (const Label& label : bgmCaptions_) DrawLabel(dc, label);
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
  for (size_t i = 0; i < 4; ++i) {
    if (Inside(kindMarks_[i].rect, p) || Inside(kindCaptions_[i].rect, p)) return {Target::kKind, static_cast<int>(i)};
  }
  for (size_t i = 0; i < 2; ++i) {
    if (Inside(orderMarks_[i].rect, p) || Inside(orderCaptions_[i].rect, p)) {
      return {Target::kOrder, static_cast<int>(i)};
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    if (Inside(bgmMarks_[i].rect, p) || Inside(bgmCaptions_[i].rect, p)) return {Target::kBgm, static_cast<int>(i)};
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
      faces_[static_cast<size_t>(hit.index)].picture = &skin_.buttonDown;
      Repaint(faces_[static_cast<size_t>(hit.index)].rect);
      // The release comes back to this button wherever the pointer is then.
      SetCapture(window_);
      break;
    case Target::kKind:
      picturePage_.ToggleKind(hit.index);
      break;
    case Target::kOrder:
      motionPage_.SelectChangeMode(hit.index);
      break;
    case Target::kBgm:
      musicPage_.SelectBgmKind(hit.index);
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
    ButtonReleased(index);
  } else if (linkPressed_) {
    linkPressed_ = false;
    ReleaseCapture();
    // The link opens on a click: pressed and released on it.
    if (HitAt(p).target == Target::kLink) OpenHomePage();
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
  Caption(barValues_[i], Decimal(value));
}

// --- push buttons and the actions they start ------------------------------------

void CorvaneP::ButtonReleased(int index) {
  faces_[static_cast<size_t>(index)].picture = &skin_.buttonUp;
  Repaint(faces_[static_cast<size_t>(index)].rect);
  // The released face is painted before the action starts.
  UpdateWindow(window_);
  Yield();
  if (closing_) return;
  switch (index) {
    case 0:
      BrowsePictureFolder();
      break;
    case 1:
      picturePage_.Clear();
      break;
    case 2:
      Unload(true);
      break;
    case 3:
      Unload(false);
      break;
    case 4:
      ChooseBgmFile();
      break;
    default:
      break;
  }
}

void CorvaneP::BrowsePictureFolder() {
  // A folder walk in progress keeps serving input; a second one must wait.
  if (picturePage_.Walking()) return;
  ComPtr<IFileDialog> chooser;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&chooser)))) return;
  DWORD options = 0;
  chooser->GetOptions(&options);
  chooser->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  chooser->SetTitle(Widen(kFolderChooserTitle).c_str());
  ComPtr<IShellItem> item;
  if (FAILED(chooser->Show(window_)) || FAILED(chooser->GetResult(&item))) return;
  // The whole path, however long: the chooser hands it over in memory of its own.
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return;
  const std::string folder = Narrow(path);
  CoTaskMemFree(path);
  if (folder.empty()) return;
  picturePage_.ShowChosenFolder(folder);
}

void CorvaneP::ChooseBgmFile() {
  const std::wstring filter = Widen(kFilterName) + L'\0' + Widen(kFilterPattern) + L'\0' + L'\0';
  const std::wstring title = Widen(kFileChooserTitle);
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
  musicPage_.FileChosen(chosen);
}

void CorvaneP::Preview() {
  const LRESULT line = SendMessageW(list_, LB_GETCURSEL, 0, 0);
  if (line == LB_ERR) return;
  SetBusy(true);
  previewShown_ = false;
  Repaint(PreviewArea());
  const LRESULT length = SendMessageW(list_, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
  std::wstring name(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const LRESULT copied =
      SendMessageW(list_, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(name.data()));
  name.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  // The picture is decoded on the preview's worker; the dialog goes on
  // serving input and timers, and a newer click replaces this one.
  previewLoader_.Request(Narrow(folderPath_.text) + "/" + Narrow(name));
  SetTimer(window_, kPreviewTimer, 20, nullptr);
}

void CorvaneP::ShowPreview(const PreviewLoader::Outcome& outcome) {
  // A picture that cannot be read leaves the loading surface as it was.
  if (outcome.picture) loadingSurface_.Hold(*outcome.picture);
  const int width = loadingSurface_.width, height = loadingSurface_.height;
  Caption(previewSize_, PreviewSizeText(width, height));
  const BoxSize box = PreviewBoxSize(width, height);
  const int boxWidth = static_cast<int>(std::lround(box.width));
  const int boxHeight = static_cast<int>(std::lround(box.height));
  // The box grows from its top-left corner; its image is cleared to its
  // background colour. The loading surface holds the picture at about the
  // box's size already; StretchBlt makes it exactly that.
  preview_ = Canvas(boxWidth, boxHeight, kPreviewBackground);
  const Canvas source = win32::CanvasOf(loadingSurface_.pixels);
  SetStretchBltMode(preview_.Dc(), COLORONCOLOR);
  StretchBlt(preview_.Dc(), 0, 0, boxWidth, boxHeight, source.Dc(), 0, 0, source.Width(), source.Height(), SRCCOPY);
  RECT edge{0, 0, boxWidth, boxHeight};
  DrawEdge(preview_.Dc(), &edge, EDGE_RAISED, BF_RECT);
  previewShown_ = true;
  Repaint(PreviewArea());
  UpdateWindow(window_);
  SetBusy(false);
}

// --- credit line, link and messages ---------------------------------------------

void CorvaneP::OpenHomePage() {
  SetBusy(true);
  ShellExecuteW(window_, L"open", link_.text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  SetBusy(false);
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

// --- closing -----------------------------------------------------------------

void CorvaneP::Unload(bool save) {
  if (closing_) return;
  if (save) {
    if (const auto saved = settings::SaveSettings(settings_, *this, settingsFile_); !saved) {
      // Nothing was written: say why, and stay open so the user can cancel or
      // try again after freeing the file.
      ShowMessage(SaveFailureMessage(saved, settingsFile_));
      return;
    }
  }
  closing_ = true;
  picturePage_.StopWalk();
  KillTimer(window_, kFadeTimer);
  KillTimer(window_, kPreviewTimer);
  Try([&] {  // the window shrinks back into the spot it grew from
    RECT from{}, to{zoomOriginX_, zoomOriginY_, zoomOriginX_, zoomOriginY_};
    GetWindowRect(window_, &from);
    DrawAnimatedRects(window_, IDANI_CAPTION, &from, &to);
  });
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
      if (pressedButton_ >= 0) {
        const auto i = static_cast<size_t>(std::exchange(pressedButton_, -1));
        faces_[i].picture = &skin_.buttonUp;
        Repaint(faces_[i].rect);
      }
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
      if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_SELCHANGE) Preview();
      // Enter and Escape have no default or cancel button to press.
      return 0;
    case WM_TIMER:
      if (wParam == kPreviewTimer) {
        if (auto outcome = previewLoader_.Take()) {
          KillTimer(window_, kPreviewTimer);
          ShowPreview(*outcome);
        } else if (!previewLoader_.Pending()) {
          KillTimer(window_, kPreviewTimer);
        }
      }
      if (wParam == kFadeTimer) {
        const uint32_t rgb = fade_.Tick(random_);
        const COLORREF colour = RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
        if (colour != credit_.colour) {
          credit_.colour = colour;
          Repaint(credit_.rect);
        }
      }
      return 0;
    case WM_CLOSE:
      // The close box acts like "ｷｬﾝｾﾙ".
      Unload(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

int CorvaneP::Run() {
  Try([&] { skin_ = win32::LoadSkin(); });
  Build();
  if (window_ == nullptr) return 1;
  Load();
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetTimer(window_, kFadeTimer, 50, nullptr);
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
