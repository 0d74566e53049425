// Window managers reparent client windows into frames, so a caption can sit at
// any depth: walk the whole tree from each screen's root and compare
// _NET_WM_NAME (UTF-8), falling back to WM_NAME where a window has no
// _NET_WM_NAME. Errors (a window destroyed mid-walk) are ignored.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/window_finder.h"

namespace toolkit {
namespace {

// Xlib's default handler prints the error and exits the process; returning from this one lets the
// failed request simply report failure to its caller.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Nullopt means the property could not be read as bytes, which is what sends the caller to its
// fallback. A property that exists but is empty gives an empty string instead.
std::optional<std::string> Utf8Property(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes are returned.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                         &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  if (data != nullptr && actualType != None && format == 8) {
    result.emplace(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return result;
}

class X11Finder final : public WindowFinder {
 public:
  bool CaptionExists(const std::string& caption) override {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The handler is process-wide, so the earlier one is kept and put back below.
    auto* previous = XSetErrorHandler(IgnoreXError);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    bool found = false;
    for (int screen = 0; screen < ScreenCount(display) && !found; ++screen) {
      // Used as a stack: children go on the end and come off it, giving a depth-first walk without
      // recursion.
      std::vector<Window> pending{RootWindow(display, screen)};
      while (!pending.empty() && !found) {
        const Window window = pending.back();
        pending.pop_back();
        auto name = Utf8Property(display, window, netWmName, utf8);
        if (!name) name = Utf8Property(display, window, XA_WM_NAME, AnyPropertyType);
        if (name && *name == caption) {
          found = true;
          break;
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // Zero means the query failed, as for a window destroyed since it was listed; its subtree
        // is skipped and the walk goes on.
        if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
          pending.insert(pending.end(), children, children + count);
          if (children != nullptr) XFree(children);
        }
      }
    }
    // Makes outstanding errors arrive while they are still ignored, not under the restored
    // handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
  }
};

}  // namespace

WindowFinder& X11WindowFinder() {
  static X11Finder instance;
  return instance;
}

}  // namespace toolkit

namespace toolkit {

// The root belongs to the server, so its id stays valid after this short-lived connection closes.
unsigned long X11RootWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const unsigned long root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

}  // namespace toolkit
