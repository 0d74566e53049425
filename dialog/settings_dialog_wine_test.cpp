// The Windows settings dialog for real: `Pelmora.scr /c` under Wine on an Xvfb
// of its own, driven by xdotool clicks and key presses, checked through the
// settings file it writes beside itself and through screenshots of its window.
//
// Runs on Linux; the Windows build hands it its build folder and the Wine
// prefix (see toolkit/testing/wine_session.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/wine_session.h"
#include "toolkit/testing/x_session.h"
#include "toolkit/text_encoding.h"

// Xlib last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using toolkit::testing::Blue;
using toolkit::testing::CaptureScreen;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::Green;
using toolkit::testing::Image;
using toolkit::testing::Red;
using toolkit::testing::RunCommand;
using toolkit::testing::WaitUntil;
using toolkit::testing::WineSession;

constexpr char kCaption[] = "Pelmoraの設定";

// Window coordinates of a point inside each box of the dialog: the content
// box and every panel have a two-pixel border around their inner area.
struct Point {
  int x, y;
};
Point Frame(int x, int y) { return {2 + x, 2 + y}; }
Point PicturePanel(int x, int y) { return {16 + x, 16 + y}; }
Point MotionPanel(int x, int y) { return {340 + x, 16 + y}; }
Point MusicPanel(int x, int y) { return {16 + x, 368 + y}; }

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

// The settings file as the program keeps it: CP932, CR LF line ends.
std::string SettingsText(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "[Section]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  return toolkit::Utf8ToCp932(text).value();
}

const std::vector<std::string> kAllKinds = {" 1", " 1", " 1", " 1"};

