// What the process does when its connection to the X server is lost.
#pragma once

namespace toolkit {

// From now on, a lost X connection (the server gone, killed or reset) ends the
// process at once with status 1, after one line on stderr that names `what`
// ("the show", "the settings dialog"): a host must be able to tell it from a
// normal end. Xlib has one such handler for the whole process, so it covers
// every connection, SDL's and FLTK's included. Call it after the window
// system's library has opened its display (they install handlers of their
// own) and again whenever one may have been replaced; `what` must outlive the
// process (a string literal).
void EndProcessWhenXConnectionLost(const char* what);

}  // namespace toolkit
