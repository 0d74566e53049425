// The Windows entry of Pelmora.scr: the command line as the screen-saver host
// writes it ("/s", "/c:1234", "/p 1234", "/a 1234"), the real services of
// Windows, and the same Main as on Linux.
#include <windows.h>

#include <string>

#include "dialog/dialog.h"
#include "music/show_music.h"
#include "saver/saver.h"
#include "startup/command_line.h"
#include "startup/modes.h"
#include "startup/preview.h"
#include "startup/settings_location.h"
#include "toolkit/files.h"
#include "toolkit/random.h"
#include "toolkit/wide_text.h"
#include "toolkit/windows_services.h"

namespace {

class WindowsModeWindows final : public startup::ModeWindows {
 public:
  WindowsModeWindows(toolkit::SystemServices& system, toolkit::Random& random, toolkit::FileSystem& files,
                     std::string settingsFile)
      : system_(system), random_(random), files_(files), settingsFile_(std::move(settingsFile)) {}

  int RunPreview(const std::string& windowArgument) override { return startup::RunPreview(windowArgument); }

  int RunSettingsDialog(startup::ProgramState& state) override {
    return dialog::ShowSettingsDialog(state.Settings, state.Pictures, settingsFile_, files_);
  }

  int RunShow(startup::ProgramState& state, saver::ShowMode mode, unsigned long) override {
    auto music = music::CreateShowMusic(state.Settings);
    saver::ShowContext context{mode, state.Settings, state.Pictures, state.ShowOrder, system_,
                               saver::ShowPointer(), *music, random_, 0};
    context.processEndsWithShow = true;
    const int status = saver::RunShow(context);
    // The show has stopped its music; the players close their devices. Then
    // the process ends at once and its windows go with it: taken down one by
    // one, each would first be hidden, and Wine waits for the X server to
    // report every hidden window withdrawn.
    music.reset();
    ::ExitProcess(static_cast<UINT>(status));
  }

 private:
  toolkit::SystemServices& system_;
  toolkit::Random& random_;
  toolkit::FileSystem& files_;
  std::string settingsFile_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  // The host's text after the program's name, as it wrote it: only its
  // second character selects the mode, so nothing is split or unquoted.
  startup::CommandLine parsed;
  parsed.argumentText = toolkit::Narrow(commandLine != nullptr ? std::wstring(commandLine) : std::wstring());

  toolkit::StandardRandom random;
  startup::Platform platform{toolkit::WindowsWindowFinder(), toolkit::RealFileSystem(),
                             toolkit::WindowsSystemServices(), saver::ShowPointer(), random,
                             startup::SettingsFile()};
  WindowsModeWindows windows(platform.system, random, platform.files, platform.settingsFile);
  startup::ProgramState state;
  return startup::Main(parsed, platform, windows, state).exitStatus;
}