std::vector<std::pair<std::string, std::string>> Choices(const std::string& mode, const std::string& slide,
                                                      const std::string& size, const std::string& speed,
                                                      const std::string& folder,
                                                      const std::vector<std::string>& kinds,
                                                      const std::string& bgm, const std::string& repeat,
                                                      const std::string& file) {
  std::vector<std::pair<std::string, std::string>> keys = {
      {"画像ﾁｪﾝｼﾞ", mode}, {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ", slide}, {"波のｻｲｽﾞ", size}, {"波のｽﾋﾟｰﾄﾞ", speed}, {"画像のﾌｫﾙﾀﾞ", folder}};
  for (size_t i = 0; i < kinds.size(); ++i) keys.emplace_back("画像種類_" + std::to_string(i), kinds[i]);
  keys.emplace_back("BGM区分", bgm);
  keys.emplace_back("BGMﾘﾋﾟｰﾄ", repeat);
  keys.emplace_back("BGMﾌｧｲﾙ", file);
  return keys;
}

std::string WindowsPath(const fs::path& path) { return WineSession::WindowsPath(path.string()); }

// The pixels of a rectangle of a screenshot.
std::vector<uint32_t> Area(const Image& shot, int x, int y, int w, int h) {
  std::vector<uint32_t> area;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) area.push_back(shot.At(i, j));
  return area;
}

// Dark pixels of a rectangle: the ink of black text.
int Ink(const Image& shot, int x, int y, int w, int h) {
  int ink = 0;
  for (uint32_t c : Area(shot, x, y, w, h)) ink += Red(c) < 90 && Blue(c) < 90;
  return ink;
}

bool IsGrey(uint32_t c) { return std::abs(Red(c) - Blue(c)) < 8 && std::abs(Red(c) - Green(c)) < 8; }
bool IsMarble(uint32_t c) {
  return Red(c) > 110 && Red(c) < 235 && std::abs(Red(c) - Blue(c)) < 25 && std::abs(Red(c) - Green(c)) < 25;
}

// The pointer the X server shows now: its size and hot spot.
struct ShownPointer {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  bool operator==(const ShownPointer&) const = default;
};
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

// Wine's windows come and go on their own (a message box closing): asking
// about one that has just gone must be an answer, not the end of the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// True when the window is mapped and all its ancestors are: only then can it
// be captured (Wine makes the X window before the dialog shows it).
bool Viewable(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XWindowAttributes attributes{};
  const bool viewable =
      XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return viewable;
}

// The 32-bit values of a window property, empty when it is missing.
std::vector<long> WindowProperty(unsigned long window, const char* name, Atom type) {
  std::vector<long> values;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return values;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4, False, type, &actualType,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  XCloseDisplay(display);
  return values;
}

Atom AtomNamed(const char* name) {
  Display* display = XOpenDisplay(nullptr);
  const Atom atom = display != nullptr ? XInternAtom(display, name, False) : 0;
  if (display != nullptr) XCloseDisplay(display);
  return atom;
}

class WineDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(WineSession::BuildFolder().empty()) << "PELMORA_WINDOWS_BUILD names the Windows build";
    ASSERT_FALSE(program_.Root().empty());
    folder_ = program_.Root();
    pictures_ = program_.Pictures();
    wine_.emplace();
    // A run that was cut short may have left a dialog in the prefix, which
    // would refuse this one as a second instance.
    toolkit::testing::ChildProcess leftovers({"wineserver", "-k"}, wine_->Environment());
    ASSERT_TRUE(leftovers.WaitForExit(20s));
    // "ＭＳ Ｐゴシック" is drawn with IPA P Gothic, its usual stand-in; Wine
    // would otherwise pick a fallback without Latin letters and digits.
    const auto reg = wine_->Start("reg", {"add", R"(HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes)",
                                          "/v", "ＭＳ Ｐゴシック", "/d", "IPAPGothic", "/f"});
    ASSERT_TRUE(reg->WaitForExit(30s));
  }
  void TearDown() override {
    if (dialog_ && !dialog_->Exited()) {
      // A dialog the case left open goes with its close box, then for good.
      if (window_ != 0) toolkit::testing::SendCloseRequest(window_);
      if (!dialog_->WaitForExit(5s)) dialog_->Signal(SIGKILL);
    }
    dialog_.reset();
    wine_.reset();
  }

  fs::path SettingsFile() const { return folder_ / "Pelmora.ini"; }

  // Starts the dialog and waits until it stands drawn on the screen.
  void Open() {
    dialog_ = wine_->Start(program_.Program(), {"/c"}, program_.Root());
    ASSERT_TRUE(WaitUntil(
        [&] { return (window_ = FindWindowByCaption(kCaption)) != 0 || dialog_->WaitForExit(0ms); }, 60s));
    ASSERT_NE(window_, 0u) << "the dialog ended with " << dialog_->ExitStatus();
    // Drawn once the marble is in place.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (!Viewable(window_)) return false;
          const Image shot = CaptureScreen(window_);
          // The child windows paint themselves after the dialog: the last
          // scroll bar's arrow and the combo box's field.
          const Point arrow = MotionPanel(32 + 4, 240 + 4), field = MusicPanel(188 + 4, 8 + 4);
          return shot.width == 553 && shot.height == 489 && IsMarble(shot.At(5, 300)) &&
                 shot.At(arrow.x, arrow.y) != 0 && shot.At(field.x, field.y) != 0;
        },
        20s));
  }

  void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(RunCommand(arguments), 0);
  }
  void MoveTo(Point p) {
    Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)});
  }
  void Click(Point p) {
    MoveTo(p);
    Xdotool({"click", "1"});
    // Let the dialog handle the click before the next one.
    std::this_thread::sleep_for(150ms);
  }
  void PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Xdotool(argv);
  }
  void Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }

  int WaitForExit() {
    EXPECT_TRUE(dialog_->WaitForExit(20s));
    return dialog_->ExitStatus();
  }

  Image Shot() { return CaptureScreen(window_); }

  toolkit::testing::WindowsProgramFolder program_;
  std::optional<WineSession> wine_;
  fs::path folder_;
  fs::path pictures_;
  std::unique_ptr<toolkit::testing::ChildProcess> dialog_;
  unsigned long window_ = 0;
};

