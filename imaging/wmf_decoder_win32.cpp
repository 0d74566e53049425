// WMF decoding on Windows: GDI plays the metafile (PlayMetaFile; without a
// placeable header SetWinMetaFileBits and PlayEnhMetaFile) into a bitmap at
// the size it is shown at, in a child process, as on Linux: a metafile that crashes or hangs GDI's player costs
// that one picture, never the show. The child is this program started again
// with kWmfChildSwitch; it answers on its standard output with a
// WmfReplyHeader and the RGBA rows. The parent believes nothing it cannot
// check, and kills the child at the time limit or when told to give up.
//
// GDI draws on whatever the bitmap holds, so the metafile is played twice,
// on black and on white: where both agree the picture is opaque, where they
// differ by the whole range it is clear, and between, the difference gives
// the coverage of an edge.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/file_bytes.h"
#include "imaging/picture.h"
#include "imaging/wmf_decoder.h"
#include "imaging/wmf_objects.h"
#include "imaging/wmf_records.h"
#include "toolkit/little_endian.h"
#include "toolkit/wide_text.h"

namespace imaging {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPlaceableSize = 22;
constexpr uint64_t kMaxMetafileBytes = 64ULL << 20;

// Every program that can start the child can also be it, whatever its
// entry does: this runs before it and turns the process into the child
// when it was started with the switch.
__attribute__((constructor)) void BecomeTheWmfChildWhenAsked() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return;
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(toolkit::Narrow(wide[i], ::wcslen(wide[i])));
  ::LocalFree(wide);
  if (arguments.size() < 2 || arguments[1] != kWmfChildSwitch) return;
  ::ExitProcess(static_cast<UINT>(WmfChildMain(std::vector<std::string>(arguments.begin() + 1, arguments.end()))));
}

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* Out() { return &handle_; }
  void Reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Reads exactly `size` bytes from the pipe, waiting no longer than the limit.
bool ReadAll(HANDLE pipe, void* buffer, size_t size, const WmfLimit& limit) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;  // the child is gone
    if (available == 0) {
      if (limit.Over()) return false;
      ::Sleep(2);
      continue;
    }
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>({size, available, 1u << 30}));
    if (!::ReadFile(pipe, at, want, &got, nullptr) || got == 0) return false;
    at += got;
    size -= got;
  }
  return true;
}

std::wstring Quoted(const std::string& argument) {
  // The rules CommandLineToArgvW reads back: backslashes are literal except
  // before a quote.
  std::wstring text = L"\"";
  const std::wstring wide = toolkit::Widen(argument);
  size_t slashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    text.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    text += c;
  }
  text.append(slashes * 2, L'\\');
  return text + L"\"";
}

std::wstring OwnProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

using toolkit::Le16;

// Records that only prepare the drawing (mapping, state, objects, colours
// and modes): the window a metafile draws in is the one they leave set.
bool SetsUp(uint32_t function) {
  switch (function) {
    case wmf::kSetMapMode: case wmf::kSetWindowOrg: case wmf::kSetWindowExt: case wmf::kSetViewportOrg:
    case wmf::kSetViewportExt: case wmf::kOffsetWindowOrg: case wmf::kOffsetViewportOrg:
    case wmf::kScaleWindowExt: case wmf::kScaleViewportExt: case wmf::kSaveDc: case wmf::kRestoreDc:
    case wmf::kSelectObject: case wmf::kDeleteObject: case wmf::kCreatePenIndirect:
    case wmf::kCreateFontIndirect: case wmf::kCreateBrushIndirect: case wmf::kCreatePalette:
    case wmf::kCreatePatternBrush: case wmf::kDibCreatePatternBrush: case wmf::kSelectPalette:
    case wmf::kRealizePalette: case wmf::kSetBkMode: case wmf::kSetBkColor: case wmf::kSetTextColor:
    case wmf::kSetPolyFillMode: case wmf::kSetRop2: case wmf::kSetStretchBltMode: case wmf::kSetTextAlign:
      return true;
    default:
      return false;
  }
}

// The metafile ready to play, with its own size at 96 dots per inch. A
// placeable one is played as it stands, its header's box mapped onto the
// bitmap: converted to GDI's enhanced form, its frame would go through the
// screen's millimetres and fall short of the bitmap's edge by a row or more.
// A bare one, which has no box, goes through the enhanced form and is
// framed by the size GDI gives it.
struct Converted {
  HENHMETAFILE metafile = nullptr;
  HMETAFILE placeable = nullptr;
  PlaceableBox box{};
  // The window the records set before they draw (the box when they set
  // none): the viewport is chosen so that the box, not this window, fills
  // the bitmap.
  int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  unsigned naturalWidth = 0;
  unsigned naturalHeight = 0;
};

