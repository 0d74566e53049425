#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "toolkit/display_lost.h"

namespace toolkit {
namespace {

void Say(const char* text) {
  // Nothing may stop the end: a closed standard error costs the line, not
  // the status.
  if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

int DisplayLost(Display* display) {
  ::signal(SIGPIPE, SIG_IGN);
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  Say("pelmora: the connection to the X display ");
  Say(name != nullptr && *name != '\0' ? name : "(unknown)");
  Say(" was lost\n");
  // No clean-up that could talk to the display again.
  ::_exit(1);
}

}  // namespace

void EndProcessWhenDisplayIsLost() { XSetIOErrorHandler(DisplayLost); }

}  // namespace toolkit