TEST_F(WineDialogTest, TheOpenedDialogShowsItsSkinWhereTheLayoutPutsThem) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  Open();
  const Image shot = Shot();
  ASSERT_EQ(shot.width, 553);
  ASSERT_EQ(shot.height, 489);
  if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) shot.SavePpm(std::string(folder) + "/wine_dialog.ppm");

  // Sunken borders of the content box and of the three panels, in the
  // system's 3-D colours: shadow, darker shadow, highlight.
  struct Box {
    int x, y, w, h;
  };
  for (const Box& b : {Box{0, 0, 553, 489}, Box{14, 14, 313, 341}, Box{338, 14, 197, 269}, Box{14, 366, 521, 109}}) {
    const uint32_t shadow = shot.At(b.x, b.y), dark = shot.At(b.x + 1, b.y + 1);
    EXPECT_TRUE(IsGrey(shadow) && IsGrey(dark) && Red(dark) + 30 < Red(shadow) && Red(shadow) < 200)
        << b.x << "," << b.y;
    EXPECT_EQ(shot.At(b.x + b.w - 1, b.y + b.h - 1), 0xFFFFFFu) << b.x << "," << b.y;
    EXPECT_TRUE(IsMarble(shot.At(b.x + b.w - 3, b.y + b.h - 3))) << "marble reaches the corner of " << b.x;
  }
  // The list is white; the empty preview box light grey with a raised edge.
  const Point list = PicturePanel(12 + 40, 68 + 40);
  EXPECT_EQ(shot.At(list.x, list.y), 0xFFFFFFu);
  const Point preview = PicturePanel(192, 52);
  EXPECT_EQ(shot.At(preview.x + 1, preview.y + 1), 0xFFFFFFu);
  EXPECT_EQ(shot.At(preview.x + 50, preview.y + 50), 0xE0E0E0u);
  EXPECT_LT(Red(shot.At(preview.x + 99, preview.y + 99)), 120);
  // The scroll bars and the combo box are the system's own, in its colours.
  for (const Point p : {MotionPanel(32 + 4, 112 + 4), MotionPanel(32 + 4, 176 + 4), MotionPanel(32 + 4, 240 + 4),
                        MusicPanel(188 + 41 - 6, 8 + 4)}) {
    EXPECT_TRUE(IsGrey(shot.At(p.x, p.y)) && Red(shot.At(p.x, p.y)) > 150) << p.x << "," << p.y;
  }
  // Button faces are blue, header plates light grey.
  for (const Point face : {Frame(332 + 10, 328 + 15), Frame(432 + 10, 328 + 15), PicturePanel(12 + 4, 40 + 15),
                           PicturePanel(196 + 4, 272 + 15), MusicPanel(208 + 4, 48 + 15)}) {
    EXPECT_GT(Blue(shot.At(face.x, face.y)), Red(shot.At(face.x, face.y)) + 40) << face.x << "," << face.y;
  }
  EXPECT_GT(Red(shot.At(MotionPanel(12 + 3, 8 + 3).x, MotionPanel(12 + 3, 8 + 3).y)), 200);
  // Check marks on (blue centre), the dotted option mark red.
  const Point kind = PicturePanel(208 + 6, 192 + 6);
  EXPECT_GT(Blue(shot.At(kind.x, kind.y)), Red(shot.At(kind.x, kind.y)) + 60);
  const Point sequential = MotionPanel(24 + 6, 36 + 6);
  EXPECT_GT(Red(shot.At(sequential.x, sequential.y)), Blue(shot.At(sequential.x, sequential.y)) + 80);
  const Point random = MotionPanel(24 + 6, 56 + 6);
  EXPECT_GT(Blue(shot.At(random.x, random.y)), 200);

  // Kept out of the task bar (an owned window), with its own 32 x 32 icon.
  const auto state = WindowProperty(window_, "_NET_WM_STATE", XA_ATOM);
  EXPECT_NE(std::find(state.begin(), state.end(), static_cast<long>(AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"))),
            state.end());
  const auto icon = WindowProperty(window_, "_NET_WM_ICON", XA_CARDINAL);
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);

  // Japanese glyphs and digits, not boxes: each of these leaves ink, and no
  // two look the same (遅 速 小 大, and the values 5 and 20).
  const std::vector<Point> glyphs = {MotionPanel(12, 116), MotionPanel(124, 116), MotionPanel(12, 180),
                                     MotionPanel(124, 180), MotionPanel(158, 114), MotionPanel(158, 178)};
  std::vector<std::vector<uint32_t>> seen;
  for (const Point g : glyphs) {
    EXPECT_GT(Ink(shot, g.x, g.y, 13, 13), 5) << g.x << "," << g.y;
    seen.push_back(Area(shot, g.x, g.y, 13, 13));
  }
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " and " << j;
  Click(Frame(432 + 46, 332 + 8));  // "ｷｬﾝｾﾙ"
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(WineDialogTest, AFreshDialogSavesTheTwelveKeysInCp932BesideTheProgram) {
  Open();
  Click(Frame(332 + 46, 332 + 8));  // "設定"
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()),
            SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
}

