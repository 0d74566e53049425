/*
 * Drives the dialog from outside its process: input goes through the xdotool command, while
 * window, pointer and property queries go straight to X. Each query opens its own display
 * connection and closes it before returning, so none is shared between calls; without a display it
 * gives an empty, zero or false answer. The input methods aim at window_, which a derived driver
 * must set first. The remaining helpers classify screenshot pixels and build or read settings
 * files as raw bytes.
 */
#include "dialog/testing/dialog_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "toolkit/text_encoding.h"

// Xlib last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace dialog::testing {

using toolkit::testing::Blue;
using toolkit::testing::Green;
using toolkit::testing::Red;
using toolkit::testing::RunCommand;

void DialogDriver::Xdotool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "xdotool");
  // A failed assertion returns only from this function, so callers carry on with their next step.
  ASSERT_EQ(RunCommand(arguments), 0);
}

int DialogDriver::WaitForExit() {
  EXPECT_TRUE(dialog_->WaitForExit(ExitLimit()));
  return dialog_->ExitStatus();
}

unsigned long DialogDriver::ShownWindow(const std::string& title, std::chrono::milliseconds timeout) {
  unsigned long window = 0;
  // The predicate keeps the last window found, which may exist without being mapped when time runs
  // out; the check below turns that into 0.
  toolkit::testing::WaitUntil(
      [&] { return (window = toolkit::testing::FindWindowByCaption(title)) != 0 && Viewable(window); }, timeout);
  return window != 0 && Viewable(window) ? window : 0;
}

void DialogDriver::MoveTo(Point p) {
  Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)});
}

void DialogDriver::Click(Point p) {
  MoveTo(p);
  // This click lands wherever the pointer is, so the move has to come first.
  Xdotool({"click", "1"});
  // Let the dialog handle the click before the next one.
  std::this_thread::sleep_for(ClickPause());
}

void DialogDriver::PressKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> argv = {"key", "--delay", "40"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  Xdotool(argv);
}

void DialogDriver::Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }

// Row by row: pixel (i, j) lands at index (j - y) * w + (i - x).
std::vector<uint32_t> Area(const Image& shot, int x, int y, int w, int h) {
  std::vector<uint32_t> area;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) area.push_back(shot.At(i, j));
  return area;
}

int Ink(const Image& shot, int x, int y, int w, int h) {
  int ink = 0;
  // Each comparison adds 0 or 1; a grey of level 89 counts, one of 90 does not.
  for (uint32_t c : Area(shot, x, y, w, h)) ink += Red(c) < 90 && Blue(c) < 90;
  return ink;
}

// Nearly neutral mid-tones: red from 111 to 234, so the black of a new window and pure white both
// fail.
bool IsMarble(uint32_t c) {
  return Red(c) > 110 && Red(c) < 235 && std::abs(Red(c) - Blue(c)) < 25 && std::abs(Red(c) - Green(c)) < 25;
}

// Brightness plays no part, so black and white pass too.
bool IsGrey(uint32_t c) { return std::abs(Red(c) - Blue(c)) < 8 && std::abs(Red(c) - Green(c)) < 8; }

std::ostream& operator<<(std::ostream& out, const ShownPointer& p) {
  return out << p.width << "x" << p.height << " hot " << p.hotX << "," << p.hotY;
}

ShownPointer CurrentPointer() {
  ShownPointer shown;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return shown;
  if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
    shown = {image->width, image->height, image->xhot, image->yhot};
    XFree(image);
  }
  XCloseDisplay(display);
  return shown;
}

namespace {
// Windows come and go on their own (a message box closing): asking about one
// that has just gone must be an answer, not the end of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

bool Viewable(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // The handler is process-wide and Xlib's default one exits, so it is replaced before the query
  // and restored only after XSync has delivered outstanding errors.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes{};
  const bool viewable =
      XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return viewable;
}

std::vector<long> WindowProperty(unsigned long window, const char* name, const char* type) {
  std::vector<long> values;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return values;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads at most four 32-bit values; a property of another type yields a count of 0, hence an
  // empty result.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False,
                         XInternAtom(display, type, False), &actualType, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as longs, even where a long has 64 bits.
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  XCloseDisplay(display);
  return values;
}

long AtomNamed(const char* name) {
  Display* display = XOpenDisplay(nullptr);
  // False creates a missing atom, so 0 comes back only without a display.
  const Atom atom = display != nullptr ? XInternAtom(display, name, False) : 0;
  if (display != nullptr) XCloseDisplay(display);
  return static_cast<long>(atom);
}

// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string SettingsText(const Keys& keys) {
  std::string text = "[Section]\r\n";
  // Keys keep their order and duplicates, and values their leading space: "BGM区分" with " 1"
  // becomes "BGM区分= 1".
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return toolkit::Utf8ToCp932(text).value();
}

Keys Choices(const std::string& mode, const std::string& slide, const std::string& size, const std::string& speed,
             const std::string& folder, const std::vector<std::string>& kinds, const std::string& bgm,
             const std::string& repeat, const std::string& file, const std::string& subfolders) {
  Keys keys = {
      {"画像ﾁｪﾝｼﾞ", mode}, {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", slide}, {"波のｻｲｽﾞ", size}, {"波のｽﾋﾟｰﾄﾞ", speed}, {"画像のﾌｫﾙﾀﾞ", folder}};
  // The first four kinds are required, as at() throws on a shorter list; a fifth is optional and
  // defaults to " 1" below.
  for (size_t i = 0; i < 4; ++i) keys.emplace_back("画像種類_" + std::to_string(i), kinds.at(i));
  keys.emplace_back("BGM区分", bgm);
  keys.emplace_back("BGMﾘﾋﾟｰﾄ", repeat);
  keys.emplace_back("BGMﾌｧｲﾙ", file);
  // The keys that came later follow the first twelve.
  keys.emplace_back("画像種類_4", kinds.size() > 4 ? kinds[4] : " 1");
  keys.emplace_back("ｻﾌﾞﾌｫﾙﾀﾞ", subfolders);
  return keys;
}

}  // namespace dialog::testing
