// Text crosses into files in code page 932 (Shift_JIS with the backslash kept
// as a backslash); inside the program it is UTF-8, where a byte that is not
// part of a well-formed sequence stands for itself (see toolkit/utf8.h): a
// Linux file name is bytes, and it must come back as the same bytes.
#pragma once

#include <optional>
#include <string>

namespace toolkit {

// The CP932 bytes of `utf8`, or nullopt when some character has no CP932 form
// that reads back as that same character (CP932 holds 〜 and ～, ¥ and ￥ in
// one form each), or `utf8` is not well-formed UTF-8.
std::optional<std::string> Utf8ToCp932(const std::string& utf8);

// The UTF-8 text of CP932 bytes. Bytes that do not decode are kept as they
// are, so any input gives some text; only an unassigned pair whose trail byte
// looks like ASCII becomes U+FFFD, so that a trail byte such as "]" never
// stands alone.
std::string Cp932ToUtf8(const std::string& cp932);

// The byte classes of CP932's double-byte characters: a lead byte followed by
// a trail byte is one character, even when the trail byte alone would be
// "[", "]" or "\".
inline bool IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsCp932TrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// `bytes` for display: every byte outside a well-formed sequence replaced by
// U+FFFD.
std::string SanitizeUtf8(const std::string& bytes);

// A name as the toolkits may draw it, always well-formed UTF-8: the bytes
// themselves when they are UTF-8; else their CP932 reading when every
// character of it decodes (names from archives made on Japanese Windows);
// else the bytes with U+FFFD for each byte outside a well-formed sequence.
// Only for showing: the name the program opens stays the bytes.
std::string DisplayText(const std::string& bytes);

}  // namespace toolkit
