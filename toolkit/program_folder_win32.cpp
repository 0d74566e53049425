#include <windows.h>

#include <string>

#include "toolkit/process.h"
#include "toolkit/wide_text.h"

namespace toolkit {

std::string ProgramFolder() {
  // Paths beyond MAX_PATH need a larger buffer: grow until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return ".";
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return ".";
  // "C:\Pelmora.scr" lies in "C:\", which keeps its separator.
  if (separator == 2 && path[1] == L':') return Narrow(path.substr(0, 3));
  return Narrow(path.substr(0, separator));
}

char PathSeparator() { return '\\'; }

}  // namespace toolkit
