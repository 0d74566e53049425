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
#include "dialog/settings_dialog_win32.h"

#include <objbase.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "dialog/dialog.h"
#include "dialog/texts.h"

namespace dialog {
namespace win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"Pelmora_SettingsDialog";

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

Label MakeLabel(const Control& control, bool border = false) {
  Label label;
  label.rect = ToRect(PlaceOf(control.id));
  label.container = ToRect(InnerRect(control.panel));
  label.text = Widen(Text(control.caption));
  label.align = TextAlign(control.align);
  label.border = border;
  return label;
}

}  // namespace

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

Win32SettingsDialog::~Win32SettingsDialog() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (owner_ != nullptr) DestroyWindow(owner_);
  if (font_ != nullptr) DeleteObject(font_);
  if (linkFont_ != nullptr) DeleteObject(linkFont_);
  for (HFONT font : smallFonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

// --- building the controls -------------------------------------------------

HWND Win32SettingsDialog::Child(const wchar_t* className, DWORD style, DWORD exStyle, const RECT& at, int id) {
  HWND child = CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                               at.right - at.left, at.bottom - at.top, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void Win32SettingsDialog::Make(const Control& c) {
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

void Win32SettingsDialog::Build() {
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

void Win32SettingsDialog::PlaceOnScreen() {
  RECT outer{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect Win32SettingsDialog::PointerPosition() {
  POINT p{};
  if (!GetCursorPos(&p)) return {};
  return {p.x, p.y, 0, 0};
}

Rect Win32SettingsDialog::OuterRect() {
  RECT r{};
  GetWindowRect(window_, &r);
  return FromRect(r);
}

void Win32SettingsDialog::AnimateZoom(const Rect& from, const Rect& to) {
  const RECT a = ToRect(from), b = ToRect(to);
  DrawAnimatedRects(window_, IDANI_CAPTION, &a, &b);
}

// --- mouse and pointer ---------------------------------------------------------

Hit Win32SettingsDialog::HitAt(POINT p) const {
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

HCURSOR Win32SettingsDialog::PointerAt(POINT p) const {
  static HCURSOR const arrow = LoadCursor(nullptr, IDC_ARROW);
  const Hit hit = HitAt(p);
  // The link has its own pointer from the start; the others get the hand
  // near the end of the load sequence.
  if (hit.target == Target::kLink) return skin_.link != nullptr ? skin_.link : arrow;
  if (hit.target != Target::kNone && pointersGiven_ && skin_.hand != nullptr) return skin_.hand;
  return arrow;
}

bool Win32SettingsDialog::HasHand(HWND child) const {
  if (!pointersGiven_ || child == nullptr || !IsWindowEnabled(child)) return false;
  if (child == list_ || child == repeat_ || IsChild(repeat_, child)) return true;
  return std::find(bars_.begin(), bars_.end(), child) != bars_.end();
}

void Win32SettingsDialog::RefreshPointer() {
  POINT p{};
  if (!GetCursorPos(&p)) return;
  HWND under = WindowFromPoint(p);
  if (under != window_ && !IsChild(window_, under)) return;
  SendMessageW(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void Win32SettingsDialog::SetBusy(bool busy) {
  busy_ = busy;
  if (busy) {
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
  } else {
    RefreshPointer();
  }
}

void Win32SettingsDialog::MousePressed(POINT p) {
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

void Win32SettingsDialog::MouseReleased(POINT p) {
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

void Win32SettingsDialog::Scrolled(HWND bar, int code) {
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

void Win32SettingsDialog::FillList(const std::vector<ListLine>& lines) {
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

const std::string* Win32SettingsDialog::NameOf(LRESULT line) const {
  if (line < 0) return nullptr;
  // The box sorted the lines in: each keeps the index of its name as its data.
  const LRESULT index = SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  if (index < 0 || static_cast<size_t>(index) >= listNames_.size()) return nullptr;
  return &listNames_[static_cast<size_t>(index)];
}

std::optional<std::string> Win32SettingsDialog::SelectListLine(int line) {
  const std::string* name = NameOf(line);
  if (name == nullptr) return std::nullopt;
  // No LBN_SELCHANGE comes of this: the controller previews the line itself.
  SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  return *name;
}

void Win32SettingsDialog::ListSelectionChanged() {
  if (const std::string* name = NameOf(SendMessageW(list_, LB_GETCURSEL, 0, 0))) controller_.ListLineChosen(*name);
}

// --- messages ------------------------------------------------------------------

void Win32SettingsDialog::Yield() {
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

void Win32SettingsDialog::ShowMessage(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), L"Pelmora", MB_OK);
}

void Win32SettingsDialog::Close() {
  ShowWindow(window_, SW_HIDE);
  closed_ = true;
  PostMessageW(window_, WM_NULL, 0, 0);
}

// --- the window ------------------------------------------------------------------

LRESULT CALLBACK Win32SettingsDialog::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Win32SettingsDialog*>(create->lpCreateParams)->window_ = window;
  }
  auto* self = reinterpret_cast<Win32SettingsDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32SettingsDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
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

int Win32SettingsDialog::Run() {
  try {
    skin_ = LoadSkin();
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

}  // namespace win32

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
    win32::Win32SettingsDialog dialog(settings, pictures, settingsFile, files);
    status = dialog.Run();
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (previousContext != nullptr) setContext(previousContext);
  return status;
}

}  // namespace dialog
