/*
 * Answers with constants: platform 2 makes IsWindowsNT true, and the marks and the password change
 * do nothing.
 */
#include "toolkit/system_services.h"

namespace toolkit {
namespace {

class LinuxServices final : public SystemServices {
 public:
  std::optional<uint32_t> PlatformId() override { return 2; }
  void SetScreenSaverRunning(int32_t) override {}
  void SetScreenSaveActive(int32_t) override {}
  void ChangePassword(int32_t) override {}
  // Not 0, so the show may end without a question here.
  std::optional<int32_t> VerifyPassword(uintptr_t) override { return 1; }
};

}  // namespace

SystemServices& LinuxSystemServices() {
  static LinuxServices instance;
  return instance;
}

}  // namespace toolkit
