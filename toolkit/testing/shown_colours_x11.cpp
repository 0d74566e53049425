#include "toolkit/testing/shown_colours.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>

namespace toolkit::testing {

Image CaptureShownColours(unsigned long window) {
  Image image;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return image;
  const Window target = window != 0 ? window : DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XImage* shot = nullptr;
  if (XGetWindowAttributes(display, target, &attributes) != 0) {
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
  XCloseDisplay(display);
  return image;
}

}  // namespace toolkit::testing
