// The few services of the desktop the dialog calls on directly: the zoom
// animation drawn on the root window, hiding the dialog from the task bar, and
// handing the home page to the desktop's opener.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog/pages.h"

namespace dialog {

// Draws the rectangles one after the other as an XOR outline over the whole
// screen, each for a short moment, and leaves the screen as it was. X11 has no
// animation of its own for a window that opens or closes.
void AnimateRectangles(const std::vector<Rect>& steps);

// What keeps the dialog off the X screen: its visual, as "8-bit PseudoColor",
// when the screen's colours go through a colour map (the labels' smoothed
// text cannot be drawn over the marble there); empty when it can be shown.
std::string ScreenTheDialogCannotUse();

// Asks the window manager to leave the window out of its task bar.
void SkipTaskBar(unsigned long window);

// Starts `xdg-open address` from PATH, with an argument vector (the address
// never passes a shell). Returns the child's id, or -1 when it could not start.
pid_t OpenAddress(const std::string& address);

// One filter of a file chooser: the name it shows and the files it lets
// through (FLTK's pattern syntax).
struct FileFilter {
  std::string name;
  std::string pattern;
};
struct ChooserResult {
  bool shown;                       // false: the desktop has no chooser to offer
  std::optional<std::string> path;  // the file confirmed; nullopt when cancelled
};
// The desktop's own open-file dialog (GTK), titled `title`, offering the one
// filter; returns when the user has confirmed or cancelled.
ChooserResult ChooseFileOnDesktop(const std::string& title, const FileFilter& filter);

}  // namespace dialog