std::optional<Converted> Convert(const std::vector<uint8_t>& bytes) {
  const auto box = ReadPlaceableBox(bytes.data(), bytes.size());
  const uint8_t* records = bytes.data();
  size_t size = bytes.size();
  Converted converted;
  if (box) {
    if (size < kPlaceableSize + 18) return std::nullopt;
    records += kPlaceableSize;
    size -= kPlaceableSize;
    converted.placeable = ::SetMetaFileBitsEx(UINT(size), records);
    converted.box = *box;
    converted.windowX = box->left;
    converted.windowY = box->top;
    converted.windowWidth = box->right - box->left;
    converted.windowHeight = box->bottom - box->top;
    const auto word = [&](size_t at) { return int(int16_t(Le16(records + at))); };
    for (size_t at = size_t(Le16(records + 2)) * 2; at + 10 <= size;) {
      const size_t words = Le16(records + at) | size_t(Le16(records + at + 2)) << 16;
      const uint32_t function = Le16(records + at + 4);
      if (words < 3 || words * 2 > size - at || function == wmf::kEof) break;
      if (function == wmf::kSetWindowOrg) {  // y, x
        converted.windowY = word(at + 6);
        converted.windowX = word(at + 8);
      } else if (function == wmf::kSetWindowExt) {  // y, x
        converted.windowHeight = word(at + 6);
        converted.windowWidth = word(at + 8);
      } else if (!SetsUp(function)) {
        break;  // the first record that draws
      }
      at += words * 2;
    }
    if (converted.windowWidth == 0 || converted.windowHeight == 0) {
      converted.windowWidth = box->right - box->left;
      converted.windowHeight = box->bottom - box->top;
    }
    converted.naturalWidth = unsigned(box->NaturalWidth());
    converted.naturalHeight = unsigned(box->NaturalHeight());
  } else {
    if (size < 18 || Le16(records + 2) < 9) return std::nullopt;
    converted.metafile = ::SetWinMetaFileBits(UINT(size), records, nullptr, nullptr);
    if (converted.metafile != nullptr) {
      ENHMETAHEADER header{};
      if (::GetEnhMetaFileHeader(converted.metafile, sizeof header, &header) == 0) {
        ::DeleteEnhMetaFile(converted.metafile);
        return std::nullopt;
      }
      const auto pixels = [](LONG hundredths) { return unsigned(std::max(1L, std::lround(std::abs(hundredths) * 96.0 / 2540.0))); };
      converted.naturalWidth = pixels(header.rclFrame.right - header.rclFrame.left);
      converted.naturalHeight = pixels(header.rclFrame.bottom - header.rclFrame.top);
    }
  }
  if (converted.metafile == nullptr && converted.placeable == nullptr) return std::nullopt;
  return converted;
}

// Plays the metafile into width x height pixels on `background`; B,G,R,x.
std::optional<std::vector<uint32_t>> Play(const Converted& metafile, int width, int height, COLORREF background) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (dc == nullptr) return std::nullopt;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::optional<std::vector<uint32_t>> pixels;
  if (bitmap != nullptr) {
    HGDIOBJ previous = ::SelectObject(dc, bitmap);
    const RECT whole{0, 0, width, height};
    HBRUSH brush = ::CreateSolidBrush(background);
    ::FillRect(dc, &whole, brush);
    ::DeleteObject(brush);
    ::SetStretchBltMode(dc, HALFTONE);
    bool played = false;
    if (metafile.placeable != nullptr) {
      // The records' own window settings apply on top, as any player of
      // the file does.
      const int saved = ::SaveDC(dc);
      ::SetMapMode(dc, MM_ANISOTROPIC);
      ::SetWindowOrgEx(dc, metafile.box.left, metafile.box.top, nullptr);
      ::SetWindowExtEx(dc, metafile.box.right - metafile.box.left, metafile.box.bottom - metafile.box.top, nullptr);
      const double boxWidth = metafile.box.right - metafile.box.left;
      const double boxHeight = metafile.box.bottom - metafile.box.top;
      ::SetViewportOrgEx(dc, int(std::lround((metafile.windowX - metafile.box.left) * width / boxWidth)),
                         int(std::lround((metafile.windowY - metafile.box.top) * height / boxHeight)), nullptr);
      ::SetViewportExtEx(dc, int(std::lround(metafile.windowWidth * width / boxWidth)),
                         int(std::lround(metafile.windowHeight * height / boxHeight)), nullptr);
      played = ::PlayMetaFile(dc, metafile.placeable) != 0;
      ::RestoreDC(dc, saved);
    } else {
      played = ::PlayEnhMetaFile(dc, metafile.metafile, &whole) != 0;
    }
    if (played) {
      ::GdiFlush();
      const auto* p = static_cast<const uint32_t*>(bits);
      pixels.emplace(p, p + size_t(width) * size_t(height));
    }
    ::SelectObject(dc, previous);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  return pixels;
}

