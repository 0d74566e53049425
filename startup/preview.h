// The preview mode: the built-in still picture of the show inside the display
// settings' small window.
#pragma once

#include <string>

namespace startup {

// Shows the preview inside the host window named by the window argument (a
// window of its own when it names none); returns the exit status once the
// preview window has gone.
int RunPreview(const std::string& windowArgument);

}  // namespace startup
