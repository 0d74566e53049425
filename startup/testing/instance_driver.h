// The one-instance scenarios (startup/single_instance_e2e_test.cpp) are
// written once and run against each build through a driver: the Linux program
// on an Xvfb of its own (instance_driver_x11.cpp), and the Windows program
// under Wine (instance_driver_wine.cpp). A driver starts the program, puts up
// a window of any caption and says which captions the screen shows.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace startup::testing {

class InstanceDriver {
 public:
  virtual ~InstanceDriver() = default;

  // The locales each scenario runs in: the Windows build finds the captions
  // one way in code page 932 and another in a Western code page.
  virtual std::vector<std::string> Locales() const = 0;
  // A fresh window system in `locale` and a fresh program folder beside a
  // settings file; what an earlier session started ends with it.
  virtual void Begin(const std::string& locale) = 0;
  // How long the build's program may take to open or end: Wine starts slower.
  virtual std::chrono::milliseconds Patience() const = 0;

  // Starts the program of the program folder with these arguments.
  virtual std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments) = 0;
  // Opens a window captioned `caption` owned by another program, and waits
  // until the screen shows it; false when it could not.
  virtual bool OpenCaptionWindow(const std::string& caption) = 0;
  virtual void CloseCaptionWindow() = 0;
  virtual bool CaptionShown(const std::string& caption) = 0;
};

// The driver of the build this test program drives.
std::unique_ptr<InstanceDriver> MakeInstanceDriver();

}  // namespace startup::testing
