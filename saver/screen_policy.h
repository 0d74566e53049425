// Which of the screens the show covers gets the picture, which stay black
// and which need no window at all: one rule for every window system. A shell
// lists its monitors or outputs, asks PlanScreens, and makes the windows the
// plan names; when a screen comes or goes it asks again with the list as it
// is then, naming the screen that has the picture now, so that the picture
// stays where it is while that screen lasts and moves once it is gone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace saver {

// One monitor, output or X screen as its window system reports it.
struct Screen {
  // The system's name for it ("HDMI-A-1", "\\.\DISPLAY2"); may be empty.
  std::string name;
  // Its place in pixels, in the coordinates of its group.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The one the system calls primary.
  bool primary = false;
  // Screens of different groups share no coordinates (the X screens of one
  // display: each has its own root window and its own monitors).
  int group = 0;
};

enum class ScreenRole {
  kPicture,  // the show's window
  kBlack,    // a black window over it while the show runs
  kNone,     // no window: it shows part of the picture's screen (a clone)
};

struct ScreenPlan {
  // Index of the picture's screen in the list; nullopt for an empty list
  // (the show then asks for a window on no screen in particular).
  std::optional<size_t> picture;
  // One role for each screen of the list, in its order.
  std::vector<ScreenRole> roles;
};

// The picture goes to the screen named `keep` while there is one (the screen
// it is on now, or the one the user asked for), else to the primary, else to
// the first in the list. Every other screen is black, but for one lying
// wholly inside the picture's screen in the same group, which is left alone
// (a window there would hide the show). A screen of no area counts as absent.
ScreenPlan PlanScreens(const std::vector<Screen>& screens, const std::string& keep = "");

}  // namespace saver
