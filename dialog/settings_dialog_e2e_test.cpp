// The settings dialog for real: `pelmora /c` on an Xvfb of its own, driven by
// xdotool clicks and key presses, checked through the settings file it writes
// and through screenshots of its window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/picture.h"
#include "imaging/readers.h"
#include "imaging/testing/picture_writers.h"
#include "toolkit/testing/x_session.h"
#include "toolkit/text_encoding.h"

// Xlib last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using toolkit::testing::CaptureScreen;
using toolkit::testing::ChildProcess;
using toolkit::testing::FindWindowByCaption;
using toolkit::testing::Image;
using toolkit::testing::RunCommand;
using toolkit::testing::WaitUntil;
using toolkit::testing::XvfbServer;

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

// A copy of the program in a folder of its own, beside its settings file,
// with a folder of generated pictures.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmora-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::copy_file(PELMORA_BINARY, folder_ / "pelmora");
    fs::permissions(folder_ / "pelmora", fs::perms::owner_all);
    pictures_ = folder_ / "pictures";
    fs::create_directory(pictures_);
  }
  void TearDown() override {
    dialog_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path SettingsFile() const { return folder_ / "Pelmora.ini"; }

  // A picture made by ImageMagick: `drawing` is the arguments "convert" takes before the file name.
  void MakePicture(const std::string& name, const std::vector<std::string>& drawing, const fs::path& in = {}) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), drawing.begin(), drawing.end());
    argv.push_back(((in.empty() ? pictures_ : in) / name).string());
    ASSERT_EQ(RunCommand(argv), 0) << name;
  }

  // Starts the dialog and waits until it stands drawn on the screen.
  void Open(std::map<std::string, std::string> environment = {}) {
    for (int attempt = 1;; ++attempt) {
      dialog_ = std::make_unique<ChildProcess>(std::vector<std::string>{(folder_ / "pelmora").string(), "/c"},
                                               environment);
      const bool shown = WaitUntil(
          [&] { return (window_ = FindWindowByCaption(kCaption)) != 0 || dialog_->WaitForExit(0ms); }, 10s);
      // Xvfb servers that start at the same moment (parallel tests) can lose
      // the socket of one of them, and the dialog then cannot reach its
      // display ("Can't open display", status 1). A fresh server cures it.
      if (shown && window_ == 0 && dialog_->ExitStatus() == 1 && attempt < 3) {
        server_.reset();
        server_.emplace();
        continue;
      }
      ASSERT_NE(window_, 0u) << "the dialog "
                             << (dialog_->Exited() ? "ended with " + std::to_string(dialog_->ExitStatus()) : "runs")
                             << " on " << server_->Display();
      break;
    }
    // Drawn once the marble is in place over the black of a new window.
    ASSERT_TRUE(WaitUntil(
        [&] {
          const Image shot = CaptureScreen(window_);
          return shot.width == 553 && shot.height == 489 && IsMarble(shot.At(5, 300));
        },
        10s));
  }

  static bool IsMarble(uint32_t c) {
    using toolkit::testing::Blue;
    using toolkit::testing::Green;
    using toolkit::testing::Red;
    return Red(c) > 110 && Red(c) < 235 && std::abs(Red(c) - Blue(c)) < 25 && std::abs(Red(c) - Green(c)) < 25;
  }

  void Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    ASSERT_EQ(RunCommand(arguments), 0);
  }
  void MoveTo(Point p) { Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)}); }
  void Click(Point p) {
    MoveTo(p);
    Xdotool({"click", "1"});
    // Let the dialog handle the click before the next one.
    std::this_thread::sleep_for(100ms);
  }
  void PressKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"key", "--delay", "40"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Xdotool(argv);
  }
  void Type(const std::string& text) { Xdotool({"type", "--delay", "30", text}); }

  // Types a path into the open chooser titled `title` and confirms it.
  void ChooseInChooser(const std::string& title, const std::string& path) {
    unsigned long chooser = 0;
    ASSERT_TRUE(WaitUntil([&] { return (chooser = FindWindowByCaption(title)) != 0 && Viewable(chooser); }, 10s))
        << title;
    // Without a window manager nobody gives the chooser the keyboard: a click
    // into its empty file list does.
    std::this_thread::sleep_for(500ms);
    Xdotool({"mousemove", "--window", std::to_string(chooser), "450", "300", "click", "1"});
    std::this_thread::sleep_for(300ms);
    // A typed "/" opens the location field (and may be swallowed by it), so
    // the whole field is replaced by the path.
    Type("/");
    std::this_thread::sleep_for(500ms);
    PressKeys({"ctrl+a"});
    Type(path);
    std::this_thread::sleep_for(300ms);
    PressKeys({"Return"});
    // The chooser hides its window when it is done.
    ASSERT_TRUE(WaitUntil([&] { return !Viewable(chooser); }, 10s)) << title;
  }

  static bool Viewable(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XWindowAttributes attributes{};
    const bool viewable = XGetWindowAttributes(display, window, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
    XCloseDisplay(display);
    return viewable;
  }

  // Waits for the dialog to end and returns its exit status.
  int WaitForExit() {
    EXPECT_TRUE(dialog_->WaitForExit(10s));
    return dialog_->ExitStatus();
  }

  // Asks the dialog to close as its close box would.
  void RequestClose() { toolkit::testing::SendCloseRequest(window_); }

  Image Shot() { return CaptureScreen(window_); }

  std::optional<XvfbServer> server_{std::in_place};
  fs::path folder_;
  fs::path pictures_;
  std::unique_ptr<ChildProcess> dialog_;
  unsigned long window_ = 0;
};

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
  for (uint32_t c : Area(shot, x, y, w, h)) ink += toolkit::testing::Red(c) < 90 && toolkit::testing::Blue(c) < 90;
  return ink;
}

