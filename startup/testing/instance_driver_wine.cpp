// The Windows build's one-instance driver: Pelmora.scr in a program folder of
// its own under a Wine session of the driver's; the caption window is a small
// Windows program of the tests (caption_window.exe) that opens a window with
// the caption it is handed, hex-encoded so that no code page can change it on
// its way.
#include <optional>

#include "startup/testing/instance_driver.h"
#include "toolkit/testing/wine_session.h"

namespace startup::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

class WineInstanceDriver final : public InstanceDriver {
 public:
  ~WineInstanceDriver() override { End(); }

  // Japanese (code page 932, where FindWindowA finds both captions) and a
  // Western one (where the dialog's caption cannot be written in the ANSI
  // code page and FindWindowW must find it).
  std::vector<std::string> Locales() const override { return {"ja_JP.UTF-8", "en_US.UTF-8"}; }

  void Begin(const std::string& locale) override {
    End();
    wine_.emplace(640, 480, locale);
    folder_.emplace();
  }

  std::chrono::milliseconds Patience() const override { return 20s; }

  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments) override {
    return wine_->Start(folder_->Program(), arguments);
  }

  bool OpenCaptionWindow(const std::string& caption) override {
    CloseCaptionWindow();
    window_ = wine_->Start(WineSession::BuildFolder() + "/caption_window.exe", {Hex(caption)});
    return toolkit::testing::WaitUntil([&] { return CaptionShown(caption); }, Patience());
  }

  void CloseCaptionWindow() override { window_.reset(); }

  bool CaptionShown(const std::string& caption) override { return toolkit::testing::CaptionShown(caption); }

 private:
  void End() {
    window_.reset();
    folder_.reset();
    wine_.reset();
  }

  std::optional<WineSession> wine_;
  std::optional<WindowsProgramFolder> folder_;
  std::unique_ptr<ChildProcess> window_;
};

}  // namespace

std::unique_ptr<InstanceDriver> MakeInstanceDriver() { return std::make_unique<WineInstanceDriver>(); }

}  // namespace startup::testing
