// Numbers in the settings file are read exactly, from their digits, so that a
// half is a half: "2.5" rounds to 2 and "-2.5" down to -3 with no binary
// fraction in between.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace settings {

namespace {

// The rounded value of a decimal number text (beyond the 16-bit range when the
// number is), or nullopt when the text is not a number.
std::optional<int64_t> ParseRounded(std::string_view text, Rounding rounding) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The whole part, saturated well beyond the 16-bit range.
  int64_t whole = 0;
  size_t digits = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (whole < 1000000) whole = whole * 10 + (text[i] - '0');
  }
  // The fraction, only as far as rounding needs it: below, at or above one half.
  enum { kZero, kBelowHalf, kHalf, kAboveHalf } fraction = kZero;
  if (i < end && text[i] == '.') {
    ++i;
    bool first = true;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      const int d = text[i] - '0';
      if (first) {
        fraction = d > 5 ? kAboveHalf : d == 5 ? kHalf : d > 0 ? kBelowHalf : kZero;
        first = false;
      } else if (d != 0) {
        if (fraction == kHalf) fraction = kAboveHalf;
        if (fraction == kZero) fraction = kBelowHalf;
      }
    }
  }
  if (digits == 0 || i != end) return std::nullopt;

  int64_t value = whole;
  if (rounding == Rounding::kNearest) {
    if (fraction == kAboveHalf || (fraction == kHalf && whole % 2 == 1)) ++value;
    if (negative) value = -value;
  } else {
    if (negative) value = -value - (fraction != kZero ? 1 : 0);
  }
  return value;
}

}  // namespace

std::optional<int16_t> ReadNumber(std::string_view text, Rounding rounding) {
  const auto value = ParseRounded(text, rounding);
  if (!value || *value < INT16_MIN || *value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(*value);
}

bool IsNumber(std::string_view text) { return ParseRounded(text, Rounding::kDown).has_value(); }

std::string WriteNumber(int value) {
  std::string text = std::to_string(value);
  if (value >= 0) text.insert(text.begin(), ' ');
  return text;
}

}  // namespace settings
