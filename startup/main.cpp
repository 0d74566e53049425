// The program's entry: read the command line, build the real services, hand
// over to Main.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "music/show_music.h"
#include "saver/saver.h"
#include "startup/command_line.h"
#include "startup/modes.h"
#include "startup/nothing_to_show.h"
#include "startup/preview.h"
#include "startup/settings_location.h"
#include "startup/xscreensaver_programs.h"
#include "toolkit/process.h"
#include "toolkit/window_finder.h"
#include "toolkit/x_connection_x11.h"

namespace {

constexpr char kUsage[] =
    "Usage: pelmora [/s | /c | /p WINDOW | /a WINDOW]\n"
    "       pelmora --root | --window-id WINDOW | --xscreensaver-add | --xscreensaver-remove\n"
    "\n"
    "Shows the pictures of a folder gliding across the screen above their\n"
    "reflection on rippling water.\n"
    "\n"
    "  (nothing)          run the show; only a key or a click ends it\n"
    "  /s                 run the show as the screen saver; moving the mouse ends it too\n"
    "  /c                 open the settings dialog\n"
    "  /p WINDOW          draw the preview picture into the X window WINDOW\n"
    "  /a WINDOW          change the screen-saver password (the screen locker owns it here)\n"
    "  --root             run the show in $XSCREENSAVER_WINDOW or the root window\n"
    "  --window-id ID     run the show in the X window ID (decimal or 0x hex)\n"
    "  --xscreensaver-add add \"pelmora --root\" to the programs list in ~/.xscreensaver\n"
    "                     (once; the file as it was is kept as ~/.xscreensaver.before-pelmora)\n"
    "  --xscreensaver-remove\n"
    "                     take out what --xscreensaver-add put in (before removing the program)\n"
    "  --help, --version  print this text or the version and end\n"
    "\n"
    "The settings live in Pelmora.ini beside the program (in ~/.config/pelmora\n"
    "when the program's folder is not yours to write, as for an installed one).\n";

// An argument as one line of the log: control characters (a line break in
// it) shown as '?'.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

class RealModeWindows final : public startup::ModeWindows {
 public:
  RealModeWindows(toolkit::SystemServices& system, toolkit::Random& random, toolkit::FileSystem& files,
                  std::string settingsFile, std::string readFile)
      : system_(system),
        random_(random),
        files_(files),
        settingsFile_(std::move(settingsFile)),
        readFile_(std::move(readFile)) {}

  int RunPreview(const std::string& windowArgument) override { return startup::RunPreview(windowArgument); }

