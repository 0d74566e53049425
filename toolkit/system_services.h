// The operating system's screen-saver services: the version test that decides
// who owns the password, the screen-saver-running mark, and the password
// dialogs of the older system family. On Linux the screen-saver host or locker
// owns the password, so the real implementation reports the NT family and does
// nothing with the marks; a fake stands for the older family in tests.
#pragma once

#include <cstdint>
#include <optional>

namespace toolkit {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // The platform id of the running system (2 is the NT family), or nullopt
  // when the version cannot be read.
  virtual std::optional<uint32_t> PlatformId() = 0;
  // The screen-saver-running mark: any value but 0 sets it, 0 clears it.
  virtual void SetScreenSaverRunning(int32_t value) = 0;
  // Whether screen saving is switched on.
  virtual void SetScreenSaveActive(int32_t value) = 0;
  // The system's dialog for changing the screen-saver password.
  virtual void ChangePassword(int32_t parentWindow) = 0;
  // Asks for the screen-saver password: not 0 when the show may end, 0 when it
  // may not; nullopt when the password service cannot be reached.
  virtual std::optional<int32_t> VerifyPassword(uintptr_t saverWindow) = 0;
};

SystemServices& LinuxSystemServices();

// The platform id of the NT family, whose system owns the screen-saver
// password (Linux counts as one).
inline constexpr uint32_t kNtPlatform = 2;

// True on the NT family; a version that cannot be read is not.
inline bool IsWindowsNT(SystemServices& system) {
  const auto platformId = system.PlatformId();
  return platformId && *platformId == kNtPlatform;
}

// The screen-saver-running mark, its flag taken inverted: false sets the mark
// (all bits), true clears it.
inline void SetSaverRunning(SystemServices& system, bool flag) {
  const int32_t value = flag ? -1 : 0;
  system.SetScreenSaverRunning(~value);
}

// The mouse pointer's display count: shown while the count is 0 or more,
// hidden below, as each ShowCursor(true) raises it and ShowCursor(false)
// lowers it by one. The count may change before any window exists.
class Pointer {
 public:
  virtual ~Pointer() = default;
  virtual void ShowCursor(bool show) = 0;
};

}  // namespace toolkit
