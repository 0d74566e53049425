#include "startup/modes.h"

#include "pictures/show_order.h"

namespace startup {
namespace {

// The password change's window argument: a decimal 32-bit number with blanks
// around it; anything else names no parent window.
int32_t ReadDecimalWindow(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return 0;
  const size_t end = text.find_last_not_of(" \t") + 1;
  size_t i = begin;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  if (i == end) return 0;
  int64_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Every mode but the preview starts from the settings and the list of their
// folder. A show of a tree in path order starts from the pictures of its
// first folder and walks the rest while it shows them; a show at random
// walks it whole first, or every show would open with a picture of the
// first folder.
void LoadSettingsAndList(ProgramState& state, Platform& platform, bool forShow) {
  settings::LoadSettings(state.Settings, platform.settingsFile, [&](const settings::Settings& read) {
    if (forShow && read.Subfolders == 1 && read.ChangeMode == 0) {
      pictures::BuildFirstPictures(state.Pictures, read.PictureFolder, read.KindOn, platform.files);
    } else {
      pictures::BuildListOfFolder(state.Pictures, read.PictureFolder, read.KindOn, platform.files, read.Subfolders == 1);
    }
  });
}

// The show's own preparations: the music it can play and the order of its
// pictures.
void PrepareShow(ProgramState& state, Platform& platform) {
  settings::KeepOnlyReachableMusic(state.Settings, platform.files);
  if (state.Pictures.PictureCount == 0) return;
  toolkit::Random& random = platform.random;
  state.ShowOrder.assign(static_cast<size_t>(state.Pictures.PictureCount) + 1, 0);
  // Seeded here, not only when the saver window sets up: the first pass is
  // drawn before the window exists and would otherwise repeat every run.
  random.SeedFromClock();
  pictures::MakeShowOrder(state.ShowOrder, state.Settings.ChangeMode, state.Pictures.PictureCount, random);
}

}  // namespace

MainResult Main(const CommandLine& commandLine, Platform& platform, ModeWindows& windows, ProgramState& state) {
  // A screen-saver host owns input, the pointer and the password: the show
  // runs there as it does for an empty command line. It draws in the host's
  // window and owns no caption, and the host starts one per monitor and
  // screen: it runs whatever else of ours is open, since a show that ended at
  // once would only be started again, over and over, on a black screen.
  if (commandLine.hostMode) {
    LoadSettingsAndList(state, platform, true);
    PrepareShow(state, platform);
    return {Outcome::kShow, windows.RunShow(state, saver::ShowMode::kPlain, commandLine.hostWindow)};
  }

  if (platform.windows.CaptionExists(kSaverCaption) || platform.windows.CaptionExists(kDialogCaption)) {
    return {Outcome::kAlreadyRunning, 0};
  }

  const std::string& text = commandLine.argumentText;
  const std::string letter = SwitchLetter(text);
  if (letter == "P") return {Outcome::kPreview, windows.RunPreview(WindowArgument(text))};

  // Which mode follows is known by its letter: only the show (an empty
  // command line, or S) shows pictures before its list is whole.
  LoadSettingsAndList(state, platform, text.empty() || letter == "S");

  if (letter == "A") {
    if (!IsWindowsNT(platform.system)) platform.system.ChangePassword(ReadDecimalWindow(WindowArgument(text)));
    return {Outcome::kPasswordChanged, 0};
  }
  if (letter == "C") return {Outcome::kDialogClosed, windows.RunSettingsDialog(state)};
  if (!text.empty() && letter != "S") return {Outcome::kNoMode, 0};

  PrepareShow(state, platform);
  if (letter == "S") {
    platform.pointer.ShowCursor(false);
    SetSaverRunning(platform.system, false);
  }
  const saver::ShowMode mode = letter == "S" ? saver::ShowMode::kScreenSaver : saver::ShowMode::kPlain;
  return {Outcome::kShow, windows.RunShow(state, mode, 0)};
}

}  // namespace startup
