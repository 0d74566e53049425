/*
 * Does the dialog's direct X11 work over FLTK's display connection and starts the desktop's opener
 * as a child process. The screen check and the outline animation open that connection themselves,
 * while SkipTaskBar does nothing unless it is already open. Xlib buffers requests, so the drawing
 * and property code flushes before it sleeps or returns.
 */
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "dialog/platform_linux.h"

extern char** environ;

namespace dialog {

std::string ScreenTheDialogCannotUse() {
  fl_open_display();
  if (fl_display == nullptr || fl_visual == nullptr) return "";
  const char* kind = nullptr;
  switch (fl_visual->c_class) {
    case TrueColor:
    case DirectColor:
      return "";
    case StaticGray: kind = "StaticGray"; break;
    case GrayScale: kind = "GrayScale"; break;
    case StaticColor: kind = "StaticColor"; break;
    case PseudoColor: kind = "PseudoColor"; break;
    default: kind = "unknown"; break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d-bit %s", fl_visual->depth, kind);
  return text;
}

void AnimateRectangles(const std::vector<Rect>& steps) {
  fl_open_display();
  if (fl_display == nullptr) return;
  const Window root = RootWindow(fl_display, fl_screen);
  XGCValues values;
  values.function = GXxor;
  // XOR with this value swaps black and white: with black 0 and white 0xFFFFFF, a pixel 0x336699
  // turns into 0xCC9966 and back on the second drawing.
  values.foreground = WhitePixel(fl_display, fl_screen) ^ BlackPixel(fl_display, fl_screen);
  // Without this, child windows of the root would clip the outline away.
  values.subwindow_mode = IncludeInferiors;
  values.line_width = 2;
  const GC gc = XCreateGC(fl_display, root, GCFunction | GCForeground | GCSubwindowMode | GCLineWidth, &values);
  for (const Rect& r : steps) {
    // A negative size would turn into a huge unsigned one below.
    if (r.width <= 0 || r.height <= 0) continue;
    const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
    XDrawRectangle(fl_display, root, gc, r.x, r.y, w, h);
    // Sends the outline before the pause; the erasing that follows goes out with the next step's
    // flush or the final one.
    XFlush(fl_display);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // Drawing the same outline again with XOR takes it away.
    XDrawRectangle(fl_display, root, gc, r.x, r.y, w, h);
  }
  XFreeGC(fl_display, gc);
  XFlush(fl_display);
}

void SkipTaskBar(unsigned long window) {
  if (fl_display == nullptr || window == 0) return;
  const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
  const Atom skip = XInternAtom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR", False);
  // A running window manager takes the change as a message; the property
  // itself is what one that starts later reads.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(skip);
  event.xclient.data.l[3] = 1;  // from an ordinary program
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Appending keeps states already set; Xlib reads format 32 data as longs, which an Atom matches.
  XChangeProperty(fl_display, window, state, XA_ATOM, 32, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(&skip), 1);
  XFlush(fl_display);
}

pid_t OpenAddress(const std::string& address) {
  std::string program = "xdg-open";
  std::string argument = address;
  // The argument vector needs writable strings, hence the local copies.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

}  // namespace dialog