  int RunSettingsDialog(startup::ProgramState& state) override {
    // Root's settings for an installed program are root's alone; no user's
    // show reads them, so say where they go.
    if (::geteuid() == 0 && settingsFile_ != settings::SettingsFilePath(toolkit::ProgramFolder())) {
      std::fprintf(stderr,
                   "pelmora: running as root: these settings are root's own, in %s; a user's show reads the "
                   "user's own (run \"pelmora /c\" as that user)\n",
                   settingsFile_.c_str());
    }
    // The dialog is an X11 program, under a Wayland session too (through
    // Xwayland): without an X server it says so and ends.
    if (toolkit::X11RootWindow() == 0) {
      const char* display = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      const bool underWayland = wayland != nullptr && *wayland != '\0';
      if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "pelmora: the settings dialog needs an X display%s, and DISPLAY is not set\n",
                     underWayland ? " (under Wayland, Xwayland's)" : "");
      } else {
        std::fprintf(stderr, "pelmora: the settings dialog needs an X display, and none answers at DISPLAY=%s\n",
                     display);
      }
      return 1;
    }
    startup::MakeSettingsFolder(settingsFile_);
    return dialog::ShowSettingsDialog(state.Settings, state.Pictures, settingsFile_, files_);
  }

  int RunShow(startup::ProgramState& state, saver::ShowMode mode, unsigned long hostWindow) override {
    // Which window system answers, and what the show says where none does,
    // is the show's own choice (saver/show_display_choice_linux.cpp).
    auto music = music::CreateShowMusic(state.Settings);
    saver::ShowContext context{mode, state.Settings, state.Pictures, state.ShowOrder, system_,
                               saver::ShowPointer(), *music, random_, hostWindow};
    // The host's log is where a user of a black saver screen looks.
    context.nothingToShow = [&](const imaging::LoadFailures& failures) {
      const auto sources = startup::LookAtShowSources(readFile_, state.Settings, state.Pictures, files_, failures);
      std::fprintf(stderr, "%s\n", startup::NothingToShowLine(sources).c_str());
    };
    context.processEndsWithShow = true;
    // A lost server is no normal end: the host must see it in the status.
    toolkit::EndProcessWhenXConnectionLost("the show");
    const int status = saver::RunShow(context);
    // The show has stopped its music; the sound output closes and writes
    // out what it holds. Then the process ends at once: its windows go with
    // it, without waiting on the X server.
    music.reset();
    std::fflush(nullptr);
    // A screen-saver host ends its display mode by SIGTERM and reads an
    // exit by that signal as the normal end; any other status it logs as an
    // abnormal one.
    if (hostWindow != 0 && context.endedBySignal == SIGTERM) {
      std::signal(SIGTERM, SIG_DFL);
      std::raise(SIGTERM);
    }
    std::_Exit(status);
  }

 private:
  toolkit::SystemServices& system_;
  toolkit::Random& random_;
  toolkit::FileSystem& files_;
  std::string settingsFile_;  // where the dialog saves
  std::string readFile_;      // what was read: it, or until it exists, the defaults beside the program
};

void NoteBrokenPipe(int) {}

// A reader of our standard error that has gone (`pelmora --root 2>&1 |
// true`) must not end the show: a write there fails with EPIPE and is
// dropped. The signal is caught, not ignored, so the programs we start (the
// metafile player, the web browser) get its default action back at exec.
void SurviveClosedOutput() {
  struct sigaction action {};
  action.sa_handler = NoteBrokenPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  SurviveClosedOutput();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* hostWindow = std::getenv("XSCREENSAVER_WINDOW");
  auto commandLine = startup::ParseCommandLine(
      arguments, hostWindow != nullptr ? std::optional<std::string>(hostWindow) : std::nullopt);
  if (commandLine.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (commandLine.version) {
    std::printf("pelmora %s\n", PELMORA_VERSION);
    return 0;
  }
  if (commandLine.unknownOption) {
    std::fprintf(stderr, "pelmora: unknown option %s (pelmora --help lists the options)\n",
                 OneLine(*commandLine.unknownOption).c_str());
    return 2;
  }
  if (commandLine.xscreensaverAdd) return startup::AddToXScreenSaver(startup::HomeFolder());
  if (commandLine.xscreensaverRemove) return startup::RemoveFromXScreenSaver(startup::HomeFolder());
  if (commandLine.error) {
    std::fprintf(stderr, "pelmora: %s\n", commandLine.error->c_str());
    return 2;
  }

  if (commandLine.hostMode && commandLine.hostWindow == 0) {
    commandLine.hostWindow = toolkit::X11RootWindow();
    if (commandLine.hostWindow == 0) {
      std::fputs("pelmora: --root needs an X display\n", stderr);
      return 1;
    }
  }

  toolkit::StandardRandom random;
  const std::string settingsFile = startup::SettingsFile();
  startup::Platform platform{toolkit::X11WindowFinder(), toolkit::RealFileSystem(), toolkit::LinuxSystemServices(),
                             saver::ShowPointer(), random,
                             startup::SettingsReadFile(settingsFile)};
  RealModeWindows windows(platform.system, random, platform.files, settingsFile, platform.settingsFile);
  startup::ProgramState state;
  return startup::Main(commandLine, platform, windows, state).exitStatus;
}