TEST_F(WineDialogTest, SettingsSavesEveryChoiceMadeWithMouseAndKeyboard) {
  const fs::path song = folder_ / "song.MP3";
  WriteBytes(song, "not really music");
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", WindowsPath(pictures_), kAllKinds, " 2",
                                                  " 0", WindowsPath(song))));
  Open();
  Click(MotionPanel(40 + 10, 56 + 6));        // "ﾗﾝﾀﾞﾑ"
  Click(MotionPanel(32 + 89 - 8, 112 + 8));   // slide speed: right arrow, twice
  Click(MotionPanel(32 + 89 - 8, 112 + 8));
  Click(MotionPanel(32 + 89 - 20, 176 + 8));  // wave size: the track right of the thumb
  Click(MotionPanel(32 + 6, 240 + 8));        // wave speed: left arrow
  Click(PicturePanel(224 + 8, 212 + 6));      // "*.gif" off
  Click(MusicPanel(140 + 10, 12 + 6));        // "音楽CD" enables the repeat box
  Click(MusicPanel(188 + 12, 8 + 10));
  PressKeys({"ctrl+a", "BackSpace"});
  Type("7");
  Click(MusicPanel(140 + 20, 52 + 6));        // back to "MP3、MAV": the file stays

  // "設定": pressed on the button, released away from it.
  MoveTo(Frame(332 + 46, 332 + 8));
  Xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(150ms);
  MoveTo(Frame(200, 300));
  Xdotool({"mouseup", "1"});
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()),
            SettingsText(Choices(" 1", " 7", " 25", " 49", WindowsPath(pictures_), {" 1", " 0", " 1", " 1"}, " 2",
                                 " 7", WindowsPath(song))));
}

TEST_F(WineDialogTest, CancelAndTheCloseBoxLeaveTheFileUntouched) {
  const std::string original =
      SettingsText(Choices(" 0", " 5", " 20", " 50", WindowsPath(pictures_), kAllKinds, " 1", " 3", ""));
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "cancel");
    WriteBytes(SettingsFile(), original);
    Open();
    Click(MotionPanel(40 + 10, 56 + 6));    // "ﾗﾝﾀﾞﾑ"
    Click(PicturePanel(208 + 6, 192 + 6));  // the "*.bmp" mark
    Click(PicturePanel(200 + 40, 276 + 8)); // "ｸﾘｱ"
    if (closeBox) {
      toolkit::testing::SendCloseRequest(window_);
    } else {
      Click(Frame(432 + 46, 332 + 8));
    }
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadBytes(SettingsFile()), original);
  }
}

TEST_F(WineDialogTest, AFileThatCannotBeWrittenIsNamedAndTheDialogStaysOpen) {
  // A folder where the file should be makes every write fail.
  fs::create_directory(SettingsFile());
  Open();
  Click(Frame(332 + 46, 332 + 8));  // "設定"
  // A message box says so (it bears the program's name); the dialog stays.
  unsigned long message = 0;
  ASSERT_TRUE(WaitUntil([&] { return (message = FindWindowByCaption("Pelmora")) != 0 && Viewable(message); }, 10s));
  EXPECT_FALSE(dialog_->WaitForExit(200ms));
  if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) {
    std::this_thread::sleep_for(500ms);
    CaptureScreen().SavePpm(std::string(folder) + "/wine_dialog_message.ppm");
  }
  Xdotool({"mousemove", "--window", std::to_string(message), "20", "20", "click", "1"});
  PressKeys({"Return"});  // acknowledges the message
  ASSERT_TRUE(WaitUntil([&] { return FindWindowByCaption("Pelmora") == 0 || !Viewable(message); }, 10s));
  EXPECT_NE(FindWindowByCaption(kCaption), 0u);
  Click(Frame(432 + 46, 332 + 8));  // "ｷｬﾝｾﾙ" still works
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(fs::is_directory(SettingsFile()));
}

