// The show's windows on X11: SDL2 windows (or a screen-saver host's window)
// and the X11 frame presenter.
#pragma once

#include <memory>

#include "saver/saver.h"
#include "saver/show_display.h"

namespace saver {

// Catches SIGTERM and SIGINT from now on: they end the show (reported as
// kEnd with the signal) instead of the process.
std::unique_ptr<ShowDisplay> CreateX11ShowDisplay(const ShowContext& context);

}  // namespace saver
