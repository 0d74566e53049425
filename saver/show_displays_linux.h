// The show's two Linux shells, as the back-end choice
// (show_display_choice_linux.cpp) makes them. Each catches SIGTERM and
// SIGINT from when it is made: they end the show (reported as kEnd with the
// signal) instead of the process.
#pragma once

#include <memory>

#include "saver/saver.h"
#include "saver/show_display.h"

namespace saver {

// X11 (show_display_x11.cpp): SDL2 windows, or a screen-saver host's window,
// and the X11 frame presenter.
std::unique_ptr<ShowDisplay> CreateX11ShowDisplay(const ShowContext& context);

// Wayland (show_display_wayland.cpp): a fullscreen toplevel on every output,
// the show on the first one the compositor lists (or the one PELMORA_OUTPUT
// names), the others black; outputs that come or go while it runs are
// followed. Only for the show's own modes: a screen-saver host's window is
// an X11 window.
// Null when no compositor answers (no $WAYLAND_DISPLAY, no socket, or one
// that does not speak xdg-shell).
std::unique_ptr<ShowDisplay> CreateWaylandShowDisplay(ShowContext& context);

// Whether the show tries Wayland first: a show of its own (not in a host's
// window) where $WAYLAND_DISPLAY names a compositor's socket, or the default
// socket is there, unless PELMORA_BACKEND=x11 asks for X11.
bool WaylandFirst(unsigned long hostWindow);

}  // namespace saver
