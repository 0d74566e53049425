#include "toolkit/wide_text.h"

#include <windows.h>

#include <climits>

#include "toolkit/utf8.h"

namespace toolkit {

// The program's one reading of UTF-8: a byte of a broken sequence travels as
// a lone surrogate, which Windows keeps in a file name like any other code
// unit, so such a name comes back as the same bytes.
std::wstring Widen(const std::string& utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(const wchar_t* utf16, size_t length) {
  if (utf16 == nullptr || length == 0) return {};
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16), length));
}

std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

bool ToAnsi(const std::string& utf8, std::string& ansi) {
  ansi.clear();
  if (utf8.empty()) return true;
  if (!IsWellFormedUtf8(utf8)) return false;
  const std::wstring wide = Widen(utf8);
  if (wide.empty() || wide.size() > INT_MAX) return false;
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int bytes = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return false;
  ansi.assign(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), bytes, nullptr, &lossy);
  return !lossy;
}

std::string FromAnsi(const char* ansi, size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const int size = static_cast<int>(length);
  const int count = ::MultiByteToWideChar(CP_ACP, 0, ansi, size, nullptr, 0);
  if (count <= 0) return {};
  std::wstring wide(static_cast<size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, ansi, size, wide.data(), count);
  return Narrow(wide);
}

}  // namespace toolkit
