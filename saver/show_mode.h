// How the show was asked for, as startup read it from the command line once:
// the show never looks at the command line itself.
#pragma once

namespace saver {

enum class ShowMode {
  // Started without a command line (or in a screen-saver host's window):
  // keys and clicks end it, the pointer's movements do not.
  kPlain,
  // The system's screen saver ("/s"): movements end it too, the older
  // system family asks for its password first, and the end gives the
  // pointer back and clears the system's "saver running" mark.
  kScreenSaver,
};

}  // namespace saver
