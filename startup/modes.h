// Main and the mode dispatch: refuse a second instance, read the mode letter,
// load the settings, hand over to the window of the mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_list.h"
#include "saver/show_mode.h"
#include "settings/settings.h"
#include "startup/command_line.h"
#include "toolkit/files.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"
#include "toolkit/window_finder.h"

namespace startup {

using toolkit::kSaverCaption;
inline constexpr char kDialogCaption[] = "Pelmoraの設定";

// What lives for the whole run: the settings, the picture list, the show order.
struct ProgramState {
  settings::Settings Settings;
  pictures::PictureList Pictures;
  std::vector<int32_t> ShowOrder;
};

// The windows that carry each mode out. Each returns the exit status.
class ModeWindows {
 public:
  virtual ~ModeWindows() = default;
  virtual int RunPreview(const std::string& windowArgument) = 0;
  virtual int RunSettingsDialog(ProgramState& state) = 0;
  // hostWindow 0: a full-screen window of our own.
  virtual int RunShow(ProgramState& state, saver::ShowMode mode, unsigned long hostWindow) = 0;
};

struct Platform {
  toolkit::WindowFinder& windows;
  toolkit::FileSystem& files;
  toolkit::SystemServices& system;
  toolkit::Pointer& pointer;
  toolkit::Random& random;
  std::string settingsFile;
};

// How a run ended, for the callers and tests that care.
enum class Outcome {
  kAlreadyRunning,
  kPreview,
  kPasswordChanged,
  kDialogClosed,
  kNoMode,
  kShow,
};

struct MainResult {
  Outcome outcome;
  int exitStatus = 0;
};

MainResult Main(const CommandLine& commandLine, Platform& platform, ModeWindows& windows, ProgramState& state);

// The NT-family test and the running mark, shared with the show.
using toolkit::IsWindowsNT;
using toolkit::SetSaverRunning;

}  // namespace startup
