// The show on a Wayland compositor: a fullscreen toplevel on every output,
// the show on the first one the compositor lists (or the one PELMORA_OUTPUT
// names), the others black; outputs that come or go while it runs are
// followed. Only for the show's own modes: a screen-saver host's window is an
// X11 window.
#pragma once

#include <memory>

#include "saver/show_display.h"

namespace saver {

// Whether the show tries Wayland first: a show of its own (not in a host's
// window) where $WAYLAND_DISPLAY names a compositor's socket, or the default
// socket is there, unless PELMORA_BACKEND=x11 asks for X11.
bool WaylandFirst(unsigned long hostWindow);

// Catches SIGTERM and SIGINT from now on: they end the show (reported as
// kEnd with the signal) instead of the process.
// Null when no compositor answers (no $WAYLAND_DISPLAY, no socket, or one
// that does not speak xdg-shell).
std::unique_ptr<ShowDisplay> CreateWaylandShowDisplay(ShowContext& context);

}  // namespace saver
