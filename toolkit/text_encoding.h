// Text crosses into files in code page 932 (Shift_JIS with the backslash kept
// as a backslash); inside the program it is UTF-8.
#pragma once

#include <optional>
#include <string>

namespace toolkit {

// The CP932 bytes of `utf8`, or nullopt when some character has no CP932 form
// (or `utf8` is not valid UTF-8).
std::optional<std::string> Utf8ToCp932(const std::string& utf8);

// The UTF-8 text of CP932 bytes. Bytes that do not decode become U+FFFD, so
// any input gives some text.
std::string Cp932ToUtf8(const std::string& cp932);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string SanitizeUtf8(const std::string& bytes);

}  // namespace toolkit
