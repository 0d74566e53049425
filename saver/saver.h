// The show: the saver window, its pictures, the water mirror and the end of
// the show on input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "music/show_music.h"
#include "pictures/picture_list.h"
#include "saver/show_mode.h"
#include "settings/settings.h"
#include "toolkit/random.h"
#include "toolkit/system_services.h"

namespace saver {

// What one frame of the show cost, for measurements.
struct FrameReport {
  double wallSeconds;    // from the start of the previous frame to the start of this one
  bool pictureChanged;   // the previous frame loaded the next picture
};

struct ShowContext {
  // How the show was asked for (kPlain under a screen-saver host).
  ShowMode mode;
  settings::Settings& settings;
  pictures::PictureList& pictures;
  std::vector<int32_t>& showOrder;
  toolkit::SystemServices& system;
  toolkit::Pointer& pointer;
  music::ShowMusic& music;
  toolkit::Random& random;
  // The X window to draw into (a screen-saver host's window); 0 for a
  // full-screen window of our own.
  unsigned long hostWindow = 0;
  // Called once when a show in a host's window finds no picture it can show
  // at its start (its window then stays black), when set, with the reasons
  // the pictures it tried gave.
  std::function<void(const imaging::LoadFailures&)> nothingToShow = nullptr;
  // The process ends as soon as the show returns: the windows are left for
  // the system to take down with it (which it does at once), and the caller
  // must end the process without further ado.
  bool processEndsWithShow = false;
  // Told about every frame drawn, when set (the benchmark's probe).
  std::function<void(const FrameReport&)> frameObserver = nullptr;
  // Set by the show: the signal (SIGTERM) that ended it, 0 when something
  // else did.
  int endedBySignal = 0;
};

// Opens the saver window on this platform's window system and runs the show
// until it ends (saver/show_loop.h); returns the process's exit status: 1,
// after a message, when no window could be made.
int RunShow(ShowContext& context);

// The pointer of the show's display, usable before the window exists.
toolkit::Pointer& ShowPointer();

}  // namespace saver
