// The one reading of UTF-8 in the program. Texts are bytes (a Linux file name
// need not be UTF-8 at all), so decoding is total: every well-formed sequence
// gives its character, and every byte that begins no well-formed sequence
// gives a code unit of its own, U+DC00 plus the byte ("surrogate escape"; a
// lone low surrogate never comes from well-formed UTF-8, so it cannot be
// mistaken for a character). The same bytes always give the same code units,
// whatever surrounds them, and encoding gives the bytes back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace toolkit {

// The code unit that stands for a byte of a broken sequence.
inline constexpr char32_t kEscapeBase = 0xDC00;

// Decodes one step at `at` and moves `at` past it: the character of a
// well-formed sequence, or kEscapeBase + byte for one byte that begins none.
// Looks at no more than the four bytes from `at`. `at` must be before the end.
char32_t DecodeUtf8Step(std::string_view bytes, size_t& at);

// True when every byte belongs to a well-formed sequence.
bool IsWellFormedUtf8(std::string_view bytes);

// UTF-16 code units of `bytes`, broken sequences escaped byte by byte.
std::u16string Utf8ToUtf16(std::string_view bytes);

// The inverse: an escaped unit gives its byte back, so
// Utf16ToUtf8(Utf8ToUtf16(b)) == b for any bytes b. A surrogate that no
// decoding gives (a lone high one, or a low one below U+DC80) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// Byte offset of the step numbered `index` (from 0), or npos past the end.
size_t Utf8StepOffset(std::string_view bytes, size_t index);

// Compares the UTF-16 code units of two texts from byte `from`, where both
// texts hold the same bytes before `from` and `from` is where a decoding step
// begins in both (0 always is). A strict weak order for any bytes.
bool Utf16LessFrom(std::string_view a, std::string_view b, size_t from);

// The last step boundary at or before `limit` in `bytes` whose decoding looks
// only at bytes before `limit`: texts that agree on their first `limit` bytes
// decode alike up to it.
size_t Utf8SharedBoundary(std::string_view bytes, size_t limit);

}  // namespace toolkit
