// The command line as the screen-saver hosts write it: the Windows forms
// (/s, /p 1234, /c, /c:1234, /a 1234; only the letter counts), the Linux
// conventions --help and --version, and XScreenSaver's --root and
// --window-id 0x....
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "startup/command_text.h"

namespace startup {

struct CommandLine {
  // The arguments after the program's path, joined by blanks.
  std::string argumentText;
  bool help = false;
  bool version = false;
  // --xscreensaver-add: put the show into XScreenSaver's list of modes.
  bool xscreensaverAdd = false;
  // --xscreensaver-remove: take it out again.
  bool xscreensaverRemove = false;
  // Set when a screen-saver host hands us its window: --root (the window of
  // $XSCREENSAVER_WINDOW, or the root window) or --window-id ID.
  bool hostMode = false;
  unsigned long hostWindow = 0;  // 0 with --root and no $XSCREENSAVER_WINDOW: the root window
  // A host form that could not be read (such as --window-id without an id).
  std::optional<std::string> error;
  // The first argument that starts with "--" and is none of ours: the
  // program says so and ends (--help still wins). The one-letter switches,
  // "-s" or "/c:1234", are never unknown: only their letter counts.
  std::optional<std::string> unknownOption;
};

// `xscreensaverWindow` is the value of $XSCREENSAVER_WINDOW, if set.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& xscreensaverWindow);

// The window argument read leniently: leading blanks skipped, the longest
// decimal number at the start (or a 0x hexadecimal one) taken, 0 when there is
// none; taken to its low 32 bits, the size of a window id.
unsigned long ReadWindowHandle(const std::string& windowArgument);

}  // namespace startup
