// The show's end-to-end scenarios run against either build: a driver starts
// the built program (pelmora on Linux, Pelmora.scr under Wine) on an X server
// of its own, beside a settings file and a picture folder the scenario fills,
// and the scenario looks at the screen and types and clicks with xdotool.
// Each test program links the scenarios with its build's driver.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace saver::testing {

// The program's settings file and picture folder, and the writers that
// fill them for a scenario.
class ShowFolder {
 public:
  virtual ~ShowFolder() = default;

  // Where the program's settings file and pictures lie on this machine.
  virtual std::string SettingsFile() const = 0;
  virtual std::string Pictures() const = 0;
  // The name the program knows a path of this machine by.
  virtual std::string ProgramPath(const std::string& path) const = 0;

  // Settings for a quick, checkable show of the pictures in the picture
  // folder, in order: `kinds` switches BMP, GIF, JPEG, WMF and the newer kinds.
  void WriteSettings(int slideSpeed = 10, int waveSize = 0, int waveSpeed = 0,
                     const std::array<const char*, 5>& kinds = {"1", "0", "0", "0", "0"}) const;
  // Every picture kind on, not just bitmaps.
  void EnableAllKinds() const;
  void AddStripedPicture(const std::string& name) const;
  void AddSolidPicture(const std::string& name, uint32_t colour) const;
  void AddMetafile(const std::string& name) const;
  void AddCorruptPicture(const std::string& name) const;
};

// A folder, the program that runs in it, and the screen and input it runs
// on.
class ShowDriver : public ShowFolder {
 public:
  // Starts the show with `arguments` and returns once its window is up and
  // takes input.
  virtual std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) = 0;
  // How long the end of a show may take to be seen: a Wine process takes a
  // while to go, and Wine's X11 driver shows the pointer again a moment
  // after the program asked.
  virtual std::chrono::milliseconds EndLimit() const = 0;
  virtual std::chrono::milliseconds PointerLag() const = 0;
  // Names the screenshots a scenario saves.
  virtual std::string ScreenshotPrefix() const = 0;
  // Switches the screen to a new resolution as a user's display settings
  // would; false where the show cannot follow such a change by itself (on
  // X only a window manager would resize the show's window, and the tests
  // run none).
  virtual bool ChangeResolution(int width, int height) = 0;

  // The screen as the user sees it, and the user's keys and mouse. On X
  // (the Linux build, and Wine's) these are the X screen, XGetImage and
  // xdotool; a Wayland driver has its compositor's own.
  virtual toolkit::testing::Image Screenshot() const;
  // Presses and lets go a key by its X keysym name ("space", "Escape").
  virtual bool TypeKey(const std::string& keyName);
  // The left button, down and up, where the pointer is.
  virtual bool Click();
  // Moves the pointer to x, y of the screen in one movement.
  virtual bool MovePointerTo(int x, int y);
  // Whether the pointer is drawn on the screen; nullopt where the driver
  // cannot tell (a Wayland compositor's screenshots of a moving picture).
  virtual std::optional<bool> PointerVisible() const;
  // Whether the show's window is on the screen (once the screen has caught
  // up with a window just gone).
  virtual bool ShowWindowShown() const;

 protected:
  // Gives the X screen's output a mode of width x height; switches to it
  // too when asked.
  static bool AddScreenMode(int width, int height, bool switchToIt);
};

// The driver of this test program's build, on a screen of width x height.
std::unique_ptr<ShowDriver> MakeShowDriver(int width, int height);

// xdotool with these arguments on $DISPLAY; its exit status.
int Xdotool(const std::vector<std::string>& arguments);

}  // namespace saver::testing
