// Window managers reparent client windows into frames, so a caption can sit at
// any depth: walk the whole tree from each screen's root and compare
// _NET_WM_NAME (UTF-8), falling back to WM_NAME where a window has no
// _NET_WM_NAME. Errors (a window destroyed mid-walk) are ignored.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
namespace {

// Whether `display` names a server on this machine whose socket is there
// (":0", ":1.0", "unix:2").
bool LocalSocketThere(const std::string& display) {
  std::string number = display;
  if (number.rfind("unix:", 0) == 0) number.erase(0, 4);
  if (number.empty() || number[0] != ':') return false;
  number = number.substr(1, number.find('.') == std::string::npos ? std::string::npos : number.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  return access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0;
}

// A server resetting because its last client left (one started without
// -noreset) drops the connections it is setting up and answers only once it
// has started afresh, which on a busy machine takes a while: while its
// socket is there, it is asked again for up to two seconds.
Display* OpenDisplayThroughAReset(const std::string& name) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    if (std::chrono::steady_clock::now() >= end || !LocalSocketThere(name)) return nullptr;
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

namespace {
std::mutex keptMutex;
Display* kept = nullptr;
std::string keptName;
}  // namespace

unsigned long X11RootWindow() {
  // The connection stays open. A server started without -noreset (xvfb-run,
  // xinit, a kiosk's Xorg) resets when its last client leaves and drops every
  // connection still being set up, so closing this one here would cut off the
  // window library's a moment later.
  const std::lock_guard lock(keptMutex);
  const char* name = std::getenv("DISPLAY");
  const std::string wanted = name != nullptr ? name : "";
  if (kept != nullptr && keptName != wanted) {
    XCloseDisplay(kept);
    kept = nullptr;
  }
  if (kept == nullptr) {
    kept = wanted.empty() ? nullptr : OpenDisplayThroughAReset(wanted);
    if (kept == nullptr) return 0;
    keptName = wanted;
  }
  return DefaultRootWindow(kept);
}

void ReleaseX11RootWindow() {
  const std::lock_guard lock(keptMutex);
  if (kept != nullptr) XCloseDisplay(kept);
  kept = nullptr;
}

}  // namespace toolkit
