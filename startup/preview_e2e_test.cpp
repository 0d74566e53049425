// The preview mode on a real X server: host windows made here with Xlib, the
// program started as the display settings start it, screenshots compared
// pixel by pixel with the decoded built-in picture.
// gtest before Xlib: Xlib's macros (None, Bool) would break gtest's templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "startup/preview_picture.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace {

using namespace std::chrono_literals;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::Image;
using toolkit::testing::TempFolder;
using toolkit::testing::WaitUntil;
using toolkit::testing::XvfbServer;

// The host's own colour: wherever it still shows, the preview window does
// not cover the host.
constexpr unsigned long kHostGreen = 0x00FF00;

// What the host must show: the picture from the top-left corner, black
// beyond it.
std::vector<uint32_t> Expected(int width, int height) {
  const startup::PreviewPicture& picture = startup::BuiltInPreviewPicture();
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < picture.width && y < picture.height) pixels[static_cast<size_t>(y) * width + x] = picture.At(x, y);
    }
  }
  return pixels;
}

// The first pixel that differs, for a readable failure.
std::string FirstDifference(const Image& shot, const std::vector<uint32_t>& expected, int width, int height) {
  if (shot.width != width || shot.height != height) {
    return "size " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shot.At(x, y) != expected[static_cast<size_t>(y) * width + x]) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d) is %06x, not %06x", x, y, shot.At(x, y),
                      expected[static_cast<size_t>(y) * width + x]);
        return text;
      }
    }
  }
  return "";
}

// An X error in the test's own requests is a failure of the test, not the
// end of the test program (Xlib's default).
int g_xErrors = 0;
std::string g_firstXError;
int CountXError(Display*, XErrorEvent* error) {
  if (g_xErrors++ == 0) {
    g_firstXError = "error " + std::to_string(error->error_code) + " in request " +
                    std::to_string(error->request_code);
  }
  return 0;
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_xErrors = 0;
    g_firstXError.clear();
    XSetErrorHandler(CountXError);
    display_ = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(display_, nullptr);
    ASSERT_EQ(startup::BuiltInPreviewPicture().width, 152);
  }
  void TearDown() override {
    if (display_ != nullptr) {
      XSync(display_, False);
      XCloseDisplay(display_);
    }
    EXPECT_EQ(g_xErrors, 0) << g_firstXError;
  }

  // A host of the screen's depth, or of 32 bits with alpha, as composited
  // desktops give their windows.
  Window MakeHost(int width, int height, int depth = 24) {
    XVisualInfo visual{};
    if (XMatchVisualInfo(display_, DefaultScreen(display_), depth, TrueColor, &visual) == 0) return 0;
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(display_, DefaultRootWindow(display_), visual.visual, AllocNone);
    set.background_pixel = depth == 32 ? 0xFF000000 | kHostGreen : kHostGreen;
    set.border_pixel = 0;
    const Window host = XCreateWindow(display_, DefaultRootWindow(display_), 20, 30, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, depth, InputOutput, visual.visual,
                                      CWColormap | CWBackPixel | CWBorderPixel, &set);
    XMapWindow(display_, host);
    XSync(display_, False);
    return host;
  }

  void DestroyHost(Window host) {
    XDestroyWindow(display_, host);
    XSync(display_, False);
  }

  // Waits until the host shows the picture as it must at this size; the
  // failure text names the first wrong pixel.
  std::string WaitForPicture(Window host, int width, int height) {
    const auto expected = Expected(width, height);
    std::string difference;
    WaitUntil(
        [&] {
          difference = FirstDifference(CaptureScreen(host), expected, width, height);
          return difference.empty();
        },
        5s);
    return difference;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  std::map<std::string, std::string> Environment() const { return {{"DISPLAY", server_.Display()}}; }

  XvfbServer server_{640, 480};
  Display* display_ = nullptr;
};

TEST_F(PreviewTest, FillsTheHostWithThePictureAndEndsWhenTheHostIsDestroyed) {
  struct Case {
    int width;
    int height;
    int depth;
  };
  // Exactly the picture's size, larger (black around it), smaller (cut off),
  // and a host with an alpha channel, where the picture must be opaque.
  for (const Case c : {Case{152, 112, 24}, Case{320, 200, 24}, Case{100, 60, 24}, Case{200, 130, 32}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.depth));
    const Window host = MakeHost(c.width, c.height, c.depth);
    ASSERT_NE(host, 0u);
    ChildProcess preview({PELMORA_BINARY, "/p", std::to_string(host)}, Environment());
    EXPECT_EQ(WaitForPicture(host, c.width, c.height), "");
    if (c.depth == 32) {
      XImage* shot = XGetImage(display_, host, 0, 0, static_cast<unsigned>(c.width), static_cast<unsigned>(c.height),
                               AllPlanes, ZPixmap);
      ASSERT_NE(shot, nullptr);
      // Inside the picture and on the black beyond it.
      EXPECT_EQ(XGetPixel(shot, 10, 10) >> 24, 0xFFu);
      EXPECT_EQ(XGetPixel(shot, c.width - 1, c.height - 1) >> 24, 0xFFu);
      XDestroyImage(shot);
    }
    EXPECT_FALSE(preview.WaitForExit(100ms)) << "the preview ended while its host was there";
    DestroyHost(host);
    ASSERT_TRUE(preview.WaitForExit(3s));
    EXPECT_EQ(preview.ExitStatus(), 0);
  }
}

