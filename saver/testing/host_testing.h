// Test support for the show under a screen-saver host: a program folder with
// a quick show beside the built program, and windows of another client that
// stand for a host's, on any screen of the X server of $DISPLAY.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace saver::testing {

// A folder in /tmp holding a copy of the built program, its settings file
// and its pictures: one striped BMP, which the show starts gliding at once,
// or three 4000 x 3000 JPEG photos, whose decoding takes a while.
class HostedShowFolder {
 public:
  enum class Pictures { kStripes, kPhotos };
  explicit HostedShowFolder(Pictures pictures = Pictures::kStripes);
  ~HostedShowFolder();
  HostedShowFolder(const HostedShowFolder&) = delete;
  HostedShowFolder& operator=(const HostedShowFolder&) = delete;
  const std::string& Root() const { return root_; }
  std::string Binary() const { return root_ + "/pelmora"; }

 private:
  std::string root_;
};

// Starts the program of `folder` with `arguments`; `xscreensaverWindow` goes
// into $XSCREENSAVER_WINDOW when not empty; `environment` adds or replaces
// variables (such as DISPLAY).
std::unique_ptr<toolkit::testing::ChildProcess> StartShow(const HostedShowFolder& folder,
                                                          const std::vector<std::string>& arguments,
                                                          const std::string& xscreensaverWindow = "",
                                                          std::map<std::string, std::string> environment = {});

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Geometry&) const = default;
};

// A mapped window of a connection of its own, white, on one screen.
class ForeignWindow {
 public:
  ForeignWindow(int width, int height, int x = 0, int y = 0, int screen = 0);
  ~ForeignWindow();
  ForeignWindow(const ForeignWindow&) = delete;
  ForeignWindow& operator=(const ForeignWindow&) = delete;

  unsigned long Id() const { return window_; }
  std::string HexId() const;
  void Resize(int width, int height);
  void Move(int x, int y);
  void Destroy();
  // Paints all of it with its white background, as a host may.
  void Clear();
  // The place and size of its first child window (the show's), if any.
  std::optional<Geometry> FirstChild() const;

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

// The number of top-level windows on a screen.
int TopLevelWindows(int screen);
// The root window of a screen.
unsigned long RootWindowOf(int screen);
// Paints a screen's bare root white, as no show draws.
void PaintRootWhite(int screen);
// How many pixels of the window (or screen region) are lit: neither the
// show's black nor white.
int LitPixels(unsigned long window);
// How many pixels of the window are white.
int WhitePixels(unsigned long window);
// The first and one-past-last row of the window holding a lit pixel; nullopt
// when none does.
std::optional<std::pair<int, int>> LitRows(unsigned long window);
// Waits up to `seconds` until the window shows the picture.
bool WaitForPicture(unsigned long window, int seconds = 10);

}  // namespace saver::testing
