/*
 * Sets up both sides of a hosted show: a temporary program folder to start the show from, and
 * plain X windows to play the host. Each ForeignWindow keeps its own connection until it is
 * destroyed, while the screen helpers open one just for the call. Requests that change a window
 * are followed by XSync, so the server has processed them before the test goes on. The pixel
 * helpers judge the result from fresh screen captures.
 */
#include "saver/testing/host_testing.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "imaging/testing/picture_writers.h"
#include "settings/settings.h"

namespace saver::testing {
namespace {

namespace fs = std::filesystem;

// Neither the show's black nor the white of a bare window.
bool Lit(uint32_t p) {
  // One channel above 60 is enough: 0x305070 is lit through its green 80 and blue 112, while
  // 0x203020 (32, 48, 32) counts as dark.
  const bool bright = toolkit::testing::Red(p) > 60 || toolkit::testing::Green(p) > 60 || toolkit::testing::Blue(p) > 60;
  return p != 0xFFFFFF && bright;
}

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

}  // namespace

HostedShowFolder::HostedShowFolder(Pictures pictures) {
  // mkdtemp writes the final name over the X's, so this must be a writable array. Everything
  // below, Binary() included, builds on root_.
  char pattern[] = "/tmp/pelmora-host-XXXXXX";
  root_ = ::mkdtemp(pattern);
  fs::create_directory(root_ + "/pictures");
  fs::copy_file(PELMORA_BINARY, Binary());
  const std::string file = root_ + "/" + settings::kFileName;
  // The two kinds of picture exclude each other: photos turn type 0 off and type 2 on, stripes the
  // reverse, so the settings match the files written below.
  const bool photos = pictures == Pictures::kPhotos;
  // The fastest glide, bmp or jpg pictures only, no music.
  const std::pair<const char*, std::string> values[] = {
      {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", "10"},
      {"画像種類_0", photos ? "0" : "1"},
      {"画像種類_1", "0"},
      {"画像種類_2", photos ? "1" : "0"},
      {"画像種類_3", "0"},
      {"画像種類_4", "0"},
      {"BGM区分", "0"},
      {settings::kPictureFolderKey, root_ + "/pictures"},
  };
  for (const auto& [key, value] : values) settings::WriteIniValue(settings::kSection, key, value, file);
  if (!photos) {
    imaging::testing::WriteBmp(
        root_ + "/pictures/stripes.bmp",
        imaging::testing::StripedPixels(150, 600, {0xFF2020, 0x20E020, 0x2020FF, 0xFFD000, 0x00D0D0}, 60));
    return;
  }
  const std::vector<std::vector<uint32_t>> palettes = {{0x305070, 0x6090C0, 0xE0C080, 0x407030},
                                                       {0x802020, 0xE08040, 0xF0E0A0, 0x204060},
                                                       {0x203020, 0x50A050, 0xD0F0A0, 0xF0A0C0}};
  for (size_t i = 0; i < palettes.size(); ++i) {
    imaging::testing::WriteJpeg(root_ + "/pictures/photo" + std::to_string(i) + ".jpg",
                                imaging::testing::StripedPixels(4000, 3000, palettes[i], 37),
              {90, 0, false});
  }
}

HostedShowFolder::~HostedShowFolder() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::unique_ptr<toolkit::testing::ChildProcess> StartShow(const HostedShowFolder& folder,
                                                          const std::vector<std::string>& arguments,
                                                          const std::string& xscreensaverWindow,
                                                          std::map<std::string, std::string> environment) {
  std::vector<std::string> argv{folder.Binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // emplace leaves a caller's own SDL_AUDIODRIVER in place, whereas the assignment below replaces
  // any XSCREENSAVER_WINDOW in `environment`: that variable is set only through the parameter.
  environment.emplace("SDL_AUDIODRIVER", "dummy");
  environment["XSCREENSAVER_WINDOW"] = xscreensaverWindow.empty() ? "\x7f<unset>" : xscreensaverWindow;
  return std::make_unique<toolkit::testing::ChildProcess>(argv, environment);
}

ForeignWindow::ForeignWindow(int width, int height, int x, int y, int screen) {
  Display* display = XOpenDisplay(nullptr);
  display_ = display;
  window_ = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, 0, WhitePixel(display, screen));
  XMapWindow(display, window_);
  XSync(display, False);
}

ForeignWindow::~ForeignWindow() {
  // The id is 0 after Destroy, which keeps the window from being destroyed a second time; the
  // connection is still open then and is closed here.
  if (window_ != 0) XDestroyWindow(AsDisplay(display_), window_);
  XCloseDisplay(AsDisplay(display_));
}

std::string ForeignWindow::HexId() const {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", window_);
  return text;
}

void ForeignWindow::Resize(int width, int height) {
  XResizeWindow(AsDisplay(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(AsDisplay(display_), False);
}

void ForeignWindow::Move(int x, int y) {
  XMoveWindow(AsDisplay(display_), window_, x, y);
  XSync(AsDisplay(display_), False);
}

void ForeignWindow::Destroy() {
  // The server destroys all child windows along with it, even those another client made, so a
  // show's window inside goes too. Resize, Move, Clear and FirstChild must not be called
  // afterwards, as they need a live window id.
  XDestroyWindow(AsDisplay(display_), window_);
  XSync(AsDisplay(display_), False);
  window_ = 0;
}

void ForeignWindow::Clear() {
  // Zero width and height reach to the window's right and bottom edges, and True asks for Expose
  // events. Child windows are not painted over.
  XClearArea(AsDisplay(display_), window_, 0, 0, 0, 0, True);
  XSync(AsDisplay(display_), False);
}

std::optional<Geometry> ForeignWindow::FirstChild() const {
  Display* display = AsDisplay(display_);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Xlib lists children from the bottom of the stack up, so children[0] is the lowest one. Its
  // position is relative to this window, not to the screen.
  if (XQueryTree(display, window_, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Geometry> result;
  if (count > 0) {
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, children[0], &root, &x, &y, &width, &height, &border, &depth) != 0) {
      result = Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
    }
  }
  // The list belongs to the caller and is freed on both paths, whether or not the geometry could
  // be read; it is null when there are no children.
  if (children != nullptr) XFree(children);
  return result;
}

int TopLevelWindows(int screen) {
  Display* display = XOpenDisplay(nullptr);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // The root's direct children are counted whether they are mapped or not.
  XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &count);
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return static_cast<int>(count);
}

unsigned long RootWindowOf(int screen) {
  Display* display = XOpenDisplay(nullptr);
  // Read before the connection closes, since the macro looks into the Display. The id stays good
  // afterwards because the root belongs to the server, not to this client.
  const Window root = RootWindow(display, screen);
  XCloseDisplay(display);
  return root;
}

void PaintRootWhite(int screen) {
  Display* display = XOpenDisplay(nullptr);
  // A new background alone repaints nothing; the clear that follows makes it visible.
  XSetWindowBackground(display, RootWindow(display, screen), WhitePixel(display, screen));
  XClearWindow(display, RootWindow(display, screen));
  XSync(display, False);
  XCloseDisplay(display);
}

int LitPixels(unsigned long window) {
  const toolkit::testing::Image shot = toolkit::testing::CaptureScreen(window);
  return static_cast<int>(std::count_if(shot.pixels.begin(), shot.pixels.end(), Lit));
}

int WhitePixels(unsigned long window) {
  const toolkit::testing::Image shot = toolkit::testing::CaptureScreen(window);
  // Matches the whole 32-bit value, so a pixel one step off pure white is not counted.
  return static_cast<int>(std::count(shot.pixels.begin(), shot.pixels.end(), 0xFFFFFFu));
}

std::optional<std::pair<int, int>> LitRows(unsigned long window) {
  const toolkit::testing::Image shot = toolkit::testing::CaptureScreen(window);
  std::optional<std::pair<int, int>> rows;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!Lit(shot.At(x, y))) continue;
      // The first row is kept once found and the end moves on with each lit row: lit rows 10 and
      // 19 give {10, 20}, whatever lies between. One lit pixel settles a row, hence the break.
      rows = std::make_pair(rows ? rows->first : y, y + 1);
      break;
    }
  }
  return rows;
}

bool WaitForPicture(unsigned long window, int seconds) {
  // Each try captures the window anew; at least 101 lit pixels are needed, so a few stray ones do
  // not pass for a picture.
  return toolkit::testing::WaitUntil([&] { return LitPixels(window) > 100; }, std::chrono::seconds(seconds));
}

}  // namespace saver::testing
