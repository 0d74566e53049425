// The settings dialog's window on Windows: Win32SettingsDialog (the window
// Corvane_P) and what its three files share. settings_dialog_win32.cpp builds
// the window from the layout table and serves its messages,
// settings_dialog_painting_win32.cpp draws it, and
// settings_dialog_choosers_win32.cpp asks for a folder or a file with the
// system's choosers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// winbase.h keeps a macro of this name from 16-bit Windows; PageControls has
// a member that is called so.
#undef Yield
#include <shellapi.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialog/dialog_controller.h"
#include "dialog/layout.h"
#include "dialog/pages.h"
#include "dialog/skin_win32.h"
#include "toolkit/wide_text.h"

namespace dialog::win32 {

using toolkit::Narrow;
using toolkit::Widen;

// 9.75 points at the 96 dots per inch the dialog's thread sees.
inline constexpr int kFontPixels = 13;
inline constexpr COLORREF kPreviewBackground = RGB(224, 224, 224);
inline constexpr UINT_PTR kCreditFadeTimer = 1;
inline constexpr UINT_PTR kPreviewPollTimer = 2;
inline constexpr UINT kCreditFadeMilliseconds = 50;
inline constexpr UINT kPreviewPollMilliseconds = 20;
inline constexpr int kListId = 100, kRepeatId = 101, kFirstBarId = 110;

inline RECT ToRect(const Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
inline Rect FromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
inline bool Inside(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

// The text of a window (the combo box's edit field).
std::wstring WindowText(HWND window);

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

class Win32SettingsDialog final : public DialogWindow {
 public:
  Win32SettingsDialog(settings::Settings& settings, pictures::PictureList& pictures, const std::string& settingsFile,
           toolkit::FileSystem& files)
      : controller_(settings, pictures, settingsFile, files, *this) {}
  ~Win32SettingsDialog() override;
  Win32SettingsDialog(const Win32SettingsDialog&) = delete;
  Win32SettingsDialog& operator=(const Win32SettingsDialog&) = delete;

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
  Skin skin_;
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

}  // namespace dialog::win32
