// The end of a program whose X display has gone away (the server stopped, a
// client killer closed the connection): status 1 at once and one line on
// standard error naming the display, so that a host or a script tells it
// from a normal end and the log says why.
#pragma once

namespace toolkit {

// Makes the loss of any X connection of this process end it so. Toolkits put
// a handler of their own in place when they open their display (FLTK's says
// only "X I/O error"), so this is called after the toolkit has opened it.
void EndProcessWhenDisplayIsLost();

}  // namespace toolkit
