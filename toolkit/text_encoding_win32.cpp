// Code page 932 through Windows' own tables (MultiByteToWideChar and
// WideCharToMultiByte), with the rules of the Linux build: text that has no
// CP932 form reading back as itself is refused rather than replaced by a
// look-alike, and bytes that do not decode are kept as they are.
#include <windows.h>

#include <climits>

#include "toolkit/text_encoding.h"
#include "toolkit/utf8.h"
#include "toolkit/wide_text.h"

namespace toolkit {
namespace {

constexpr UINT kCodePage = 932;
constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The UTF-8 of one CP932 character of `length` bytes, or empty when those
// bytes are not a character of the code page.
std::string DecodeCharacter(const char* bytes, int length) {
  wchar_t wide[4];
  const int count = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, length, wide, 4);
  return count > 0 ? Narrow(wide, static_cast<size_t>(count)) : std::string();
}

}  // namespace

std::optional<std::string> Utf8ToCp932(const std::string& utf8) {
  if (!IsWellFormedUtf8(utf8)) return std::nullopt;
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
  // CP932 gives several characters one form (〜 U+301C and ～ U+FF5E are both
  // 0x8160): such a text would come back changed.
  if (lossy || Cp932ToUtf8(cp932) != utf8) return std::nullopt;
  return cp932;
}

std::string Cp932ToUtf8(const std::string& cp932) {
  std::string utf8;
  utf8.reserve(cp932.size());
  for (size_t i = 0; i < cp932.size();) {
    const auto lead = static_cast<unsigned char>(cp932[i]);
    if (lead < 0x80) {
      utf8 += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (IsCp932LeadByte(lead) && i + 1 < cp932.size() && IsCp932TrailByte(static_cast<unsigned char>(cp932[i + 1]))) {
      const std::string character = DecodeCharacter(cp932.data() + i, 2);
      if (!character.empty()) {
        utf8 += character;
      } else if (static_cast<unsigned char>(cp932[i + 1]) < 0x80) {
        // An unassigned pair is one character; its trail byte alone would
        // read as the ASCII character it looks like.
        utf8 += kReplacement;
      } else {
        utf8.append(cp932, i, 2);
      }
      i += 2;
      continue;
    }
    // Of the single bytes above ASCII only the half-width katakana are
    // characters; Windows' table also gives 0x80, 0xA0 and 0xFD to 0xFF
    // characters of their own, which other systems do not, so a file reads
    // the same on both.
    const bool katakana = lead >= 0xA1 && lead <= 0xDF;
    const std::string character = katakana ? DecodeCharacter(cp932.data() + i, 1) : std::string();
    if (character.empty()) {
      utf8 += static_cast<char>(lead);  // kept as it is
    } else {
      utf8 += character;
    }
    ++i;
  }
  return utf8;
}

}  // namespace toolkit
