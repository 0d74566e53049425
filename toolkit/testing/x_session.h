// Support for end-to-end tests against a real X server: an Xvfb of its own per
// test, child processes, xdotool input and pixel-exact screenshots.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace toolkit::testing {

// Starts Xvfb on a free display number and points $DISPLAY of this process at
// it; stops it when destroyed. `extraArguments` go to Xvfb after the screen
// (for example {"+xinerama", "-screen", "1", "800x600x24"}). With `resets`
// the server resets whenever its last client leaves, as xvfb-run's and
// xinit's do (by default it is started with -noreset).
class XvfbServer {
 public:
  explicit XvfbServer(int width = 1024, int height = 768,
                      std::vector<std::string> extraArguments = {}, bool resets = false);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& Display() const { return display_; }
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A child process started with an argument vector (no shell).
class ChildProcess {
 public:
  // `stderrFile`, when given, receives the child's standard error.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> extraEnvironment = {},
               const std::string& workingFolder = "", const std::string& stderrFile = "");
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits up to `timeout` for the child to end; true when it has.
  bool WaitForExit(std::chrono::milliseconds timeout);
  bool Exited() const { return exited_; }
  // The exit status (or 128 + signal number) once it has ended.
  int ExitStatus() const { return status_; }
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

// Runs a command to its end and returns its exit status; its standard output
// goes into `output` when given.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// A screenshot: 0xRRGGBB per pixel, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool SavePpm(const std::string& path) const;
};

// Captures the root window of $DISPLAY (or the given window) with XGetImage.
Image CaptureScreen(unsigned long window = 0);

// True when a window with exactly this caption is on $DISPLAY.
bool CaptionShown(const std::string& caption);

// The id of the first window with this caption, 0 when there is none.
unsigned long FindWindowByCaption(const std::string& caption);

// Asks a window to close as its close box would (WM_DELETE_WINDOW).
void SendCloseRequest(unsigned long window);

// Channels of 0xRRGGBB.
inline int Red(uint32_t c) { return (c >> 16) & 0xFF; }
inline int Green(uint32_t c) { return (c >> 8) & 0xFF; }
inline int Blue(uint32_t c) { return c & 0xFF; }

}  // namespace toolkit::testing