TEST_F(PreviewTest, ReadsTheWindowArgumentLeniently) {
  const Window host = MakeHost(152, 112);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", host);
  const std::string decimal = std::to_string(host);
  // Only the letter selects the mode; the window number starts at the fourth
  // character, blanks before it are skipped and anything after it ignored.
  const std::vector<std::vector<std::string>> commandLines = {
      {"/p", hex},
      {"-P", "  " + decimal},
      {"/p:" + decimal},
      {"xp", decimal + "junk", "more"},
  };
  for (const auto& arguments : commandLines) {
    std::vector<std::string> argv{PELMORA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    SCOPED_TRACE(argv[1] + (argv.size() > 2 ? " " + argv[2] : ""));
    // The host green again, so that each run has to draw the picture afresh.
    XSetWindowBackground(display_, host, kHostGreen);
    XClearWindow(display_, host);
    XSync(display_, False);
    ChildProcess preview(argv, Environment());
    EXPECT_EQ(WaitForPicture(host, 152, 112), "");
    // Each run leaves: its own window is the child it put into the host.
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(display_, host, &root, &parent, &children, &count), 0);
    EXPECT_EQ(count, 1u);
    for (unsigned i = 0; i < count; ++i) XDestroyWindow(display_, children[i]);
    if (children != nullptr) XFree(children);
    XSync(display_, False);
    ASSERT_TRUE(preview.WaitForExit(3s)) << "the preview outlived its window";
    EXPECT_EQ(preview.ExitStatus(), 0);
  }
}

TEST_F(PreviewTest, FollowsTheHostWhenItIsResized) {
  const Window host = MakeHost(100, 60);
  ChildProcess preview({PELMORA_BINARY, "/p", std::to_string(host)}, Environment());
  ASSERT_EQ(WaitForPicture(host, 100, 60), "");
  XResizeWindow(display_, host, 260, 180);
  XSync(display_, False);
  EXPECT_EQ(WaitForPicture(host, 260, 180), "");
  DestroyHost(host);
  ASSERT_TRUE(preview.WaitForExit(3s));
  EXPECT_EQ(preview.ExitStatus(), 0);
}

TEST_F(PreviewTest, DoesNotReadTheSettingsFile) {
  // A settings file that cannot be read without blocking: a FIFO nobody
  // writes to. Opening it to read would hang before anything is drawn.
  TempFolder folder;
  const std::string binary = folder / "pelmora";
  std::filesystem::copy_file(PELMORA_BINARY, binary);
  ASSERT_EQ(::mkfifo((folder / "Pelmora.ini").c_str(), 0644), 0);
  const Window host = MakeHost(200, 150);
  ChildProcess preview({binary, "/p", std::to_string(host)}, Environment());
  EXPECT_EQ(WaitForPicture(host, 200, 150), "");
  DestroyHost(host);
  ASSERT_TRUE(preview.WaitForExit(3s));
  EXPECT_EQ(preview.ExitStatus(), 0);
}

// Nothing to draw in: the preview would wait unseen for a window that never
// comes, so it ends at once and says so.
TEST_F(PreviewTest, AHostThatDoesNotExistOrNoDisplayEndsAtOnceWithAFailure) {
  const Window host = MakeHost(50, 50);
  DestroyHost(host);  // an id that was a window and is no longer
  struct Case {
    std::string display;
    std::string window;
  };
  for (const Case& c : {Case{server_.Display(), std::to_string(host)}, Case{":4711", std::to_string(host)},
                        Case{":4711", ""}}) {
    SCOPED_TRACE("DISPLAY=" + c.display + " /p " + c.window);
    ChildProcess preview({PELMORA_BINARY, "/p", c.window}, {{"DISPLAY", c.display}});
    ASSERT_TRUE(preview.WaitForExit(3s));
    EXPECT_EQ(preview.ExitStatus(), 1);
  }
}

// Without a host (no number, or 0) the preview opens a small window of its
// own; a key ends it, and so does the close box (the window manager's
// WM_DELETE_WINDOW message, sent here as a window manager sends it).
TEST_F(PreviewTest, WithoutAHostAWindowOfItsOwnThatAKeyOrTheCloseBoxEnds) {
  struct Case {
    std::vector<std::string> argv;
    bool byKey;
  };
  const std::vector<Case> cases = {
      {{PELMORA_BINARY, "/p"}, true},
      {{PELMORA_BINARY, "/p", "0"}, true},
      {{PELMORA_BINARY, "/p"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.argv.size()) + (c.byKey ? " key" : " close box"));
    ChildProcess preview(c.argv, Environment());
    // The caption is set before the window is mapped; a screenshot of a
    // window not yet mapped is an X error (BadMatch), so wait for it to show.
    unsigned long window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          window = toolkit::testing::FindWindowByCaption("Preview Window");
          return window != 0 && Viewable(window);
        },
        5s));
    EXPECT_EQ(WaitForPicture(window, 152, 112), "");
    EXPECT_FALSE(preview.WaitForExit(100ms));
    if (c.byKey) {
      const std::string id = std::to_string(window);
      ASSERT_EQ(toolkit::testing::RunCommand({"xdotool", "windowfocus", "--sync", id, "key", "a"}), 0);
    } else {
      toolkit::testing::SendCloseRequest(window);
    }
    ASSERT_TRUE(preview.WaitForExit(3s));
    EXPECT_EQ(preview.ExitStatus(), 0);
    // The server tears the window down when it sees the connection close,
    // a moment after the process has gone.
    ASSERT_TRUE(WaitUntil([] { return !toolkit::testing::CaptionShown("Preview Window"); }, 3s));
  }
}

}  // namespace
