// Xlib calls the I/O error handler once a connection is unusable and ends the
// process itself when the handler returns; libraries on top of it (SDL, FLTK)
// turn that into a quit of their own, which ends the program as if the user
// had ended it. Ending here, before any of them, keeps the status honest.
#include "toolkit/x_connection_x11.h"

#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstring>

namespace toolkit {
namespace {

std::atomic<const char*> lostWhat{"the program"};

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0) return;  // a closed stderr does not keep us here
    text += written;
    left -= static_cast<size_t>(written);
  }
}

[[noreturn]] int OnConnectionLost(Display*) {
  // Only write(2) and _exit(2): the connection's lock may be held, stdio's
  // buffers may be in use, and exit handlers would talk to the server again.
  WriteAll("pelmora: the connection to the X server was lost; ");
  WriteAll(lostWhat.load());
  WriteAll(" ends\n");
  ::_exit(1);
}

}  // namespace

void EndProcessWhenXConnectionLost(const char* what) {
  lostWhat.store(what);
  XSetIOErrorHandler(OnConnectionLost);
}

}  // namespace toolkit
