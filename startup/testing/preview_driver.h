// The preview's end-to-end scenarios (startup/preview_e2e_test.cpp) are
// written once and run against each build through a driver: the Linux
// program on an Xvfb of its own (preview_driver_x11.cpp), and the Windows
// program under Wine (preview_driver_wine.cpp). A driver makes the host
// windows, starts the program and says what the screen shows.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace startup::testing {

// What a scenario may ask that not every build's driver can answer. The
// Wine driver says which it cannot, and why, in one place (its Cannot).
enum class Ability {
  kHostWithAlpha,           // a 32-bit host window whose alpha the preview must set
  kDestroyThePreviewWindow, // another program destroys the preview's own window
  kUnreadableSettingsFile,  // a FIFO as the settings file beside the program
  kNoDisplay,               // the program started with no window system to reach
  kBlanksInArgument,        // an argument that begins with blanks reaches the program as it is
};

class PreviewDriver {
 public:
  virtual ~PreviewDriver() = default;

  // Why this driver cannot do `ability`; "" when it can.
  virtual std::string Cannot(Ability ability) const = 0;
  // How long the build's program may take to show something: Wine starts
  // slower than a Linux program.
  virtual std::chrono::milliseconds Patience() const = 0;

  // Starts the program with these arguments ("/p", the window number ...):
  // as usual, beside a settings file that cannot be read
  // (kUnreadableSettingsFile), or with no window system to reach (kNoDisplay).
  enum class Start { kPlain, kUnreadableSettings, kNoDisplay };
  virtual std::unique_ptr<toolkit::testing::ChildProcess> StartPreview(const std::vector<std::string>& arguments,
                                                                       Start start = Start::kPlain) = 0;

  // A host window of width x height and depth bits (24, or 32 with alpha);
  // returns its number as the host hands it over ("" when it could not be
  // made). One host at a time: making one replaces the last.
  virtual std::string MakeHost(int width, int height, int depth = 24) = 0;
  virtual void ResizeHost(int width, int height) = 0;
  virtual void DestroyHost() = 0;
  // A number that names no window (any more).
  virtual std::string NumberOfNoWindow() = 0;

  // Waits until the preview covers the host as it must at width x height:
  // its window is the host's one child, over all of it, showing the still
  // from the top-left corner on black (as far as the build's screen can be
  // seen). "" when it does, else what is wrong.
  virtual std::string WaitForPreviewInHost(int width, int height) = 0;
  // Destroys the preview's own window inside the host (kDestroyThePreviewWindow).
  virtual void DestroyPreviewWindow() = 0;

  // Waits until the preview's window of its own shows the still whole; ""
  // when it does, else what is wrong.
  virtual std::string WaitForOwnWindow() = 0;
  // Moves the pointer over that window, presses a key in it, clicks its
  // close box (the window manager's WM_DELETE_WINDOW).
  virtual void MovePointerOverOwnWindow() = 0;
  virtual void PressKeyInOwnWindow() = 0;
  virtual void CloseOwnWindow() = 0;
  // True once no window of the preview's caption is on the screen.
  virtual bool OwnWindowGone() = 0;

  // What went wrong beside the scenario (X errors of the driver's own
  // requests); "" when nothing did.
  virtual std::string Problems() = 0;
};

// The driver of the build this test program drives.
std::unique_ptr<PreviewDriver> MakePreviewDriver();

// The still the program carries, from the top-left corner of a width x
// height area, black beyond it; for comparing with a screenshot.
std::vector<uint32_t> ExpectedPreview(int width, int height);

// The first pixel of `shot` (width x height) that is more than `tolerance`
// apart in a channel from `expected`, as text; "" when there is none.
std::string FirstDifference(const toolkit::testing::Image& shot, const std::vector<uint32_t>& expected, int width,
                            int height, int tolerance = 0);

}  // namespace startup::testing
