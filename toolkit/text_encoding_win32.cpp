// Code page 932 through Windows' own tables (MultiByteToWideChar and
// WideCharToMultiByte), with the same answers as the Linux build: text that
// has no CP932 form is refused rather than replaced by a look-alike, and each
// byte that does not decode becomes one U+FFFD.
#include <windows.h>

#include <climits>

#include "toolkit/text_encoding.h"
#include "toolkit/wide_text.h"

namespace toolkit {
namespace {

constexpr UINT kCodePage = 932;
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The UTF-16 of one CP932 character of `length` bytes, or empty when those
// bytes are not a character of the code page.
std::wstring DecodeCharacter(const char* bytes, int length) {
  wchar_t wide[4];
  const int count = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, wide, 4);
  return count > 0 ? std::wstring(wide, static_cast<size_t>(count)) : std::wstring();
}

}  // namespace

std::optional<std::string> Utf8ToCp932(const std::string& utf8) {
  if (SanitizeUtf8(utf8) != utf8) return std::nullopt;
  if (utf8.empty()) return std::string();
  const std::wstring wide = Widen(utf8);
  if (wide.empty() || wide.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(wide.size());
  // No best-fit mapping: "é" must not turn into "e" on its way to the file.
  BOOL lossy = FALSE;
  const int bytes = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return std::nullopt;
  std::string cp932(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, cp932.data(), bytes, nullptr, &lossy);
  if (lossy) return std::nullopt;
  // The round trip catches the characters that map without a default char
  // being used but do not come back as themselves.
  std::wstring back;
  for (size_t i = 0; i < cp932.size();) {
    const auto lead = static_cast<unsigned char>(cp932[i]);
    const int length = ::IsDBCSLeadByteEx(kCodePage, lead) && i + 1 < cp932.size() ? 2 : 1;
    back += DecodeCharacter(cp932.data() + i, length);
    i += static_cast<size_t>(length);
  }
  if (back != wide) return std::nullopt;
  return cp932;
}

std::string Cp932ToUtf8(const std::string& cp932) {
  std::string utf8;
  utf8.reserve(cp932.size());
  std::wstring run;
  const auto flush = [&] {
    utf8 += Narrow(run);
    run.clear();
  };
  for (size_t i = 0; i < cp932.size();) {
    const auto lead = static_cast<unsigned char>(cp932[i]);
    if (lead < 0x80) {
      run += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    std::wstring character;
    size_t length = 1;
    if (::IsDBCSLeadByteEx(kCodePage, lead)) {
      if (i + 1 < cp932.size()) {
        character = DecodeCharacter(cp932.data() + i, 2);
        length = 2;
      }
    } else {
      character = DecodeCharacter(cp932.data() + i, 1);
    }
    if (character.empty()) {
      // One replacement for the lead byte; the next byte starts afresh.
      flush();
      utf8 += kReplacement;
      ++i;
      continue;
    }
    run += character;
    i += length;
  }
  flush();
  return utf8;
}

}  // namespace toolkit
