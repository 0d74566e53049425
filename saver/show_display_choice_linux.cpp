// Which window system the show runs on, on Linux.
#include "saver/show_display_x11.h"
#include "saver/show_loop.h"

namespace saver {

std::unique_ptr<ShowDisplay> CreatePlatformShowDisplay(ShowContext& context) { return CreateX11ShowDisplay(context); }

}  // namespace saver