const std::vector<std::string> kAllKinds = {" 1", " 1", " 1", " 1"};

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

// The viewable top-level windows of the display other than `except`.
int OtherViewableWindows(unsigned long except) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  int viewable = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (children[i] != except && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable && attributes.width > 50) {
        ++viewable;
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return viewable;
}

Atom AtomNamed(const char* name) {
  Display* display = XOpenDisplay(nullptr);
  const Atom atom = display != nullptr ? XInternAtom(display, name, False) : 0;
  if (display != nullptr) XCloseDisplay(display);
  return atom;
}

TEST_F(DialogTest, SettingsSavesEveryChoiceMadeWithMouseAndKeyboard) {
  const fs::path second = folder_ / "chosen pictures";
  fs::create_directory(second);
  MakePicture("one.bmp", {"-size", "20x10", "xc:red"}, second);
  const fs::path song = folder_ / "song.MP3";
  WriteBytes(song, "not really music");
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open();

  Click(MotionPanel(40 + 10, 56 + 6));   // "ﾗﾝﾀﾞﾑ"
  Click(MotionPanel(32 + 89 - 8, 112 + 8));  // slide speed: right arrow, twice
  Click(MotionPanel(32 + 89 - 8, 112 + 8));
  Click(MotionPanel(32 + 89 - 20, 176 + 8));  // wave size: the track right of the thumb
  Click(MotionPanel(32 + 6, 240 + 8));        // wave speed: left arrow
  Click(PicturePanel(224 + 8, 212 + 6));      // "*.gif" off
  Click(MusicPanel(140 + 10, 12 + 6));        // "音楽CD" enables the repeat box
  Click(MusicPanel(188 + 8, 8 + 10));
  PressKeys({"ctrl+a", "BackSpace"});
  Type("7");
  Click(MusicPanel(140 + 20, 52 + 6));        // "MP3、MAV" enables the file button
  Click(MusicPanel(208 + 46, 52 + 8));        // "ﾌｧｲﾙ名"
  ChooseInChooser("ﾌｧｲﾙを開く", song.string());
  Click(PicturePanel(16 + 50, 44 + 8));       // "ﾌｫﾙﾀﾞで指定..."
  ChooseInChooser("ﾌｫﾙﾀﾞをｸﾘｯｸして選択状態にしてから ＯＫ を押してください", second.string());

  // "設定": pressed on the button, released away from it.
  MoveTo(Frame(332 + 46, 332 + 8));
  Xdotool({"mousedown", "1"});
  MoveTo(Frame(200, 300));
  Xdotool({"mouseup", "1"});
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()),
            SettingsText(Choices(" 1", " 7", " 25", " 49", second.string(), {" 1", " 0", " 1", " 1"}, " 2", " 7",
                              song.string())));
}

TEST_F(DialogTest, CancelAndTheCloseBoxLeaveTheFileUntouched) {
  const std::string original =
      SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 1", " 3", ""));
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "cancel");
    WriteBytes(SettingsFile(), original);
    Open();
    Click(MotionPanel(40 + 10, 56 + 6));    // "ﾗﾝﾀﾞﾑ"
    Click(PicturePanel(208 + 6, 192 + 6));  // the "*.bmp" mark
    Click(PicturePanel(200 + 40, 276 + 8)); // "ｸﾘｱ"
    if (closeBox) {
      RequestClose();
    } else {
      Click(Frame(432 + 46, 332 + 8));
    }
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadBytes(SettingsFile()), original);
  }
}

