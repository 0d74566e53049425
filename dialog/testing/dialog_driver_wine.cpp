// The Windows build's dialog: `Pelmora.scr /c` under Wine, copied into a
// folder of its own, on an Xvfb of its own. Runs on Linux; the Windows build
// hands it its build folder and the Wine prefix (see
// toolkit/testing/wine_session.h).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <optional>
#include <thread>

#include "dialog/testing/dialog_driver.h"
#include "imaging/testing/wmf_child_faults.h"
#include "toolkit/testing/wine_session.h"

namespace dialog::testing {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::WaitUntil;
using toolkit::testing::WindowsProgramFolder;
using toolkit::testing::WineSession;

// The caption of the program's message boxes.
constexpr char kMessageCaption[] = "Pelmora";
// The locale Wine sessions run in unless a scenario names another.
constexpr char kJapaneseLocale[] = "ja_JP.UTF-8";

class WineDriver final : public DialogDriver {
 public:
  WineDriver() {
    if (WineSession::BuildFolder().empty()) {
      ADD_FAILURE() << "PELMORA_WINDOWS_BUILD names the Windows build";
      return;
    }
    folder_ = program_.Root();
    wine_.emplace();
    // A run that was cut short may have left a dialog in the prefix, which
    // would refuse this one as a second instance.
    ChildProcess leftovers({"wineserver", "-k"}, wine_->Environment());
    EXPECT_TRUE(leftovers.WaitForExit(20s));
    // "ＭＳ Ｐゴシック" is drawn with IPA P Gothic, its usual stand-in; Wine
    // would otherwise pick a fallback without Latin letters and digits.
    const auto reg = wine_->Start("reg", {"add", R"(HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes)",
                                          "/v", "ＭＳ Ｐゴシック", "/d", "IPAPGothic", "/f"});
    EXPECT_TRUE(reg->WaitForExit(30s));
  }
  ~WineDriver() override {
    if (dialog_ && !dialog_->Exited()) {
      // A dialog the case left open goes with its close box, then for good.
      if (window_ != 0) toolkit::testing::SendCloseRequest(window_);
      if (!dialog_->WaitForExit(5s)) dialog_->Signal(SIGKILL);
    }
    dialog_.reset();
    wine_.reset();
  }

  const char* Name() const override { return "Wine"; }
  Limits Cannot() const override {
    Limits cannot;
    cannot.previewMatchesHostLibrary = false;
    cannot.rawByteFileNames = false;
    cannot.ownXConnection = false;
    cannot.decodesWebp = false;
    return cannot;
  }
  bool SystemColours() const override { return true; }
  fs::path Folder() const override { return folder_; }
  fs::path Pictures() const override { return program_.Pictures(); }
  std::string ProgramPath(const fs::path& path) const override { return WineSession::WindowsPath(path.string()); }

  void Open(const std::map<std::string, std::string>& scenarioEnvironment) override {
    const std::map<std::string, std::string> environment = InLanguage(scenarioEnvironment);
    ASSERT_TRUE(wine_.has_value());
    // Pelmora.scr ignores the fault switch: a scenario that sets it runs the
    // test copy built with it, under the program's name.
    if (environment.count(imaging::kWmfChildFaultVariable) != 0 && !faultsCopy_) {
      fs::copy_file(WineSession::BuildFolder() + "/Pelmora_faults.scr", program_.Program(),
                    fs::copy_options::overwrite_existing);
      faultsCopy_ = true;
    }
    // Wine takes the user's UI language from the locale its session runs in.
    const auto all = environment.find("LC_ALL");
    const std::string locale = all != environment.end() && !all->second.empty() ? all->second : kJapaneseLocale;
    if (locale != locale_) {
      wine_.reset();
      wine_.emplace(1024, 768, locale);
      locale_ = locale;
    }
    // Wine hands the test's own environment to the program.
    std::map<std::string, std::optional<std::string>> previous;
    for (const auto& [name, value] : environment) {
      const char* old = std::getenv(name.c_str());
      previous[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    dialog_ = wine_->Start(program_.Program(), {"/c"}, program_.Root());
    const bool found = WaitUntil(
        [&] { return (window_ = FindWindowByCaption(kCaption)) != 0 || dialog_->WaitForExit(0ms); }, 60s);
    for (const auto& [name, value] : previous) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ASSERT_TRUE(found);
    ASSERT_NE(window_, 0u) << "the dialog ended with " << dialog_->ExitStatus();
    // Drawn once the marble is in place.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!Viewable(window_)) return false;
          const Image shot = Shot();
          // The child windows paint themselves after the dialog: the last
          // scroll bar's arrow and the combo box's field.
          const Point arrow = At(Id::kWaveSpeedBar, 4, 4), field = At(Id::kRepeat, 4, 4);
          return shot.width == kClientWidth && shot.height == kClientHeight && IsMarble(shot.At(5, 300)) &&
                 shot.At(arrow.x, arrow.y) != 0 && shot.At(field.x, field.y) != 0;
        },
        20s));
  }

  bool MessageShown() override {
    // The message box bears the program's name.
    return WaitUntil([&] { return (message_ = FindWindowByCaption(kMessageCaption)) != 0 && Viewable(message_); },
                     10s);
  }
  bool AcknowledgeMessage() override {
    Xdotool({"mousemove", "--window", std::to_string(message_), "20", "20", "click", "1"});
    PressKeys({"Return"});
    return WaitUntil([&] { return FindWindowByCaption(kMessageCaption) == 0 || !Viewable(message_); }, 10s);
  }
  bool NoOtherWindow() override { return FindWindowByCaption(kMessageCaption) == 0; }
  void StopXServer() override { ADD_FAILURE() << "Wine holds the X connection, not the program"; }
  // Wine's own lines come with the program's: they are the session's.
  std::string ErrorOutput() const override { return ""; }

  void Choose(const std::string& title, const fs::path& path) override {
    const unsigned long chooser = ShownWindow(title, 20s);
    ASSERT_NE(chooser, 0u) << title;
    // Both choosers open with the keyboard in their name field.
    std::this_thread::sleep_for(1s);
    PressKeys({"ctrl+a"});
    Type(ProgramPath(path));
    std::this_thread::sleep_for(300ms);
    PressKeys({"Return"});
    // A folder typed into the folder chooser is opened first; the next
    // Return, with the name field empty, takes the folder it shows.
    if (!WaitUntil([&] { return !Viewable(chooser); }, 2s)) PressKeys({"Return"});
    ASSERT_TRUE(WaitUntil([&] { return !Viewable(chooser); }, 10s)) << title;
  }

 protected:
  std::chrono::milliseconds ExitLimit() const override { return 20s; }
  std::chrono::milliseconds ClickPause() const override { return 150ms; }

 private:
  WindowsProgramFolder program_;
  std::optional<WineSession> wine_;
  std::string locale_ = kJapaneseLocale;
  fs::path folder_;
  bool faultsCopy_ = false;  // the folder's Pelmora.scr is the test copy with the fault switch
  unsigned long message_ = 0;
};

}  // namespace

std::unique_ptr<DialogDriver> MakeDialogDriver() { return std::make_unique<WineDriver>(); }

}  // namespace dialog::testing
