// The screen-saver services of Windows. The password dialogs exist only on
// the 95 family (password.cpl and mpr.dll); they are loaded when first asked
// for, so the program starts on systems that have neither.
#include <windows.h>

#include "toolkit/system_services.h"
#include "toolkit/windows_services.h"

namespace toolkit {
namespace {

using VerifyScreenSavePwdFunction = BOOL(WINAPI*)(HWND);
using PwdChangePasswordFunction = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, void*);

template <typename Function>
Function LoadFunction(const char* library, const char* name) {
  HMODULE module = ::LoadLibraryA(library);
  if (module == nullptr) return nullptr;
  // Kept loaded for the rest of the run: the dialogs are shown at most a few
  // times, and the process ends soon after.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

class SystemParameterServices final : public SystemServices {
 public:
  std::optional<uint32_t> PlatformId() override {
    // GetVersionExA is deprecated for version numbers, not for the platform
    // id this asks for; RtlGetVersion would give the same family.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (::GetVersionExA(&version) != TRUE) return std::nullopt;
#pragma GCC diagnostic pop
    return version.dwPlatformId;
  }

  void SetScreenSaverRunning(int32_t value) override {
    ::SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, static_cast<UINT>(value), nullptr, 0);
  }

  void SetScreenSaveActive(int32_t value) override {
    ::SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<UINT>(value), nullptr, 0);
  }

  void ChangePassword(int32_t parentWindow) override {
    static const auto change = LoadFunction<PwdChangePasswordFunction>("mpr.dll", "PwdChangePasswordA");
    if (change == nullptr) return;
    change("SCRSAVE", reinterpret_cast<HWND>(static_cast<intptr_t>(parentWindow)), 0, nullptr);
  }

  std::optional<int32_t> VerifyPassword(uintptr_t saverWindow) override {
    static const auto verify = LoadFunction<VerifyScreenSavePwdFunction>("password.cpl", "VerifyScreenSavePwd");
    if (verify == nullptr) return std::nullopt;
    return verify(reinterpret_cast<HWND>(saverWindow));
  }
};

class WindowsPointerCount final : public Pointer {
 public:
  void ShowCursor(bool show) override { ::ShowCursor(show ? TRUE : FALSE); }
};

}  // namespace

SystemServices& WindowsSystemServices() {
  static SystemParameterServices instance;
  return instance;
}

Pointer& WindowsPointer() {
  static WindowsPointerCount instance;
  return instance;
}

}  // namespace toolkit
