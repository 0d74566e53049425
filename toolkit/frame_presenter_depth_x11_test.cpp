// The X11 presenter on screens that are not 24 bits deep: the same frame on
// a 16-, 15- and 30-bit screen, true colour and direct colour, looks as it
// does on a 24-bit one, as near as the screen's bits allow; a screen it
// cannot draw on (8-bit palette) gets no presenter and one line on stderr.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/frame_presenter.h"
#include "toolkit/testing/shown_colours.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace toolkit {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 256;
constexpr int kHeight = 64;

// Every level of each channel alone, then mixtures: 16 rows each.
uint32_t PatternAt(int x, int y) {
  const auto v = static_cast<uint32_t>(x);
  switch (y / 16) {
    case 0: return v << 16;
    case 1: return v << 8;
    case 2: return v;
    default: return (v << 16) | ((255 - v) << 8) | ((v * 7) & 0xFF);
  }
}

int BitsOf(unsigned long mask) { return __builtin_popcountl(mask); }

struct Screen {
  int depth;
  int visualClass;
};

// A window of `screen`'s kind on the running server. A direct-colour window
// gets a map of its own that runs backwards (value 0 is full intensity): a
// presenter that ignored the map would show every colour inverted.
Window MakeWindow(Display* display, const Screen& screen, int channelBits[3]) {
  XVisualInfo info{};
  if (XMatchVisualInfo(display, DefaultScreen(display), screen.depth, screen.visualClass, &info) == 0) return 0;
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes set{};
  set.colormap = XCreateColormap(display, root, info.visual, screen.visualClass == DirectColor ? AllocAll : AllocNone);
  set.border_pixel = 0;
  set.background_pixel = 0;
  const unsigned long masks[3] = {info.red_mask, info.green_mask, info.blue_mask};
  for (int c = 0; c < 3; ++c) channelBits[c] = BitsOf(masks[c]);
  if (screen.visualClass == DirectColor) {
    std::vector<XColor> ramp;
    for (int c = 0; c < 3; ++c) {
      int shift = 0;
      while (((masks[c] >> shift) & 1) == 0) ++shift;
      const int top = (1 << channelBits[c]) - 1;
      for (int i = 0; i <= top; ++i) {
        XColor entry{};
        entry.pixel = static_cast<unsigned long>(i) << shift;
        const auto level = static_cast<unsigned short>((top - i) * 65535 / top);
        entry.red = entry.green = entry.blue = level;
        entry.flags = static_cast<char>(c == 0 ? DoRed : c == 1 ? DoGreen : DoBlue);
        ramp.push_back(entry);
      }
    }
    XStoreColors(display, set.colormap, ramp.data(), static_cast<int>(ramp.size()));
  }
  const Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, screen.depth, InputOutput, info.visual,
                                      CWColormap | CWBorderPixel | CWBackPixel, &set);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

// The pattern presented into a window of `screen`'s kind; the colours shown.
std::vector<uint32_t> PresentPattern(const Screen& screen, int channelBits[3]) {
  // A 32-bit visual (with alpha, as a compositing host's windows have) lives
  // on a 24-bit screen.
  const int serverDepth = screen.depth == 32 ? 24 : screen.depth;
  testing::XvfbServer server(320, 240, {"-screen", "0", "320x240x" + std::to_string(serverDepth)});
  Display* display = XOpenDisplay(server.Display().c_str());
  if (display == nullptr) return {};
  std::vector<uint32_t> shown;
  const Window window = MakeWindow(display, screen, channelBits);
  if (window != 0) {
    auto presenter = CreateX11FramePresenter(window);
    if (presenter != nullptr && presenter->Resize(kWidth, kHeight)) {
      const PixelFrame frame = presenter->Frame();
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) frame.Row(y)[x] = PatternAt(x, y);
      }
      // In two rectangles, as the show sends them.
      presenter->Present({PixelRect{0, 0, kWidth, 40}, PixelRect{0, 40, kWidth, kHeight - 40}});
      presenter->WaitUntilShown(2s);
      shown = testing::CaptureShownColours(window).pixels;
      if (screen.depth == 32) {
        XImage* raw = XGetImage(display, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
        EXPECT_EQ(raw != nullptr ? XGetPixel(raw, 0, 0) >> 24 : 0, 0xFFu) << "the picture is not opaque";
        if (raw != nullptr) XDestroyImage(raw);
      }
    }
  }
  XCloseDisplay(display);
  return shown;
}

TEST(X11FramePresenterDepthTest, EveryTrueAndDirectColourDepthLooksLikeTwentyFourBits) {
  int referenceBits[3] = {};
  const std::vector<uint32_t> reference = PresentPattern(Screen{24, TrueColor}, referenceBits);
  ASSERT_EQ(reference.size(), size_t(kWidth) * kHeight);
  EXPECT_EQ(reference[size_t(10) * kWidth + 200], PatternAt(200, 10)) << "the 24-bit screen shows the frame as it is";

  const Screen screens[] = {{16, TrueColor}, {16, DirectColor}, {15, TrueColor}, {15, DirectColor},
                            {30, TrueColor}, {30, DirectColor}, {32, TrueColor}};
  for (const Screen& screen : screens) {
    const std::string name = std::to_string(screen.depth) + (screen.visualClass == TrueColor ? " TrueColor" : " DirectColor");
    int bits[3] = {};
    const std::vector<uint32_t> shown = PresentPattern(screen, bits);
    ASSERT_EQ(shown.size(), reference.size()) << name << ": nothing presented";
    int worst = 0;
    int badPixels = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const int difference = std::abs(int((shown[i] >> shift) & 0xFF) - int((reference[i] >> shift) & 0xFF));
        // Half a step of the screen's channel, and the rounding of both ways.
        const int allowed = (255 / ((1 << bits[c]) - 1) + 1) / 2 + 1;
        worst = std::max(worst, difference);
        if (difference > allowed) ++badPixels;
      }
    }
    EXPECT_EQ(badPixels, 0) << name << ": channels farther from the 24-bit screen than its bits allow (worst "
                            << worst << ")";
  }
}

TEST(X11FramePresenterDepthTest, APaletteScreenGetsNoPresenterAndOneLineOnStderr) {
  testing::XvfbServer server(320, 240, {"-screen", "0", "320x240x8"});
  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  int bits[3] = {};
  const Window window = MakeWindow(display, Screen{8, PseudoColor}, bits);
  ASSERT_NE(window, 0u);

  testing::TempFolder folder;
  const std::string log = folder / "stderr.txt";
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* file = std::fopen(log.c_str(), "w");
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), 2);
  const auto first = CreateX11FramePresenter(window);
  const auto second = CreateX11FramePresenter(window);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(file);
  XCloseDisplay(display);

  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("8-bit PseudoColor"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "said more than once:\n" << text;
}

}  // namespace
}  // namespace toolkit