TEST_F(DialogTest, AFileThatCannotBeWrittenIsNamedAndTheDialogStaysOpen) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  const std::string original = ReadBytes(SettingsFile());
  // A folder where the file should be makes every write fail, even for root.
  fs::remove(SettingsFile());
  fs::create_directory(SettingsFile());
  Open();
  EXPECT_EQ(OtherViewableWindows(window_), 0);
  Click(Frame(332 + 46, 332 + 8));  // "設定"
  // A message box says so; the dialog stays.
  EXPECT_TRUE(WaitUntil([&] { return OtherViewableWindows(window_) == 1; }, 5s));
  EXPECT_FALSE(dialog_->WaitForExit(100ms));
  EXPECT_NE(FindWindowByCaption(kCaption), 0u);
  PressKeys({"Return"});  // acknowledges the message
  EXPECT_TRUE(WaitUntil([&] { return OtherViewableWindows(window_) == 0; }, 5s));
  Click(Frame(432 + 46, 332 + 8));  // "ｷｬﾝｾﾙ" still works
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(fs::is_directory(SettingsFile()));
}

TEST_F(DialogTest, AReadOnlyFileIsNotReplacedAndTheMessageSaysSo) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  const std::string original = ReadBytes(SettingsFile());
  fs::permissions(SettingsFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Open();
  Click(MotionPanel(32 + 89 - 17 - 3, 112 + 8));  // a change to save
  Click(Frame(332 + 46, 332 + 8));  // "設定"
  EXPECT_TRUE(WaitUntil([&] { return OtherViewableWindows(window_) == 1; }, 5s));
  EXPECT_FALSE(dialog_->WaitForExit(100ms));
  PressKeys({"Return"});
  EXPECT_TRUE(WaitUntil([&] { return OtherViewableWindows(window_) == 0; }, 5s));
  Click(Frame(432 + 46, 332 + 8));  // "ｷｬﾝｾﾙ"
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadBytes(SettingsFile()), original);
  EXPECT_EQ(fs::status(SettingsFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Names an archive from the other platform leaves: Shift_JIS bytes in a folder
// named so too, kept by the settings file's UTF-8 form as they are.
TEST_F(DialogTest, AFolderOfShiftJisNamesIsListed) {
  const fs::path folder = folder_ / "\x8E\xCA\x90\x5E";
  fs::create_directory(folder);
  const std::string kana[] = {"\x83\x65", "\x83\x58", "\x83\x67", "\x8E\xCA", "\x90\x5E",
                              "\x97\xB7", "\x8D\x73", "\x89\xC4", "\xE3\x81", "\x81\x60"};
  MakePicture("first.jpg", {"-size", "8x8", "xc:blue"}, folder);
  for (int i = 0; i < 40; ++i) fs::copy_file(folder / "first.jpg", folder / (kana[i % 10] + kana[(i * 7 + 3) % 10] + std::to_string(i) + ".jpg"));
  fs::remove(folder / "first.jpg");
  WriteBytes(SettingsFile(), "\xEF\xBB\xBF[Section]\r\n画像のﾌｫﾙﾀﾞ=" + folder.string() + "\r\n");
  Open();
  const Point list = PicturePanel(12, 68), count = PicturePanel(128, 44);
  const Image shot = Shot();
  EXPECT_GT(Ink(shot, list.x + 2, list.y + 2, 165, 200), 200);  // a list full of names
  EXPECT_GT(Ink(shot, count.x + 2, count.y + 2, 29, 13), 5);     // "40"
  shot.SavePpm((folder_ / "shift_jis.ppm").string());
  Click(Frame(332 + 46, 332 + 8));  // "設定" saves the folder back as it is
  EXPECT_EQ(WaitForExit(), 0);
  const std::string saved = ReadBytes(SettingsFile());
  EXPECT_NE(saved.find("画像のﾌｫﾙﾀﾞ=" + folder.string() + "\r\n"), std::string::npos) << saved;
}

TEST_F(DialogTest, TheOpenedDialogShowsItsControlsWhereTheLayoutPutsThem) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  Open();
  const Image shot = Shot();
  ASSERT_EQ(shot.width, 553);
  ASSERT_EQ(shot.height, 489);
  shot.SavePpm((folder_ / "dialog.ppm").string());

  // Sunken borders of the content box and of the three panels.
  struct Box {
    int x, y, w, h;
  };
  for (const Box& b : {Box{0, 0, 553, 489}, Box{14, 14, 313, 341}, Box{338, 14, 197, 269}, Box{14, 366, 521, 109}}) {
    EXPECT_EQ(shot.At(b.x, b.y), 0xA0A0A0u) << b.x << "," << b.y;
    EXPECT_EQ(shot.At(b.x + 1, b.y + 1), 0x696969u) << b.x << "," << b.y;
    EXPECT_EQ(shot.At(b.x + b.w - 1, b.y + b.h - 1), 0xFFFFFFu) << b.x << "," << b.y;
    EXPECT_TRUE(IsMarble(shot.At(b.x + b.w - 3, b.y + b.h - 3))) << "marble reaches the corner of " << b.x;
  }
  // The list is white; the empty preview box is light grey with a raised edge.
  const Point list = PicturePanel(12 + 40, 68 + 40);
  EXPECT_EQ(shot.At(list.x, list.y), 0xFFFFFFu);
  const Point preview = PicturePanel(192, 52);
  EXPECT_EQ(shot.At(preview.x, preview.y), 0xE3E3E3u);
  EXPECT_EQ(shot.At(preview.x + 1, preview.y + 1), 0xFFFFFFu);
  EXPECT_EQ(shot.At(preview.x + 50, preview.y + 50), 0xE0E0E0u);
  EXPECT_EQ(shot.At(preview.x + 99, preview.y + 99), 0x696969u);
  // Button faces are blue, header plates light grey.
  using toolkit::testing::Blue;
  using toolkit::testing::Red;
  for (const Point face : {Frame(332 + 10, 328 + 15), Frame(432 + 10, 328 + 15), PicturePanel(12 + 4, 40 + 15),
                           PicturePanel(196 + 4, 272 + 15), MusicPanel(208 + 4, 48 + 15)}) {
    EXPECT_GT(Blue(shot.At(face.x, face.y)), Red(shot.At(face.x, face.y)) + 40) << face.x << "," << face.y;
  }
  const uint32_t plate = shot.At(MotionPanel(12 + 3, 8 + 3).x, MotionPanel(12 + 3, 8 + 3).y);
  EXPECT_GT(Red(plate), 200);
  // Check marks on (blue centre), the dotted option mark red.
  const Point kind = PicturePanel(208 + 6, 192 + 6);
  EXPECT_GT(Blue(shot.At(kind.x, kind.y)), Red(shot.At(kind.x, kind.y)) + 60);
  const Point sequential = MotionPanel(24 + 6, 36 + 6);
  EXPECT_GT(Red(shot.At(sequential.x, sequential.y)), Blue(shot.At(sequential.x, sequential.y)) + 80);

  // Kept out of the task bar, with its own 32 x 32 icon.
  const auto state = WindowProperty(window_, "_NET_WM_STATE", XA_ATOM);
  EXPECT_NE(std::find(state.begin(), state.end(), static_cast<long>(AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"))),
            state.end());
  const auto icon = WindowProperty(window_, "_NET_WM_ICON", XA_CARDINAL);
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);

  // Japanese glyphs, not boxes: each of these single characters leaves ink,
  // and no two look the same.
  const std::vector<Point> glyphs = {MotionPanel(12, 116), MotionPanel(124, 116), MotionPanel(12, 180),
                                     MotionPanel(124, 180)};  // 遅 速 小 大
  std::vector<std::vector<uint32_t>> seen;
  for (const Point g : glyphs) {
    EXPECT_GT(Ink(shot, g.x, g.y, 13, 13), 10) << g.x << "," << g.y;
    seen.push_back(Area(shot, g.x, g.y, 13, 13));
  }
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " and " << j;
}

TEST_F(DialogTest, ClickableControlsShowTheHandAndTheLinkItsOwn) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 2", " 0", "")));
  Open();
  const ShownPointer hand{32, 32, 12, 1}, linkHand{32, 32, 12, 10};
  struct Case {
    const char* control;
    Point at;
    ShownPointer expected;
  };
  const Case cases[] = {
      {"order caption", MotionPanel(40 + 10, 56 + 6), hand},
      {"order mark", MotionPanel(24 + 6, 36 + 6), hand},
      {"kind mark", PicturePanel(208 + 6, 212 + 6), hand},
      {"kind caption", PicturePanel(224 + 8, 232 + 6), hand},
      {"folder button", PicturePanel(16 + 50, 44 + 8), hand},
      {"file list", PicturePanel(12 + 50, 68 + 50), hand},
      {"wave size bar", MotionPanel(32 + 40, 176 + 8), hand},
      {"music source caption", MusicPanel(140 + 10, 32 + 6), hand},
      {"file button", MusicPanel(208 + 46, 52 + 8), hand},
      {"OK button", Frame(332 + 46, 332 + 8), hand},
      {"link", Frame(332 + 30, 304 + 7), linkHand},
  };
  for (const Case& c : cases) {
    MoveTo(c.at);
    EXPECT_TRUE(WaitUntil([&] { return CurrentPointer() == c.expected; }, 2s))
        << c.control << ": " << CurrentPointer();
    // Off the control, over the bare marble, the pointer is the default one again.
    MoveTo(Frame(300, 440));
    EXPECT_TRUE(WaitUntil([&] { return !(CurrentPointer() == c.expected); }, 2s)) << c.control;
  }
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(DialogTest, KindTogglesRebuildTheListAndTheCount) {
  for (const char* name : {"a.bmp", "b.bmp"}) MakePicture(name, {"-size", "8x8", "xc:red"});
  MakePicture("c.gif", {"-size", "8x8", "xc:green"});
  MakePicture("d.jpg", {"-size", "8x8", "xc:blue"});
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open();
  const Point list = PicturePanel(12, 68), count = PicturePanel(128, 44);
  auto listArea = [&](const Image& shot) { return Area(shot, list.x + 2, list.y + 2, 165, 200); };
  auto countArea = [&](const Image& shot) { return Area(shot, count.x + 2, count.y + 2, 29, 13); };
  const Image full = Shot();
  EXPECT_GT(Ink(full, list.x + 2, list.y + 2, 165, 80), 50);  // four names
  EXPECT_GT(Ink(full, count.x + 2, count.y + 2, 29, 13), 5);  // "4"

  Click(PicturePanel(208 + 6, 192 + 6));  // bmp off: two names left
  const Image fewer = Shot();
  EXPECT_NE(listArea(fewer), listArea(full));
  EXPECT_NE(countArea(fewer), countArea(full));
  EXPECT_GT(Ink(fewer, list.x + 2, list.y + 2, 165, 80), 20);

  for (const int kind : {1, 2, 3}) Click(PicturePanel(224 + 8, 192 + 20 * kind + 6));  // the rest off, by caption
  const Image none = Shot();
  EXPECT_EQ(Ink(none, list.x + 2, list.y + 2, 165, 200), 0);
  EXPECT_EQ(Ink(none, count.x + 3, count.y + 3, 27, 11), 0);

  for (const int kind : {0, 1, 2, 3}) Click(PicturePanel(208 + 6, 192 + 20 * kind + 6));
  const Image again = Shot();
  EXPECT_EQ(listArea(again), listArea(full));
  EXPECT_EQ(countArea(again), countArea(full));
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(DialogTest, PreviewShowsA200By100PictureAs100By50WithItsSize) {
  MakePicture("wide.bmp", {"-size", "200x100", "xc:red", "-fill", "blue", "-draw", "rectangle 100,0 199,99"});
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open();
  const Point size = PicturePanel(192, 36), box = PicturePanel(192, 52);
  EXPECT_EQ(Ink(Shot(), size.x, size.y, 101, 13), 0);  // emptied at load
  Click(PicturePanel(12 + 30, 68 + 8));                  // the list's only line
  ASSERT_TRUE(WaitUntil([&] { return Shot().At(box.x + 25, box.y + 25) == 0xFF0000u; }, 5s));
  const Image shot = Shot();
  EXPECT_EQ(shot.At(box.x + 75, box.y + 25), 0x0000FFu);
  EXPECT_EQ(shot.At(box.x + 49, box.y + 25), 0xFF0000u);
  EXPECT_EQ(shot.At(box.x + 50, box.y + 25), 0x0000FFu);
  // The raised edge runs around the 100 x 50 picture, and the marble shows below it.
  EXPECT_EQ(shot.At(box.x, box.y + 25), 0xE3E3E3u);
  EXPECT_EQ(shot.At(box.x + 99, box.y + 25), 0x696969u);
  EXPECT_EQ(shot.At(box.x + 50, box.y + 49), 0x696969u);
  EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 60)));
  EXPECT_GT(Ink(shot, size.x, size.y, 101, 13), 20);  // "200 * 100"
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(DialogTest, APictureThatCannotBeLoadedLeavesTheLoadingSurfaceInThePreview) {
  // A JPEG that is no JPEG, and a bitmap whose header claims 60000 x 60000
  // pixels (decoding it would ask for about 10 GB).
  WriteBytes(pictures_ / "broken.jpg", "\xFF\xD8 this is not a picture");
  std::string huge(54, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  const uint32_t offset = 54, header = 40, side = 60000;
  const uint16_t planes = 1, bits = 24;
  std::memcpy(&huge[10], &offset, 4);
  std::memcpy(&huge[14], &header, 4);
  std::memcpy(&huge[18], &side, 4);
  std::memcpy(&huge[22], &side, 4);
  std::memcpy(&huge[26], &planes, 2);
  std::memcpy(&huge[28], &bits, 2);
  WriteBytes(pictures_ / "huge.bmp", huge);
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open();
  const Point box = PicturePanel(192, 52);
  for (const int line : {0, 1}) {
    SCOPED_TRACE(line == 0 ? "broken.jpg" : "huge.bmp");
    Click(PicturePanel(12 + 30, 68 + 8 + 15 * line));
    // The empty black loading surface of 45 x 41 is shown as 100 x 91.
    ASSERT_TRUE(WaitUntil([&] { return Shot().At(box.x + 50, box.y + 45) == 0x000000u; }, 5s));
    const Image shot = Shot();
    EXPECT_EQ(shot.At(box.x + 50, box.y + 90), 0x696969u);
    EXPECT_TRUE(IsMarble(shot.At(box.x + 50, box.y + 96)));
  }
  EXPECT_FALSE(dialog_->WaitForExit(0ms));
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

// The preview is the picture library's own decode at the box's size: the
// same pixels the show's loader gives for the same file, upright, with the
// upright size in the label. Pictures the library refuses leave the last
// preview and its label in place.
TEST_F(DialogTest, ThePreviewShowsWhatTheShowsDecoderMakesOfEachFile) {
  namespace testing = imaging::testing;
  const imaging::Pixels quadrants = testing::QuadrantPixels(60, 40, 0xD02010, 0x10C030, 0x2040D0, 0xF0E040);
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "source.bmp", quadrants));
  MakePicture("a_cmyk.jpg", {(pictures_ / "source.bmp").string(), "-colorspace", "CMYK"});
  std::string space;
  ASSERT_EQ(RunCommand({"identify", "-format", "%[colorspace]", (pictures_ / "a_cmyk.jpg").string()}, &space), 0);
  ASSERT_EQ(space, "CMYK");
  for (const int orientation : {3, 6, 8}) {
    ASSERT_TRUE(testing::WriteJpeg(pictures_ / ("b_exif" + std::to_string(orientation) + ".jpg"), quadrants,
                                   {.exifOrientation = orientation}));
  }
  const std::string source = (pictures_ / "source.bmp").string();
  ASSERT_EQ(RunCommand({"convert", source, "-type", "Palette", "BMP2:" + (pictures_ / "c_os2.bmp").string()}), 0);
  ASSERT_EQ(RunCommand({"convert", source, "-type", "Palette", "-compress", "RLE",
                        "BMP3:" + (pictures_ / "d_rle8.bmp").string()}),
            0);
  testing::WmfDrawing drawing(200, 100);
  drawing.HeaderBox(-10, -10, 210, 110);
  drawing.Rectangle(0, 0, 100, 50, 0xD02010);
  drawing.Rectangle(100, 0, 200, 50, 0x10C030);
  drawing.Rectangle(0, 50, 200, 100, 0x2040D0);
  ASSERT_TRUE(drawing.Write(pictures_ / "e_drawing.wmf"));
  // Compressed data changed from its middle on until the codes no longer
  // make the frame (a FLTK-style reader shows noise there).
  auto gif = testing::EncodeGif(testing::StripedPixels(40, 40, {0xD02010, 0x2040D0, 0x10C030}, 3));
  for (size_t at = gif.size() / 2; at + 2 < gif.size() && imaging::DecodeGif(gif.data(), gif.size()); ++at)
    gif[at] ^= 0xA5;
  ASSERT_FALSE(imaging::DecodeGif(gif.data(), gif.size()));
  ASSERT_TRUE(testing::WriteBytes(pictures_ / "f_broken.gif", gif));
  ASSERT_TRUE(testing::WriteBytes(pictures_ / "g_huge.bmp", testing::BmpClaimingSize(60000, 60000)));
  // Plain pictures of the sizes the labels must name.
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "h_40x60.bmp", testing::SolidPixels(40, 60, 0x808080)));
  ASSERT_TRUE(testing::WriteBmp(pictures_ / "i_220x120.bmp", testing::SolidPixels(220, 120, 0x808080)));
  fs::remove(pictures_ / "source.bmp");
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open();

  const Point box = PicturePanel(192, 52), size = PicturePanel(192, 36);
  const auto label = [&](const Image& shot) { return Area(shot, size.x, size.y, 101, 13); };
  // The box as the library's decode of `name` at the preview's size, on
  // black, inside the raised edge.
  const auto matches = [&](const Image& shot, const imaging::Picture& expected) {
    const imaging::Pixels& p = expected.pixels;
    for (int y = 2; y < p.height - 2; ++y)
      for (int x = 2; x < p.width - 2; ++x) {
        const uint8_t* c = &p.rgba[(size_t(y) * p.width + x) * 4];
        const uint32_t onBlack = uint32_t(c[0] * c[3] / 255) << 16 | uint32_t(c[1] * c[3] / 255) << 8 | c[2] * c[3] / 255;
        if (shot.At(box.x + x, box.y + y) != onBlack) return false;
      }
    return shot.At(box.x + p.width - 1, box.y + p.height / 2) == 0x696969u;
  };
  const std::vector<std::string> lines = {"a_cmyk.jpg", "b_exif3.jpg", "b_exif6.jpg", "b_exif8.jpg", "c_os2.bmp",
                                          "d_rle8.bmp", "e_drawing.wmf", "f_broken.gif", "g_huge.bmp", "h_40x60.bmp",
                                          "i_220x120.bmp"};
  std::map<std::string, std::vector<uint32_t>> labels;
  std::optional<imaging::Picture> shown;
  for (size_t line = 0; line < lines.size(); ++line) {
    const std::string& name = lines[line];
    SCOPED_TRACE(name);
    const auto expected = imaging::LoadPicture((pictures_ / name).string(), imaging::Fit::IntoSquare(100));
    const bool refused = name == "f_broken.gif" || name == "g_huge.bmp";
    ASSERT_EQ(!expected, refused);
    if (expected) shown = expected;
    Click(PicturePanel(12 + 30, 68 + 8 + 14 * static_cast<int>(line)));  // lines 14 pixels apart
    // Each file by itself: one that previews wrong does not hide the others.
    if (!WaitUntil([&] { return matches(Shot(), *shown); }, 10s)) {
      ADD_FAILURE() << "the preview is not the library's decode";
      continue;
    }
    if (!refused) {
      EXPECT_TRUE(matches(Shot(), *expected));
      labels[name] = label(Shot());
    } else {
      EXPECT_EQ(label(Shot()), labels["e_drawing.wmf"]) << "the label stays";
    }
  }
  // Upright sizes: the turned photos read 40 * 60 like a plain 40 x 60
  // picture, the one turned half round 60 * 40; the metafile its header's
  // 220 * 120.
  EXPECT_EQ(labels["b_exif6.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["b_exif8.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["b_exif3.jpg"], labels["a_cmyk.jpg"]);
  EXPECT_NE(labels["b_exif3.jpg"], labels["h_40x60.bmp"]);
  EXPECT_EQ(labels["e_drawing.wmf"], labels["i_220x120.bmp"]);
  // The colours are the pictures' own: the CMYK photo's red quadrant.
  const auto cmyk = imaging::LoadPicture((pictures_ / "a_cmyk.jpg").string(), imaging::Fit::IntoSquare(100));
  ASSERT_TRUE(cmyk);
  EXPECT_LE(testing::ColourDistance(testing::ColourAt(cmyk->pixels, 20, 15), 0xD02010), 8);
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

// A metafile whose decoder hangs holds neither the dialog nor the preview:
// the next line clicked previews at once, and the hung decode, given up,
// never replaces it.
TEST_F(DialogTest, AHangingMetafileDoesNotHoldTheDialog) {
  imaging::testing::WmfDrawing drawing(100, 100);
  drawing.Rectangle(0, 0, 100, 100, 0x00FF00);
  ASSERT_TRUE(drawing.Write(pictures_ / "a_hangs.wmf"));
  MakePicture("b_red.bmp", {"-size", "100x100", "xc:red"});
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures_.string(), kAllKinds, " 0", " 0", "")));
  Open({{"PELMORA_WMF_CHILD_FAULT", "hang"}});
  const Point box = PicturePanel(192, 52);
  const auto started = std::chrono::steady_clock::now();
  Click(PicturePanel(12 + 30, 68 + 8));       // the metafile: its child hangs for its five seconds
  Click(PicturePanel(12 + 30, 68 + 8 + 14));  // the bitmap
  ASSERT_TRUE(WaitUntil([&] { return Shot().At(box.x + 50, box.y + 50) == 0xFF0000u; }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  // Past the child's time limit the bitmap is still there.
  std::this_thread::sleep_until(started + 6s);
  EXPECT_EQ(Shot().At(box.x + 50, box.y + 50), 0xFF0000u);
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

// Paths without blanks (Japanese ones above all) wrap at any character into
// both lines of Folder_Path and lbl_Fname; too long even for two lines, they
// keep their end, the folder's or file's own name, in view. Two paths that
// differ only in their last character must therefore look different.
TEST_F(DialogTest, LongPathsWrapAndKeepTheirOwnNameInView) {
  const fs::path deep = pictures_ / "とても長いフォルダの名前がここに続きます" / "さらに深いところにあるフォルダ" /
                        "もう一つ下のフォルダ" / "家族の写真";
  const Point folder = PicturePanel(12, 300), file = MusicPanel(208, 76);
  std::vector<std::vector<uint32_t>> folders, files;
  for (const char* last : {"一", "二"}) {
    SCOPED_TRACE(last);
    const fs::path pictures = deep.string() + last;
    fs::create_directories(pictures);
    const fs::path song = pictures / ("お気に入りのアルバムから一番長い名前の曲_最後の版" + std::string(last) + ".mp3");
    WriteBytes(song, "not really music");
    WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", pictures.string(), kAllKinds, " 2", " 0",
                                                    song.string())));
    Open();
    const Image shot = Shot();
    shot.SavePpm((folder_ / (std::string("labels") + last + ".ppm")).string());
    // Both lines of each label carry text; lbl_Fname's second line lies
    // whole inside its 25 pixels.
    EXPECT_GT(Ink(shot, folder.x, folder.y, 281, 13), 40);
    EXPECT_GT(Ink(shot, folder.x, folder.y + 15, 281, 13), 40);
    EXPECT_GT(Ink(shot, file.x, file.y, 301, 12), 40);
    EXPECT_GT(Ink(shot, file.x, file.y + 12, 301, 12), 40);
    EXPECT_GT(Ink(shot, file.x, file.y + 20, 301, 5), 10) << "the lower part of the second line";
    // Nothing outside the boxes.
    EXPECT_EQ(Ink(shot, folder.x, folder.y + 29, 281, 4), 0);
    EXPECT_EQ(Ink(shot, file.x + 301, file.y, 8, 25), 0);
    folders.push_back(Area(shot, folder.x, folder.y, 281, 29));
    files.push_back(Area(shot, file.x, file.y, 301, 25));
    Click(Frame(432 + 46, 332 + 8));
    EXPECT_EQ(WaitForExit(), 0);
  }
  EXPECT_NE(folders[0], folders[1]) << "the folder's own name is in view";
  EXPECT_NE(files[0], files[1]) << "the file's own name is in view";
}

