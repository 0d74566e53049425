// The Linux build's show driver: the built pelmora, copied into a folder of
// its own in /tmp with its settings file beside it and a picture folder, on
// an Xvfb of its own whose bare root is white (so that any part no window of
// ours covers shows, and a test can tell when our window is up).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "saver/testing/show_driver.h"
#include "toolkit/testing/x_session.h"

namespace saver::testing {

class LinuxShowDriver final : public ShowDriver {
 public:
  LinuxShowDriver(int width, int height, std::vector<std::string> xvfbArguments = {});
  ~LinuxShowDriver() override;
  LinuxShowDriver(const LinuxShowDriver&) = delete;
  LinuxShowDriver& operator=(const LinuxShowDriver&) = delete;

  const std::string& Root() const { return root_; }
  std::string Binary() const { return root_ + "/pelmora"; }

  // Starts pelmora with `arguments`, XSCREENSAVER_WINDOW set to
  // `xscreensaverWindow` (unset by default) and `environment` besides, and
  // waits for the saver window when asked to.
  std::unique_ptr<toolkit::testing::ChildProcess> StartWith(const std::vector<std::string>& arguments,
                                                            bool waitForWindow = true,
                                                            const std::string& xscreensaverWindow = "\x7f<unset>",
                                                            const std::map<std::string, std::string>& environment = {});

  std::string SettingsFile() const override;
  std::string Pictures() const override { return root_ + "/pictures"; }
  std::string ProgramPath(const std::string& path) const override { return path; }
  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) override;
  std::chrono::milliseconds EndLimit() const override { return std::chrono::seconds(3); }
  std::chrono::milliseconds PointerLag() const override { return std::chrono::milliseconds(0); }
  std::string ScreenshotPrefix() const override { return "show"; }
  bool ChangeResolution(int, int) override { return false; }

 private:
  toolkit::testing::XvfbServer xvfb_;
  // A connection held open for the whole test: Xvfb resets itself (pointer
  // back in the middle, root repainted) whenever its last client leaves.
  void* held_ = nullptr;
  std::string root_;
  bool faultsCopy_ = false;  // Binary() is the test copy with the fault switch
};

}  // namespace saver::testing
