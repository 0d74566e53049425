#include "toolkit/utf8.h"

#include <algorithm>

namespace toolkit {
namespace {

constexpr size_t kLongestStep = 4;

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code units of one decoded step: one, or a surrogate pair.
int Utf16Units(char32_t code, char16_t units[2]) {
  if (code < 0x10000) {
    units[0] = static_cast<char16_t>(code);
    return 1;
  }
  units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  return 2;
}

}  // namespace

char32_t DecodeUtf8Step(std::string_view bytes, size_t& at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t code = 0;
  // The second byte's range excludes overlong forms, surrogates and code
  // points above U+10FFFF, so every later byte needs only the 10xxxxxx test.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) {
    ++at;
    return kEscapeBase + lead;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) {
      ++at;
      return kEscapeBase + lead;
    }
    code = (code << 6) | (byte(at + k) & 0x3F);
  }
  at += length;
  return code;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const char32_t code = DecodeUtf8Step(bytes, i);
    if (code >= 0xD800 && code <= 0xDFFF) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  char16_t pair[2];
  for (size_t i = 0; i < bytes.size();) {
    const int n = Utf16Units(DecodeUtf8Step(bytes, i), pair);
    units.append(pair, static_cast<size_t>(n));
  }
  return units;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF) {
      out += static_cast<char>(unit - kEscapeBase);
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

size_t Utf8StepOffset(std::string_view bytes, size_t index) {
  size_t offset = 0;
  for (size_t n = 0; n < index && offset < bytes.size(); ++n) DecodeUtf8Step(bytes, offset);
  return offset < bytes.size() ? offset : std::string_view::npos;
}

size_t Utf8SharedBoundary(std::string_view bytes, size_t limit) {
  limit = std::min(limit, bytes.size());
  size_t i = 0;
  // A step at i looks at bytes i to i + 3 at most (and at where the text
  // ends, which lies at or after `limit` in every text sharing those bytes).
  while (i + kLongestStep <= limit) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
    } else {
      DecodeUtf8Step(bytes, i);
    }
  }
  return i;
}

bool Utf16LessFrom(std::string_view a, std::string_view b, size_t from) {
  const size_t limit = std::min(a.size(), b.size());
  const size_t differ =
      from + static_cast<size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(from),
                                               a.begin() + static_cast<std::ptrdiff_t>(limit),
                                               b.begin() + static_cast<std::ptrdiff_t>(from))
                                     .first -
                                 (a.begin() + static_cast<std::ptrdiff_t>(from)));
  // Steps that look only at shared bytes decode alike in both texts.
  size_t i = from + Utf8SharedBoundary(a.substr(from), differ - from);
  size_t j = i;
  while (i < a.size() && j < b.size()) {
    const auto x0 = static_cast<unsigned char>(a[i]);
    const auto y0 = static_cast<unsigned char>(b[j]);
    if (x0 < 0x80 && y0 < 0x80) {
      if (x0 != y0) return x0 < y0;
      ++i;
      ++j;
      continue;
    }
    // Equal steps have equal lengths (well-formed UTF-8 has one form per
    // character, and an escape stands for one byte), so i and j stay level.
    const char32_t x = DecodeUtf8Step(a, i);
    const char32_t y = DecodeUtf8Step(b, j);
    if (x == y) continue;
    char16_t ux[2] = {};
    char16_t uy[2] = {};
    const int nx = Utf16Units(x, ux);
    const int ny = Utf16Units(y, uy);
    if (ux[0] != uy[0]) return ux[0] < uy[0];
    // The same high surrogate: the low ones decide (both are pairs, since a
    // single unit equal to a high surrogate would be an escape, and escapes
    // are low surrogates).
    if (nx != ny) return nx < ny;
    return ux[1] < uy[1];
  }
  return i == a.size() && j < b.size();
}

}  // namespace toolkit