TEST_F(DialogTest, AClickIntoEachTrackMovesItsBarByTheLargeStep) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  Open();
  // Just inside the right arrow, well right of each thumb.
  for (const int top : {112, 176, 240}) Click(MotionPanel(32 + 89 - 17 - 3, top + 8));
  Click(Frame(332 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
  const std::string saved = toolkit::Cp932ToUtf8(ReadBytes(SettingsFile()));
  for (const char* line : {"ｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 6\r\n", "波のｻｲｽﾞ= 25\r\n", "波のｽﾋﾟｰﾄﾞ= 60\r\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
}

TEST_F(DialogTest, DraggingTheWaveSpeedThumbMovesItsLabelBeforeTheRelease) {
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  Open();
  const Point label = MotionPanel(144, 240);
  auto labelArea = [&] { return Area(Shot(), label.x + 2, label.y + 2, 25, 13); };
  const auto before = labelArea();
  // The thumb of 0..400 at 50 sits near the left of the track.
  MoveTo(MotionPanel(32 + 17 + 5, 240 + 8));
  Xdotool({"mousedown", "1"});
  MoveTo(MotionPanel(32 + 17 + 20, 240 + 8));
  std::this_thread::sleep_for(200ms);
  const auto during = labelArea();
  EXPECT_NE(during, before);
  Xdotool({"mouseup", "1"});
  Click(Frame(332 + 46, 332 + 8));  // "設定"
  EXPECT_EQ(WaitForExit(), 0);
  const std::string saved = toolkit::Cp932ToUtf8(ReadBytes(SettingsFile()));
  EXPECT_EQ(saved.find("波のｽﾋﾟｰﾄﾞ= 50\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("波のｽﾋﾟｰﾄﾞ= "), std::string::npos) << saved;
}

TEST_F(DialogTest, TheLinkHandsTheHomePageToXdgOpen) {
  const fs::path bin = folder_ / "bin", record = folder_ / "opened.txt";
  fs::create_directory(bin);
  WriteBytes(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$PELMORA_TEST_RECORD\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  WriteBytes(SettingsFile(), SettingsText(Choices(" 0", " 5", " 20", " 50", "", kAllKinds, " 0", " 0", "")));
  Open({{"PATH", bin.string() + ":" + std::getenv("PATH")}, {"PELMORA_TEST_RECORD", record.string()}});
  Click(Frame(332 + 30, 304 + 7));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }, 5s));
  EXPECT_EQ(ReadBytes(record), "https://pelmora.example.org/|");
  Click(Frame(432 + 46, 332 + 8));
  EXPECT_EQ(WaitForExit(), 0);
}

}  // namespace
