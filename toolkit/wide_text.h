// Text at the boundary of the Windows W functions: the program keeps UTF-8
// inside, Windows takes UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace toolkit {

// UTF-16 of UTF-8 text, as toolkit/utf8.h reads it: a byte of a broken
// sequence becomes a lone surrogate and comes back as itself.
std::wstring Widen(const std::string& utf8);

// UTF-8 of UTF-16 text, the inverse of Widen.
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, size_t length);

// The bytes of UTF-8 text in the system's ANSI code page (CP932 on a
// Japanese system), for the A functions; false when some character has no
// form there (no best-fit look-alikes).
bool ToAnsi(const std::string& utf8, std::string& ansi);

// UTF-8 of text in the ANSI code page.
std::string FromAnsi(const char* ansi, size_t length);

}  // namespace toolkit
