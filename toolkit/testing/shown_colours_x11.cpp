#include "toolkit/testing/shown_colours.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

namespace toolkit::testing {
namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Image CaptureShownColours(unsigned long window) {
  Image image;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  const Window target = window != 0 ? window : DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XImage* shot = nullptr;
  // A window that has its caption may not be mapped yet, or may go while it
  // is read: either is a BadMatch, which would end the test's process (and
  // leave its servers running); the caller just sees nothing yet.
  auto* previous = XSetErrorHandler(IgnoreErrors);
  if (XGetWindowAttributes(display, target, &attributes) != 0 && attributes.map_state == IsViewable) {
    shot = XGetImage(display, target, 0, 0, static_cast<unsigned>(attributes.width),
                     static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  if (shot != nullptr) {
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    std::map<unsigned long, uint32_t> known;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const unsigned long pixel = XGetPixel(shot, x, y);
        auto found = known.find(pixel);
        if (found == known.end()) {
          XColor colour{};
          colour.pixel = pixel;
          XQueryColor(display, attributes.colormap, &colour);
          found = known.emplace(pixel, uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 |
                                           uint32_t(colour.blue >> 8)).first;
        }
        image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] =
            found->second;
      }
    }
    XDestroyImage(shot);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return image;
}

}  // namespace toolkit::testing
