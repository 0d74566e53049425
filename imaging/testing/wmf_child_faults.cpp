// Linked into a program (as an object, not from an archive) it makes that
// program's metafile children heed kWmfChildFaultVariable.
#include "imaging/testing/wmf_child_faults.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <string>

#include "imaging/wmf_decoder.h"

namespace imaging {
namespace {

#ifdef _WIN32
void ApplyFault() {
  wchar_t fault[16] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"PELMORA_WMF_CHILD_FAULT", fault, 16);
  if (length == 0 || length >= 16) return;
  if (std::wstring(fault) == L"crash") ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  if (std::wstring(fault) == L"hang") ::Sleep(INFINITE);
}
#else
void ApplyFault() {
  const char* fault = std::getenv(kWmfChildFaultVariable);
  if (fault == nullptr) return;
  const std::string kind = fault;
  if (kind == "crash") ::raise(SIGSEGV);
  if (kind == "hang")
    for (;;) ::pause();
}
#endif

// Before main, in the parent and in every child alike.
[[maybe_unused]] const bool installed = (wmfChildTestHook = &ApplyFault, true);

}  // namespace
}  // namespace imaging
