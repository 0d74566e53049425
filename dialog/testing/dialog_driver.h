// The settings dialog driven for real, the same scenarios on both builds: a
// driver starts the program's dialog on an Xvfb of its own (the Linux build's
// `pelmora /c`, or the Windows build's `Pelmora.scr /c` under Wine), clicks
// its controls by their id in the layout table, types, confirms the choosers
// and takes screenshots. The scenarios (dialog_scenarios.cpp) are written
// once against this interface; each driver program supplies MakeDialogDriver.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog/layout.h"
#include "toolkit/testing/x_session.h"

namespace dialog::testing {

namespace fs = std::filesystem;
using toolkit::testing::Image;

// A point in the dialog's client area.
struct Point {
  int x, y;
};
// The point `dx`, `dy` from the top-left corner of a control.
inline Point At(Id id, int dx, int dy) {
  const Rect place = PlaceOf(id);
  return {place.x + dx, place.y + dy};
}
// A point of the content box's inner area (the bare marble between the panels).
inline Point OnContent(int x, int y) {
  const Rect inner = InnerRect(Panel::kContent);
  return {inner.x + x, inner.y + y};
}

// The environment a dialog is started with: the scenarios' own, in Japanese
// unless they name a language (the test's own language may be any). Only the
// messages' language is set: the character set stays the test's.
inline std::map<std::string, std::string> InLanguage(std::map<std::string, std::string> environment) {
  if (!environment.count("LANGUAGE") && !environment.count("LC_MESSAGES") && !environment.count("LC_ALL")) {
    environment["LANGUAGE"] = "ja";
    environment["LC_MESSAGES"] = "ja_JP.UTF-8";
  }
  return environment;
}
// English, as a user whose desktop speaks it (under Wine: the user's UI
// language, which follows the locale).
inline const std::map<std::string, std::string> kEnglish = {
    {"LANGUAGE", ""}, {"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}};

// What a build cannot do, said once here; the scenarios consult it.
struct Limits {
  // The expected preview pixels come from this machine's picture library,
  // which decodes metafiles other than the Windows build does (with GDI).
  bool previewMatchesHostLibrary = true;
  // File names are bytes, which a settings file in UTF-8 keeps as they are
  // (Linux). Windows names files in Unicode and keeps its settings in CP932,
  // so there a Shift_JIS name arrives decoded.
  bool rawByteFileNames = true;
  // The program holds its own connection to the X server and says itself
  // when it is lost (Linux). Under Wine, Wine holds it and ends the process
  // in its own way.
  bool ownXConnection = true;
};

class DialogDriver {
 public:
  virtual ~DialogDriver() = default;

  virtual const char* Name() const = 0;
  virtual Limits Cannot() const = 0;
  // Windows draws its 3-D edges and native controls in the system's colours;
  // FLTK draws them in fixed ones, which the scenarios check exactly.
  virtual bool SystemColours() const = 0;

  // The program's folder: its settings file lies beside it.
  virtual fs::path Folder() const = 0;
  // An empty picture folder inside Folder().
  virtual fs::path Pictures() const = 0;
  fs::path SettingsFile() const { return Folder() / "Pelmora.ini"; }
  // A path as the program names it in its settings file and captions.
  virtual std::string ProgramPath(const fs::path& path) const = 0;

  // Starts the dialog with `environment` added to the test's own and waits
  // until it stands drawn on the screen.
  virtual void Open(const std::map<std::string, std::string>& environment = {}) = 0;
  // Waits for the dialog to end and returns its exit status.
  int WaitForExit();
  // True when the dialog has ended within `timeout`.
  bool ExitsWithin(std::chrono::milliseconds timeout) { return dialog_->WaitForExit(timeout); }
  // Asks the dialog to close as its close box would.
  void RequestClose() { toolkit::testing::SendCloseRequest(window_); }
  // Ends the X server the dialog is shown on, as a session that goes away
  // does. Only where the program holds the connection (Limits).
  virtual void StopXServer() = 0;
  // What the dialog has written to its standard error.
  virtual std::string ErrorOutput() const = 0;

  // Waits for the message box the dialog shows; then acknowledges it and
  // waits until it has gone.
  virtual bool MessageShown() = 0;
  virtual bool AcknowledgeMessage() = 0;
  // No window of the program's other than the dialog is shown.
  virtual bool NoOtherWindow() = 0;

  // Confirms `path` in the open chooser titled `title`, as a user would: the
  // path typed into it, then the button that confirms.
  virtual void Choose(const std::string& title, const fs::path& path) = 0;

  unsigned long Window() const { return window_; }
  Image Shot() const { return toolkit::testing::CaptureScreen(window_); }

  void Xdotool(std::vector<std::string> arguments);
  void MoveTo(Point p);
  void Click(Point p);
  void Click(Id id, int dx, int dy) { Click(At(id, dx, dy)); }
  void MouseDown() { Xdotool({"mousedown", "1"}); }
  void MouseUp() { Xdotool({"mouseup", "1"}); }
  void PressKeys(const std::vector<std::string>& keys);
  void Type(const std::string& text);

 protected:
  // The window titled `title` once it is shown (a chooser); 0 when none came
  // within `timeout`.
  static unsigned long ShownWindow(const std::string& title, std::chrono::milliseconds timeout);
  // How long a click is given to be handled before the next one.
  virtual std::chrono::milliseconds ClickPause() const = 0;
  // How long the dialog is given to end once it was told to.
  virtual std::chrono::milliseconds ExitLimit() const = 0;
  std::unique_ptr<toolkit::testing::ChildProcess> dialog_;
  unsigned long window_ = 0;
};

// The driver of the build this program tests.
std::unique_ptr<DialogDriver> MakeDialogDriver();

// --- what the scenarios look at ----------------------------------------------

// The pixels of a rectangle of a screenshot.
std::vector<uint32_t> Area(const Image& shot, int x, int y, int w, int h);
// Dark pixels of a rectangle: the ink of black text.
int Ink(const Image& shot, int x, int y, int w, int h);
bool IsMarble(uint32_t c);
bool IsGrey(uint32_t c);

// The pointer the X server shows now: its size and hot spot.
struct ShownPointer {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  bool operator==(const ShownPointer&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownPointer& p);
ShownPointer CurrentPointer();

// The 32-bit values of a window property, empty when it is missing.
std::vector<long> WindowProperty(unsigned long window, const char* name, const char* type);
long AtomNamed(const char* name);
// True when the window is mapped and all its ancestors are.
bool Viewable(unsigned long window);

std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);

// The settings file as the program keeps it: CP932, CR LF line ends.
using Keys = std::vector<std::pair<std::string, std::string>>;
std::string SettingsText(const Keys& keys);
Keys Choices(const std::string& mode, const std::string& slide, const std::string& size, const std::string& speed,
             const std::string& folder, const std::vector<std::string>& kinds, const std::string& bgm,
             const std::string& repeat, const std::string& file, const std::string& subfolders = " 0");

}  // namespace dialog::testing