TEST_F(WineDialogTest, TheLinkHandsTheHomePageToTheDesktopsBrowser) {
  // Wine opens an address with xdg-open from PATH: a recording stand-in.
  const fs::path bin = folder_ / "bin", record = folder_ / "opened.txt";
  fs::create_directory(bin);
  WriteBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$PELMORA_TEST_RECORD\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  ::setenv("PELMORA_TEST_RECORD", record.c_str(), 1);
  Open();
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("PELMORA_TEST_RECORD");
  Click(Frame(332 + 30, 304 + 7));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }, 15s));
  EXPECT_EQ(ReadBytes(record), "https://pelmora.example.org/|");
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(WineDialogTest, PreviewShowsA200By100PictureAs100By50WithItsSize) {
  std::string bmp = "BM";
  // A 24-bit BMP, red on the left half, blue on the right.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put32(54 + 600 * 100);
  put32(0);
  put32(54);
  put32(40);
  put32(200);
  put32(100);
  put32(1 | 24 << 16);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) bmp += x < 100 ? std::string("\x00\x00\xFF", 3) : std::string("\xFF\x00\x00", 3);
  WriteBytes(pictures_ / "halves.bmp", bmp);
  WriteBytes(SettingsFile(),
             SettingsText(Choices(" 0", " 5", " 20", " 50", WindowsPath(pictures_), kAllKinds, " 0", " 0", "")));
  Open();
  const Point size = PicturePanel(192, 36), box = PicturePanel(192, 52);
  EXPECT_EQ(Ink(Shot(), size.x, size.y, 101, 13), 0);  // emptied at load
  EXPECT_GT(Ink(Shot(), PicturePanel(128, 44).x + 3, PicturePanel(128, 44).y + 2, 27, 13), 3);  // "1"
  Click(PicturePanel(12 + 30, 68 + 8));  // the list's only line
  ASSERT_TRUE(WaitUntil([&] { return Shot().At(box.x + 25, box.y + 25) == 0xFF0000u; }, 10s));
  const Image shot = Shot();
  EXPECT_EQ(shot.At(box.x + 49, box.y + 25), 0xFF0000u);
  EXPECT_EQ(shot.At(box.x + 50, box.y + 25), 0x0000FFu);
  EXPECT_EQ(shot.At(box.x + 75, box.y + 25), 0x0000FFu);
  // The raised edge runs round the 100 x 50 picture; the marble below it.
  EXPECT_LT(Red(shot.At(box.x + 99, box.y + 25)), 120);
  EXPECT_LT(Red(shot.At(box.x + 50, box.y + 49)), 120);
  EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 60)));
  EXPECT_GT(Ink(shot, size.x, size.y, 101, 13), 20);  // "200 * 100"
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(WineDialogTest, APictureThatCannotBeLoadedLeavesTheLoadingSurfaceInThePreview) {
  // A JPEG that is no JPEG, and a bitmap whose header claims 60000 x 60000
  // pixels (decoding it would ask for about 14 GB).
  WriteBytes(pictures_ / "broken.jpg", "\xFF\xD8 this is not a picture");
  std::string huge = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) huge += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  for (const uint32_t v : {0u, 0u, 54u, 40u, 60000u, 60000u, 1u | 24u << 16, 0u, 0u, 0u, 0u, 0u, 0u}) put32(v);
  WriteBytes(pictures_ / "huge.bmp", huge);
  WriteBytes(SettingsFile(),
             SettingsText(Choices(" 0", " 5", " 20", " 50", WindowsPath(pictures_), kAllKinds, " 0", " 0", "")));
  Open();
  const Point box = PicturePanel(192, 52);
  for (const int line : {0, 1}) {
    SCOPED_TRACE(line == 0 ? "broken.jpg" : "huge.bmp");
    Click(PicturePanel(12 + 30, 68 + 8 + 15 * line));
    // The empty black loading surface of 45 x 41 is shown as 100 x 91.
    ASSERT_TRUE(WaitUntil([&] { return Shot().At(box.x + 50, box.y + 45) == 0x000000u; }, 10s));
    const Image shot = Shot();
    EXPECT_LT(Red(shot.At(box.x + 50, box.y + 90)), 120);
    EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 96)));
    EXPECT_GT(Ink(shot, PicturePanel(192, 36).x, PicturePanel(192, 36).y, 101, 13), 20);  // "45 * 41"
  }
  EXPECT_FALSE(dialog_->WaitForExit(0ms));
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(WineDialogTest, KindTogglesRebuildTheListAndTheCount) {
  const auto red = std::string("\x00\x00\xFF", 3);
  std::string bmp = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  for (const uint32_t v : {54u + 96u, 0u, 54u, 40u, 8u, 4u, 1u | 24u << 16, 0u, 0u, 0u, 0u, 0u, 0u}) put32(v);
  for (int i = 0; i < 32; ++i) bmp += red;
  for (const char* name : {"a.bmp", "b.bmp"}) WriteBytes(pictures_ / name, bmp);
  WriteBytes(pictures_ / "c.gif", "GIF89a");
  WriteBytes(pictures_ / "d.jpg", "\xFF\xD8");
  WriteBytes(SettingsFile(),
             SettingsText(Choices(" 0", " 5", " 20", " 50", WindowsPath(pictures_), kAllKinds, " 0", " 0", "")));
  Open();
  const Point list = PicturePanel(12, 68), count = PicturePanel(128, 44);
  auto listArea = [&](const Image& shot) { return Area(shot, list.x + 2, list.y + 2, 150, 200); };
  auto countArea = [&](const Image& shot) { return Area(shot, count.x + 2, count.y + 2, 29, 13); };
  const Image full = Shot();
  EXPECT_GT(Ink(full, list.x + 2, list.y + 2, 150, 80), 50);  // four names
  EXPECT_GT(Ink(full, count.x + 2, count.y + 2, 29, 13), 5);  // "4"

  Click(PicturePanel(208 + 6, 192 + 6));  // bmp off: two names left
  const Image fewer = Shot();
  EXPECT_NE(listArea(fewer), listArea(full));
  EXPECT_NE(countArea(fewer), countArea(full));
  EXPECT_GT(Ink(fewer, list.x + 2, list.y + 2, 150, 80), 20);

  for (const int kind : {1, 2, 3}) Click(PicturePanel(224 + 8, 192 + 20 * kind + 6));  // the rest off, by caption
  const Image none = Shot();
  EXPECT_EQ(Ink(none, list.x + 2, list.y + 2, 150, 200), 0);
  EXPECT_EQ(Ink(none, count.x + 3, count.y + 3, 27, 11), 0);

  for (const int kind : {0, 1, 2, 3}) Click(PicturePanel(208 + 6, 192 + 20 * kind + 6));
  const Image again = Shot();
  EXPECT_EQ(listArea(again), listArea(full));
  EXPECT_EQ(countArea(again), countArea(full));
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(WineDialogTest, ClickableControlsShowTheHandAndTheLinkItsOwn) {
  // A sound file as the source, so that the file button is enabled.
  const fs::path song = folder_ / "song.WAV";
  WriteBytes(song, "RIFF");
  WriteBytes(SettingsFile(),
             SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 2", " 0", WindowsPath(song))));
  Open();
  const ShownPointer hand{32, 32, 12, 1}, linkHand{32, 32, 12, 10};
  struct Case {
    const char* control;
    Point at;
    ShownPointer expected;
  };
  for (const Case& c : {Case{"ﾗﾝﾀﾞﾑ", MotionPanel(40 + 10, 56 + 6), hand},
                        Case{"*.jpg mark", PicturePanel(208 + 6, 232 + 6), hand},
                        Case{"ﾌｧｲﾙ名", MusicPanel(208 + 46, 52 + 8), hand},
                        Case{"the list", PicturePanel(12 + 60, 68 + 100), hand},
                        Case{"a scroll bar", MotionPanel(32 + 40, 176 + 8), hand},
                        Case{"the link", Frame(332 + 20, 304 + 7), linkHand}}) {
    MoveTo(Frame(200, 330));  // the marble between the panels: the arrow
    EXPECT_TRUE(WaitUntil([&] { return !(CurrentPointer() == c.expected); }, 5s)) << c.control;
    MoveTo(c.at);
    EXPECT_TRUE(WaitUntil([&] { return CurrentPointer() == c.expected; }, 5s))
        << c.control << ": " << CurrentPointer();
  }
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
