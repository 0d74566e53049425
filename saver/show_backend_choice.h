// The choice of the window system the show runs on, as a table: each entry
// names a back end (as PELMORA_BACKEND names it), says what it needs and
// which variable names its server, and makes its display, or nothing when
// its server does not answer. The entries are tried in order; the message
// for a show that finds none is built from those that were tried.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "saver/show_display.h"

namespace saver {

struct ShowBackend {
  std::string name;      // "wayland", "x11"
  std::string needs;     // "a Wayland compositor", for the message
  std::string variable;  // the environment variable naming its server
  // Whether it can draw into a screen-saver host's window (an X window).
  bool drawsInHostWindows = false;
  // Whether it is tried when PELMORA_BACKEND names none (null: always).
  std::function<bool()> byDefault;
  // Its display; null when its server does not answer.
  std::function<std::unique_ptr<ShowDisplay>()> create;
};

struct BackendChoice {
  std::unique_ptr<ShowDisplay> display;  // null when none answered
  std::string message;                   // why not, one line, when none did
};

// Tries the back ends in order: only those that can draw into a host's
// window under a host, and only the one `named` names when it is set and
// not empty (an unknown name is said to be one). `environment` reads a
// variable (getenv).
BackendChoice ChooseShowBackend(const std::vector<ShowBackend>& backends, bool hosted, const std::string& named,
                                const std::function<const char*(const char*)>& environment);

}  // namespace saver