std::vector<uint8_t> Combine(const std::vector<uint32_t>& onBlack, const std::vector<uint32_t>& onWhite) {
  std::vector<uint8_t> rgba(onBlack.size() * 4);
  for (size_t i = 0; i < onBlack.size(); ++i) {
    int spread = 0;
    for (int shift : {16, 8, 0}) {
      spread = std::max(spread, int((onWhite[i] >> shift) & 0xFF) - int((onBlack[i] >> shift) & 0xFF));
    }
    const int alpha = 255 - std::clamp(spread, 0, 255);
    uint8_t* out = &rgba[i * 4];
    for (int c = 0; c < 3; ++c) {
      const int black = int((onBlack[i] >> (16 - 8 * c)) & 0xFF);
      out[c] = uint8_t(alpha == 0 ? 0 : std::min(255, (black * 255 + alpha / 2) / alpha));
    }
    out[3] = uint8_t(alpha);
  }
  return rgba;
}

bool WriteAll(HANDLE out, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(out, at, DWORD(std::min<size_t>(size, 1u << 30)), &written, nullptr) || written == 0) return false;
    at += written;
    size -= written;
  }
  return true;
}

}  // namespace

LoadResult DecodeWmfInChild(const std::string& path, const Fit& fit, const WmfDecodeOptions& options,
                            const std::atomic<bool>* cancelled) {
  const WmfLimit limit{Clock::now() + options.timeLimit, cancelled};
  // The Linux default names no program here: the child is this program.
  const std::wstring program = options.executable.empty() || options.executable == "/proc/self/exe"
                                   ? OwnProgram()
                                   : toolkit::Widen(options.executable);
  if (program.empty()) return LoadFailure::kBroken;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle readEnd, writeEnd;
  if (!::CreatePipe(readEnd.Out(), writeEnd.Out(), &inherit, 0)) return LoadFailure::kBroken;
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  Handle nothing(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr));

  // Every argument is quoted: CommandLineToArgvW reads each back as it was.
  std::wstring commandLine = Quoted(toolkit::Narrow(program));
  for (const std::string& argument : WmfChildArguments(path, fit)) commandLine += L" " + Quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.get();
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = nothing.get();
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
  writeEnd.Reset();  // the child holds the only write end: its end ends the pipe
  if (!started) return LoadFailure::kBroken;
  Handle process(child.hProcess);
  ::CloseHandle(child.hThread);

  std::optional<Picture> picture = ReadWmfReply(
      fit, [&](void* bytes, size_t size) { return ReadAll(readEnd.get(), bytes, size, limit); });
  readEnd.Reset();
  // A child that has not ended by the limit is ended, and one whose picture
  // nobody wants any more at once, without waiting out the limit; only one
  // that ended well counts.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - Clock::now()).count();
  DWORD status = 1;
  if (limit.Cancelled() ||
      ::WaitForSingleObject(process.get(), DWORD(std::clamp<long long>(left, 0, 60000))) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
    return limit.Failure();
  }
  if (!::GetExitCodeProcess(process.get(), &status) || status != 0 || !picture) return LoadFailure::kBroken;
  return std::move(*picture);
}

int WmfChildMain(const std::vector<std::string>& arguments) {
  const auto request = ReadWmfChildArguments(arguments);
  if (!request) return 2;
  // A crash costs one picture and is nobody's business: no error box.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (wmfChildTestHook != nullptr) wmfChildTestHook();

  const auto bytes = ReadFileStart(request->path, kMaxMetafileBytes, kMaxMetafileBytes);
  if (!bytes || !MetafileRecordsAreWhole(*bytes)) return 1;
  const auto converted = Convert(KeepEveryMetafileObject(*bytes));
  if (!converted) return 1;
  const auto fitted = FitSize(converted->naturalWidth, converted->naturalHeight, request->fit);
  std::optional<std::vector<uint32_t>> onBlack, onWhite;
  if (fitted) {
    onBlack = Play(*converted, fitted->pixelWidth, fitted->pixelHeight, RGB(0, 0, 0));
    onWhite = Play(*converted, fitted->pixelWidth, fitted->pixelHeight, RGB(255, 255, 255));
  }
  if (converted->metafile != nullptr) ::DeleteEnhMetaFile(converted->metafile);
  if (converted->placeable != nullptr) ::DeleteMetaFile(converted->placeable);
  if (!onBlack || !onWhite) return 1;
  const std::vector<uint8_t> rgba = Combine(*onBlack, *onWhite);

  const auto header = WmfReplyHeader::For(converted->naturalWidth, converted->naturalHeight, *fitted);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (!WriteAll(out, &header, sizeof header) || !WriteAll(out, rgba.data(), rgba.size())) return 1;
  return 0;
}

}  // namespace imaging
