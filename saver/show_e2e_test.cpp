// The show for real: the built program, copied into a folder of its own with
// a settings file beside it and generated pictures, runs on its own Xvfb; the
// tests look at the screen and drive the pointer and keyboard with xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_driver_linux.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"
#include "toolkit/testing/other_user.h"
#include "toolkit/testing/screen_watch.h"
#include "toolkit/testing/x_session.h"

// Last: its macros (None, Bool) would clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace saver {
namespace {

namespace pictures = imaging::testing;
using testing::Xdotool;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::testing::Image;

// A show in a host's window ends on the host's SIGTERM by that signal, as
// the host expects of its display modes (ChildProcess: 128 + the signal).
constexpr int kEndedBySigterm = 128 + SIGTERM;

class ShowTest : public ::testing::Test {
 protected:
  explicit ShowTest(std::vector<std::string> xvfbArguments = {}, int width = 1024, int height = 768)
      : driver_(width, height, std::move(xvfbArguments)) {}

  // Starts the show and waits for its window.
  std::unique_ptr<toolkit::testing::ChildProcess> Start(const std::vector<std::string>& arguments,
                                                        bool waitForWindow = true,
                                                        const std::string& xscreensaverWindow = "\x7f<unset>") {
    return driver_.StartWith(arguments, waitForWindow, xscreensaverWindow, extraEnvironment_);
  }

  // Waits until the screen (or a window) shows something lit.
  Image WaitForPicture(unsigned long window = 0, std::chrono::milliseconds timeout = 10s) {
    Image shot;
    toolkit::testing::WaitUntil(
        [&] {
          shot = toolkit::testing::CaptureScreen(window);
          for (const uint32_t p : shot.pixels) {
            if (Lit(p)) return true;
          }
          return false;
        },
        timeout);
    return shot;
  }

  static void Save(const Image& shot, const std::string& name) {
    if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) shot.SavePpm(std::string(folder) + "/" + name);
  }

  testing::LinuxShowDriver driver_;
  // Set in the show's environment as well.
  std::map<std::string, std::string> extraEnvironment_;
};

// A small screen, so that the picture reaches the middle within seconds.
class SmallScreenShowTest : public ShowTest {
 protected:
  SmallScreenShowTest() : ShowTest({}, 320, 240) {}
};

TEST_F(ShowTest, WithNothingToShowTheScreenStaysBlackIdleAndInputStillEnds) {
  struct Case {
    std::vector<std::string> unreadable;  // files in the picture folder, none a picture
    std::vector<std::string> input;      // what ends the show
  };
  const Case cases[] = {
      {{}, {"key", "a"}},
      {{"a.bmp", "b.bmp", "c.bmp"}, {"click", "1"}},
  };
  driver_.WriteSettings();
  for (const Case& c : cases) {
    for (const auto& name : c.unreadable) driver_.AddCorruptPicture(name);
    auto show = Start({"/s"});
    std::this_thread::sleep_for(700ms);
    const Image shot = toolkit::testing::CaptureScreen();
    Save(shot, "show_nothing.ppm");
    int lit = 0;
    for (const uint32_t p : shot.pixels) lit += p != 0 ? 1 : 0;
    EXPECT_EQ(lit, 0) << c.unreadable.size() << " unreadable files: the screen is not all black";
    // Idle, not spinning: well under a tenth of a core over a second.
    const auto cpu = [&show] {
      std::ifstream stat("/proc/" + std::to_string(show->Pid()) + "/stat");
      std::string field;
      for (int i = 0; i < 13 && stat >> field; ++i) {
      }
      long user = 0;
      long system = 0;
      stat >> user >> system;
      return user + system;
    };
    const long before = cpu();
    std::this_thread::sleep_for(1000ms);
    EXPECT_LT(cpu() - before, sysconf(_SC_CLK_TCK) / 10)
        << c.unreadable.size() << " unreadable files: the idle show keeps the processor busy";
    Xdotool(c.input);
    ASSERT_TRUE(show->WaitForExit(3s)) << c.input[0] << " did not end the black show";
    EXPECT_EQ(show->ExitStatus(), 0);
  }
}

TEST_F(ShowTest, ACorruptPictureIsSkippedAndTheOthersShow) {
  driver_.WriteSettings();
  driver_.AddCorruptPicture("a_broken.bmp");
  driver_.AddSolidPicture("b_blue.bmp", 0x2020FF);
  auto show = Start({"/s"});
  const Image shot = WaitForPicture();
  Save(shot, "show_corrupt.ppm");
  bool blue = false;
  for (const uint32_t p : shot.pixels) blue = blue || Distance(p, 0x2020FF) <= 24;
  EXPECT_TRUE(blue) << "the readable picture never showed";
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A folder of nothing but the newer kinds, as a phone or a desktop's
// wallpapers fill one: with only the fifth kind on, the PNG, WebP and HEIC
// show one after another, the broken WebP among them skipped, and the clear
// half of the PNG shows the black behind.
TEST_F(SmallScreenShowTest, AFolderOfPngWebpAndHeicShowsEachInTurn) {
  driver_.WriteSettings(40, 0, 0, {"0", "0", "0", "0", "1"});
  struct Shown {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t colour;
  };
  imaging::Pixels halfClear = pictures::SolidPixels(96, 64, 0xE02020);
  for (int y = 0; y < 64; ++y)
    for (int x = 48; x < 96; ++x) halfClear.rgba[(size_t(y) * 96 + size_t(x)) * 4 + 3] = 0;
  const Shown shown[] = {
      {"a_red.png", pictures::EncodePng(halfClear), 0xE02020},
      {"c_green.webp", pictures::EncodeWebp(pictures::SolidPixels(96, 64, 0x20D020)), 0x20D020},
      {"d_blue.heic", pictures::EncodeHeif(pictures::SolidPixels(96, 64, 0x2020E0)), 0x2020E0},
  };
  for (const Shown& picture : shown) ASSERT_TRUE(pictures::WriteBytes(driver_.Pictures() + "/" + picture.name, picture.bytes));
  const auto webp = pictures::EncodeWebp(pictures::SolidPixels(96, 64, 0xFFFF00));
  ASSERT_TRUE(pictures::WriteBytes(driver_.Pictures() + "/b_broken.webp",
                                   std::vector<uint8_t>(webp.begin(), webp.begin() + long(webp.size() / 2))));
  auto show = Start({"/s"});
  for (const Shown& picture : shown) {
    Image seen;
    const bool came = toolkit::testing::WaitUntil(
        [&] {
          seen = toolkit::testing::CaptureScreen(0);
          return std::any_of(seen.pixels.begin(), seen.pixels.end(),
                             [&](uint32_t p) { return Distance(p, picture.colour) <= 24; });
        },
        30s);
    Save(seen, std::string("show_newer_kinds_") + picture.name + ".ppm");
    EXPECT_TRUE(came) << picture.name << " never showed";
    // Nothing of the broken file's yellow, ever.
    EXPECT_FALSE(std::any_of(seen.pixels.begin(), seen.pixels.end(), [](uint32_t p) { return Distance(p, 0xFFFF00) <= 24; }));
    if (picture.colour == 0xE02020 && came) {
      // The red picture's rows: red, then (its clear half) black, on the
      // row where red shows most.
      int bestRow = 0, bestCount = 0;
      for (int y = 0; y < seen.height; ++y) {
        int count = 0;
        for (int x = 0; x < seen.width; ++x) count += Distance(seen.pixels[size_t(y) * seen.width + x], 0xE02020) <= 24;
        if (count > bestCount) bestCount = count, bestRow = y;
      }
      int lastRed = -1;
      for (int x = 0; x < seen.width; ++x)
        if (Distance(seen.pixels[size_t(bestRow) * seen.width + x], 0xE02020) <= 24) lastRed = x;
      // At the show's height (160 of 240) the picture is 240 wide: its
      // clear half, 120 pixels right of the red, is black where on screen.
      for (int x = lastRed + 4; x < std::min(seen.width, lastRed + 110); ++x)
        EXPECT_FALSE(Lit(seen.pixels[size_t(bestRow) * seen.width + x])) << "the clear half at x " << x;
    }
  }
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(ShowTest, SigtermEndsAtOnceWithStatusZero) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  std::this_thread::sleep_for(500ms);
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A window of another client, standing for a screen-saver host's.
class HostWindow {
 public:
  HostWindow(int width, int height, int x = 10, int y = 10) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~HostWindow() {
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  unsigned long Id() const { return window_; }
  std::string HexId() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window_);
    return text;
  }
  void Resize(int width, int height) {
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
  }
  void Destroy() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
  }
  int RootChildren() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    if (children != nullptr) XFree(children);
    return static_cast<int>(count);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(ShowTest, HostWindowGetsTheShowAtItsOwnSize) {
  driver_.WriteSettings(10, 0, 0);
  driver_.AddStripedPicture("stripes.bmp");
  HostWindow host(640, 480);
  const int topLevels = host.RootChildren();
  auto show = Start({"--window-id", host.HexId()}, false);
  WaitForPicture(host.Id());
  std::this_thread::sleep_for(2500ms);
  const Image shot = toolkit::testing::CaptureScreen(host.Id());
  Save(shot, "show_host.ppm");
  ASSERT_EQ(shot.width, 640);
  // Two thirds of the window's height: 320 rows of picture, 160 of mirror.
  EXPECT_GT(CheckPictureAndMirror(shot, 640, 480).lines, 10);
  // No window of our own on the screen, none with the saver's caption.
  EXPECT_EQ(host.RootChildren(), topLevels);
  EXPECT_FALSE(toolkit::testing::CaptionShown("Pelmora_Main"));
  // Input is the host's: a click and a key change nothing.
  Xdotool({"mousemove", "200", "200", "click", "1"});
  Xdotool({"key", "space"});
  EXPECT_FALSE(show->WaitForExit(500ms));

  // The host grows: the show follows.
  host.Resize(900, 600);
  std::this_thread::sleep_for(2500ms);
  const Image grown = toolkit::testing::CaptureScreen(host.Id());
  Save(grown, "show_host_grown.ppm");
  ASSERT_EQ(grown.height, 600);
  CheckPictureAndMirror(grown, 900, 600);

  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
}

// The preview of XScreenSaver's settings resizes its window as the dialog
// is laid out: the glide goes on from where it stood, in proportion to the
// new size, instead of starting over at the edge after every resize.
TEST_F(ShowTest, AHostWindowsResizeKeepsTheGlidesPlaceInProportion) {
  driver_.WriteSettings(10, 0, 0);  // 60 pixels a second
  driver_.AddStripedPicture("stripes.bmp");
  HostWindow host(400, 300);
  auto show = Start({"--window-id", host.HexId()}, false);
  WaitForPicture(host.Id());
  // Where the picture (a quarter as wide as high, two thirds of the
  // window's height) stands on the way from the left edge to the right one
  // across a window of that size.
  const auto progress = [&](int width, int height) -> std::optional<double> {
    const Image shot = toolkit::testing::CaptureScreen(host.Id());
    if (shot.width != width || shot.height != height) return std::nullopt;
    const auto run = LitRun(shot, height / 6);
    if (!run || run->first == 0 || run->second == width) return std::nullopt;  // not wholly inside
    const double pictureWidth = 2.0 * height / 3.0 / 4.0;
    return (run->first + pictureWidth) / (width + pictureWidth);
  };
  std::this_thread::sleep_for(3s);
  const auto before = progress(400, 300);
  ASSERT_TRUE(before) << "the picture is not wholly inside the window after 3 s";
  host.Resize(600, 450);
  std::optional<double> after;
  ASSERT_TRUE(toolkit::testing::WaitUntil([&] { return (after = progress(600, 450)).has_value(); }, 3s))
      << "the picture is not wholly inside the grown window";
  // Where it stood, give or take a moment's glide (either way, as the
  // direction is drawn at random): not back at an edge.
  EXPECT_NEAR(*after, *before, 0.06);

  // Two resizes to windows of one height: started over, the picture would
  // stand at the same place a second after each.
  std::this_thread::sleep_for(1s);
  const Image first = toolkit::testing::CaptureScreen(host.Id());
  std::this_thread::sleep_for(1s);
  host.Resize(640, 450);
  std::this_thread::sleep_for(1s);
  const Image second = toolkit::testing::CaptureScreen(host.Id());
  Save(first, "show_host_resized_first.ppm");
  Save(second, "show_host_resized_second.ppm");
  const auto a = LitRun(first, 75);
  const auto b = LitRun(second, 75);
  ASSERT_TRUE(a && b);
  EXPECT_GT(std::abs(a->first - b->first), 4) << "the glide started over after a resize";

  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
}

TEST_F(ShowTest, DestroyedHostWindowEndsTheShowCleanly) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  HostWindow host(320, 240);
  auto show = Start({"--window-id", std::to_string(host.Id())}, false);
  WaitForPicture(host.Id());
  host.Destroy();
  ASSERT_TRUE(show->WaitForExit(2s)) << "the show outlived its host window";
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A show that could make no window has nothing to watch and nothing to end
// it: it says so and ends at once, with status 1. Here the host's window
// has gone before the show started.
TEST_F(ShowTest, WithoutAWindowTheShowSaysSoAndEndsWithStatusOne) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  HostWindow gone(320, 240);
  const std::string id = gone.HexId();
  gone.Destroy();
  const std::string log = driver_.Root() + "/stderr.txt";
  toolkit::testing::ChildProcess show({driver_.Binary(), "--window-id", id}, {{"SDL_AUDIODRIVER", "dummy"}}, "",
                                      log);
  ASSERT_TRUE(show.WaitForExit(3s)) << "the show without a window did not end";
  EXPECT_EQ(show.ExitStatus(), 1);
  std::ifstream said(log);
  const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("pelmora: the show could not make its window"), std::string::npos) << text;
}

// Whatever video driver the environment names for SDL, the show's windows
// are X windows: seen on the screen and ended by a key, never drawn off
// screen where nothing could end them.
TEST_F(ShowTest, TheWindowsAreOnTheXServerWhateverSdlDriverTheEnvironmentNames) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  for (const char* driver : {"dummy", "offscreen", "wayland"}) {
    SCOPED_TRACE(driver);
    extraEnvironment_["SDL_VIDEODRIVER"] = driver;
    auto show = Start({"/s"});
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Xdotool({"key", "space"}), 0);
    ASSERT_TRUE(show->WaitForExit(3s)) << "a key did not end the show";
    EXPECT_EQ(show->ExitStatus(), 0);
  }
}

TEST_F(ShowTest, RootModeDrawsInTheHostsWindowOrOnTheRoot) {
  driver_.WriteSettings(10, 0, 0);
  driver_.AddStripedPicture("stripes.bmp");
  // XScreenSaver names its window in the environment.
  {
    HostWindow host(640, 480);
    auto show = Start({"--root"}, false, host.HexId());
    const Image shot = WaitForPicture(host.Id());
    EXPECT_TRUE(LitRun(shot, 100).has_value()) << "nothing drawn in the named window";
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(2s));
    EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
  }
  // Without it, the root window itself, with no window of our own.
  HostWindow probe(1, 1);
  const int topLevels = probe.RootChildren();
  auto show = Start({"--root"}, false);
  const Image shot = WaitForPicture();
  Save(shot, "show_root.ppm");
  EXPECT_TRUE(LitRun(shot, 100).has_value()) << "nothing drawn on the root";
  EXPECT_EQ(probe.RootChildren(), topLevels);
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
}

TEST_F(ShowTest, HostedShowsRunBesideTheOpenDialogAndBesideEachOther) {
  driver_.WriteSettings(10, 0, 0);
  driver_.AddStripedPicture("stripes.bmp");
  toolkit::testing::ChildProcess dialog({driver_.Binary(), "/c"}, {{"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmoraの設定"); }, 10s))
      << "the settings dialog did not open";
  // One host window per monitor, as XScreenSaver makes them, each with its
  // own show: one named in the environment, one on the command line.
  HostWindow left(320, 240, 0, 500);
  HostWindow right(320, 240, 400, 500);
  auto first = Start({"--root"}, false, left.HexId());
  auto second = Start({"--window-id", right.HexId()}, false);
  for (const HostWindow* host : {&left, &right}) {
    const Image shot = WaitForPicture(host->Id());
    Save(shot, host == &left ? "show_beside_dialog_left.ppm" : "show_beside_dialog_right.ppm");
    EXPECT_TRUE(LitRun(shot, 80).has_value()) << "no show in the host window at x " << (host == &left ? 0 : 400);
  }
  EXPECT_FALSE(first->WaitForExit(300ms)) << "a hosted show ended beside the dialog";
  EXPECT_FALSE(second->Exited()) << "a hosted show ended beside another";
  EXPECT_TRUE(toolkit::testing::CaptionShown("Pelmoraの設定"));
  for (auto* show : {first.get(), second.get()}) {
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(2s));
    EXPECT_EQ(show->ExitStatus(), kEndedBySigterm);
  }
}

// True when the process `pid` holds `path` open now: its descriptors name
// what they are open on in /proc.
bool HoldsOpen(pid_t pid, const std::string& path) {
  const fs::path wanted = fs::weakly_canonical(path);
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(fd.path(), unreadable) == wanted) return true;
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(ShowTest, AHostedShowWithNothingToShowSaysWhyOnceAndStaysBlack) {
  struct Case {
    const char* label;
    bool settings;
    std::vector<std::string> corrupt;  // files in the picture folder, none a picture
    std::string says;
  } const cases[] = {
      {"no settings file", false, {}, "no settings file " + driver_.Root() + "/Pelmora.ini"},
      {"an empty folder", true, {}, "the picture folder " + driver_.Pictures() + " (named in " + driver_.Root() +
                                        "/Pelmora.ini) holds no pictures"},
      {"nothing loads", true, {"a.bmp", "b.bmp"},
       // Their headers' sizes are the text's letters: far too large.
       "none of the 2 pictures (.bmp) in the picture folder " + driver_.Pictures() + " (named in " + driver_.Root() +
           "/Pelmora.ini) could be loaded: 2 too large"},
  };
  const std::string log = driver_.Root() + "/stderr.txt";
  for (const Case& c : cases) {
    fs::remove(log);
    if (c.settings) driver_.WriteSettings();
    for (const auto& name : c.corrupt) driver_.AddCorruptPicture(name);
    HostWindow host(320, 240);
    toolkit::testing::ChildProcess show({driver_.Binary(), "--window-id", host.HexId()},
                                        {{"SDL_AUDIODRIVER", "dummy"}}, "", log);
    // Black where the host's window was white, and still running.
    EXPECT_TRUE(toolkit::testing::WaitUntil(
        [&] {
          const Image shot = toolkit::testing::CaptureScreen(host.Id());
          return !shot.pixels.empty() && shot.At(0, 0) == 0 && shot.At(319, 239) == 0 && shot.At(160, 120) == 0;
        },
        10s))
        << c.label << ": the host window did not turn black";
    EXPECT_FALSE(show.WaitForExit(500ms)) << c.label;
    // Grown, the host's window is black to its new corner too.
    host.Resize(400, 300);
    EXPECT_TRUE(toolkit::testing::WaitUntil(
        [&] {
          const Image shot = toolkit::testing::CaptureScreen(host.Id());
          return shot.width == 400 && shot.At(399, 299) == 0 && shot.At(330, 10) == 0 && shot.At(10, 260) == 0;
        },
        5s))
        << c.label << ": the grown part of the host window is not black";
    const std::string said = ReadAll(log);
    EXPECT_EQ(said.find("pelmora: nothing to show: "), 0u) << c.label << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.label << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.label << ": " << said;
    show.Signal(SIGTERM);
    ASSERT_TRUE(show.WaitForExit(2s));
    EXPECT_EQ(show.ExitStatus(), kEndedBySigterm);
  }
}

// An installed program's folder is writable by root alone and open to every
// user: run from there, even root keeps its settings in its own
// configuration folder. A folder that is root's alone is root's own copy.
TEST_F(ShowTest, RootKeepsPerUserSettingsForAnInstalledProgram) {
  const std::string home = driver_.Root() + "/home";
  fs::create_directories(home);
  const std::string log = driver_.Root() + "/stderr.txt";
  const std::pair<fs::perms, std::string> cases[] = {
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
           fs::perms::others_exec,
       home + "/.config/pelmora/Pelmora.ini"},
      {fs::perms::owner_all, driver_.Root() + "/Pelmora.ini"},
  };
  // A hosted show started with that home: what it says first, in `said`.
  const auto startHosted = [&](std::string& said) {
    fs::remove(log);
    HostWindow host(64, 48);
    toolkit::testing::ChildProcess show({driver_.Binary(), "--window-id", host.HexId()},
                                        {{"SDL_AUDIODRIVER", "dummy"}, {"HOME", home}, {"XDG_CONFIG_HOME", ""}},
                                        "", log);
    EXPECT_TRUE(toolkit::testing::WaitUntil([&] { return !ReadAll(log).empty(); }, 10s));
    said = ReadAll(log);
    show.Signal(SIGTERM);
    ASSERT_TRUE(show.WaitForExit(2s));
  };
  for (const auto& [permissions, file] : cases) {
    fs::permissions(driver_.Root(), permissions);
    std::string said;
    startHosted(said);
    EXPECT_NE(said.find("no settings file " + file + ","), std::string::npos) << said;
  }

  // A settings file already beside the installed-looking program was put
  // there on purpose (a build folder): root keeps reading it.
  {
    fs::permissions(driver_.Root(), cases[0].first);
    const std::string beside = driver_.Root() + "/Pelmora.ini";
    std::ofstream(beside, std::ios::binary) << "[Section]\r\n";
    std::string said;
    startHosted(said);
    EXPECT_NE(said.find("the settings file " + beside + " names no picture folder"), std::string::npos) << said;
    fs::remove(beside);
  }

  // Another user's build folder (sudo ~user/build/pelmora), with that user's
  // link beside the program aimed at a file of root's: the folder is not
  // root's own, whatever lies in it, and the file is left alone.
  if (const auto other = toolkit::testing::OtherUser()) {
    const std::string secret = home + "/secret";
    std::ofstream(secret, std::ios::binary) << "root's own\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const std::string beside = driver_.Root() + "/Pelmora.ini";
    fs::create_symlink(secret, beside);
    ASSERT_EQ(::lchown(beside.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chown(driver_.Root().c_str(), other->uid, other->gid), 0);
    std::string said;
    startHosted(said);
    EXPECT_NE(said.find("no settings file " + cases[0].second + ","), std::string::npos) << said;
    ASSERT_EQ(::chown(driver_.Root().c_str(), 0, 0), 0);
    fs::remove(beside);
    EXPECT_EQ(ReadAll(secret), "root's own\n");
  }

  // The settings dialog, run by root for the installed program, says whose
  // settings it writes.
  fs::permissions(driver_.Root(), cases[0].first);
  fs::remove(log);
  toolkit::testing::ChildProcess dialog({driver_.Binary(), "/c"},
                                        {{"SDL_AUDIODRIVER", "dummy"}, {"HOME", home}, {"XDG_CONFIG_HOME", ""}}, "",
                                        log);
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmoraの設定"); }, 10s));
  EXPECT_NE(ReadAll(log).find("running as root: these settings are root's own, in " + cases[0].second),
            std::string::npos)
      << ReadAll(log);
  toolkit::testing::SendCloseRequest(toolkit::testing::FindWindowByCaption("Pelmoraの設定"));
  EXPECT_TRUE(dialog.WaitForExit(5s));
}

// 1024 rows is no multiple of 3: the picture is 682.67 rows high and its top
// lies a twelfth of a row above the screen's.
class SxgaShowTest : public ShowTest {
 protected:
  SxgaShowTest() : ShowTest({}, 1280, 1024) {}
};

TEST_F(SxgaShowTest, OnePixelStripesStayPureRowsOnAScreenNotAMultipleOfThreeHigh) {
  driver_.WriteSettings(10, 20, 100);
  // Already at the shown height, so the decoder leaves the rows alone.
  constexpr uint32_t kRed = 0xFF0000;
  constexpr uint32_t kBlue = 0x0000FF;
  ASSERT_TRUE(pictures::WriteBmp(driver_.Pictures() + "/stripes.bmp", pictures::StripedPixels(300, 683, {kRed, kBlue}, 1)));
  auto show = Start({"/s"});
  WaitForPicture();
  std::this_thread::sleep_for(1500ms);
  const Image shot = toolkit::testing::CaptureScreen();
  Save(shot, "show_stripes_1280x1024.ppm");
  int pictureRows = 0;
  for (int y = 0; y < shot.height; ++y) {
    bool red = false;
    bool blue = false;
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t p = shot.At(x, y);
      // Blended with black along x at the ends, never with the stripe above or below.
      red = red || toolkit::testing::Red(p) > 0;
      blue = blue || toolkit::testing::Blue(p) > 0;
    }
    EXPECT_FALSE(red && blue) << "screen row " << y << " mixes two stripes";
    if (y < 683 && (red || blue)) {
      ++pictureRows;
      EXPECT_EQ(red, y % 2 == 0) << "picture row " << y;
    }
  }
  EXPECT_GT(pictureRows, 600) << "the picture was not on the screen";
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

class TwoMonitorShowTest : public ShowTest {
 protected:
  TwoMonitorShowTest() : ShowTest({"+xinerama", "-screen", "1", "800x600x24"}) {}
};

// The monitors of the display as Xinerama reports them.
std::vector<std::array<int, 4>> Monitors() {
  std::string output;
  toolkit::testing::RunCommand({"xdpyinfo", "-ext", "XINERAMA"}, &output);
  std::vector<std::array<int, 4>> monitors;
  size_t at = 0;
  while ((at = output.find("head #", at)) != std::string::npos) {
    std::array<int, 4> m{};
    if (std::sscanf(output.c_str() + output.find(':', at) + 1, " %dx%d @ %d,%d", &m[2], &m[3], &m[0], &m[1]) == 4) {
      monitors.push_back(m);
    }
    ++at;
  }
  return monitors;
}

int WhiteIn(const Image& shot, const std::array<int, 4>& m) {
  int white = 0;
  for (int y = m[1]; y < m[1] + m[3]; ++y) {
    for (int x = m[0]; x < m[0] + m[2]; ++x) white += shot.At(x, y) == 0xFFFFFF ? 1 : 0;
  }
  return white;
}

TEST_F(TwoMonitorShowTest, EveryMonitorIsCovered) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  const auto monitors = Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  const Image bare = toolkit::testing::CaptureScreen();
  for (const auto& m : monitors) ASSERT_EQ(WhiteIn(bare, m), m[2] * m[3]);

  auto show = Start({"/s"});
  WaitForPicture();
  std::this_thread::sleep_for(500ms);
  const Image shot = toolkit::testing::CaptureScreen();
  Save(shot, "show_two_monitors.ppm");
  for (const auto& m : monitors) {
    EXPECT_EQ(WhiteIn(shot, m), 0) << "the monitor at " << m[0] << "," << m[1] << " is not all covered";
  }
  Xdotool({"key", "space"});
  ASSERT_TRUE(show->WaitForExit(3s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A display of two X screens (no Xinerama: each has its own root), both
// white where nothing covers them.
class TwoXScreenShowTest : public ShowTest {
 protected:
  TwoXScreenShowTest() : ShowTest({"-wr", "-screen", "1", "400x300x24"}, 640, 480) {}

  static unsigned long RootOfScreen(int screen) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const unsigned long root = screen < ScreenCount(display) ? RootWindow(display, screen) : 0;
    XCloseDisplay(display);
    return root;
  }
};

int CountOf(const Image& shot, uint32_t colour) {
  return static_cast<int>(std::count(shot.pixels.begin(), shot.pixels.end(), colour));
}

TEST_F(TwoXScreenShowTest, EveryXScreenIsCoveredTheShowOnTheFirstAndInputThereEndsIt) {
  driver_.WriteSettings();
  driver_.AddStripedPicture("stripes.bmp");
  const unsigned long second = RootOfScreen(1);
  ASSERT_NE(second, 0u);
  const Image bare = toolkit::testing::CaptureScreen(second);
  ASSERT_EQ(bare.width, 400);
  ASSERT_EQ(CountOf(bare, 0xFFFFFF), 400 * 300);

  auto show = Start({"/s"});
  const Image first = WaitForPicture();
  Image other;
  toolkit::testing::WaitUntil(
      [&] {
        other = toolkit::testing::CaptureScreen(second);
        return CountOf(other, 0x000000) == 400 * 300;
      },
      10s);
  Save(first, "show_x_screen_0.ppm");
  Save(other, "show_x_screen_1.ppm");
  EXPECT_EQ(CountOf(first, 0xFFFFFF), 0) << "the first X screen is not all covered";
  EXPECT_EQ(CountOf(other, 0x000000), 400 * 300) << "the second X screen is not all black";
  EXPECT_FALSE(show->Exited());
  // The pointer is hidden over the other screen's black as over the show.
  Xdotool({"mousemove", "--screen", "1", "200", "150"});
  EXPECT_TRUE(toolkit::testing::WaitUntil([] { return !PointerVisible(); }, 5s)) << "a pointer over the black";
  EXPECT_FALSE(show->Exited()) << "the first movement only sets the reference";
  // A click on the other screen ends the show as one on the show's own.
  Xdotool({"click", "1"});
  ASSERT_TRUE(show->WaitForExit(3s));
  EXPECT_EQ(show->ExitStatus(), 0);
  // Both screens as they were.
  EXPECT_TRUE(toolkit::testing::WaitUntil(
      [&] { return CountOf(toolkit::testing::CaptureScreen(second), 0xFFFFFF) == 400 * 300; }, 5s));
}

// The monitor's mode at 30 Hz (a television's, a slow panel's): the show
// draws a frame a refresh, not 60 a second with half thrown away. Counted
// from outside, as frames reach the screen; a busy machine only draws
// fewer.
TEST_F(SmallScreenShowTest, AThirtyHertzMonitorGetsThirtyFramesASecond) {
  using toolkit::testing::RunCommand;
  ASSERT_EQ(RunCommand({"xrandr", "--newmode", "320x240_30", "3.0", "320", "328", "360", "400", "240", "243", "247",
                        "250", "-hsync", "+vsync"}),
            0);
  ASSERT_EQ(RunCommand({"xrandr", "--addmode", "screen", "320x240_30"}), 0);
  ASSERT_EQ(RunCommand({"xrandr", "--output", "screen", "--mode", "320x240_30"}), 0);
  driver_.WriteSettings(40);
  driver_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  WaitForPicture();
  toolkit::testing::ScreenWatch watch;
  std::vector<double> damage;
  constexpr double kSeconds = 3.0;
  watch.Collect(toolkit::testing::ScreenWatch::Now() + kSeconds, &damage);
  // A frame is a burst of puts closer than 4 ms apart.
  int frames = 0;
  for (size_t i = 0; i < damage.size(); ++i) frames += i == 0 || damage[i] - damage[i - 1] > 0.004 ? 1 : 0;
  EXPECT_LE(frames, static_cast<int>(30 * kSeconds * 1.1) + 2) << "more than one frame a refresh";
  EXPECT_GE(frames, 10) << "the show hardly moved";
  EXPECT_FALSE(show->Exited());
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(3s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A decoder made slow on purpose: metafiles whose decoding child hangs until
// its five-second limit. The frame loop never waits for them: a key ends the
// show at once, whether the show waits for its first picture or for the next
// one, and a picture that comes late starts as soon as it is there.
TEST_F(ShowTest, KeysEndTheShowWhileItWaitsForASlowDecode) {
  driver_.WriteSettings();
  driver_.EnableAllKinds();
  for (const char* name : {"a_slow.wmf", "b_slow.wmf", "c_slow.wmf"}) driver_.AddMetafile(name);
  driver_.AddSolidPicture("d_red.bmp", 0xFF0000);
  extraEnvironment_["PELMORA_WMF_CHILD_FAULT"] = "hang";
  for (const char* input : {"key", "click"}) {
    SCOPED_TRACE(input);
    auto show = Start({"/s"});
    std::this_thread::sleep_for(500ms);
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(Xdotool(input == std::string("key") ? std::vector<std::string>{"key", "space"}
                                                  : std::vector<std::string>{"click", "1"}),
              0);
    ASSERT_TRUE(show->WaitForExit(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1500ms) << "the input waited for the decode";
    EXPECT_EQ(show->ExitStatus(), 0);
  }
}

TEST_F(ShowTest, APictureThatComesLateStartsWhenItIsReadyAndSigtermStillEnds) {
  driver_.WriteSettings();
  driver_.EnableAllKinds();
  driver_.AddMetafile("a_slow.wmf");
  driver_.AddSolidPicture("b_red.bmp", 0xFF0000);
  extraEnvironment_["PELMORA_WMF_CHILD_FAULT"] = "hang";
  auto show = Start({"/s"});
  // Black while the metafile's decode runs, then the bitmap glides in.
  std::this_thread::sleep_for(1s);
  int lit = 0;
  for (const uint32_t p : toolkit::testing::CaptureScreen().pixels) lit += Lit(p) ? 1 : 0;
  EXPECT_EQ(lit, 0);
  const Image shot = WaitForPicture(0, 15s);
  bool red = false;
  for (const uint32_t p : shot.pixels) red = red || Distance(p, 0xFF0000) < 40;
  EXPECT_TRUE(red) << "the bitmap after the slow metafile never came";
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A picture file that turns into a FIFO while the show runs (the list was
// made before) would hold whoever opens it until a writer comes. The third
// picture is asked for as soon as the second is on the screen; from then on
// keys and SIGTERM must still end the show, and the show must skip it.
TEST_F(SmallScreenShowTest, AFifoNamedLikeAPictureHoldsNeitherAKeyNorSigterm) {
  driver_.WriteSettings();
  const auto shows = [](uint32_t colour) {
    return toolkit::testing::WaitUntil(
        [&] {
          for (const uint32_t p : toolkit::testing::CaptureScreen().pixels)
            if (Distance(p, colour) < 40) return true;
          return false;
        },
        15s);
  };
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "key" : "SIGTERM");
    std::error_code ignored;
    fs::remove(driver_.Pictures() + "/c_pipe.bmp", ignored);
    driver_.AddSolidPicture("a_red.bmp", 0xFF0000);
    driver_.AddSolidPicture("b_green.bmp", 0x00FF00);
    driver_.AddSolidPicture("c_pipe.bmp", 0x0000FF);
    auto show = Start({"/s"});
    ASSERT_TRUE(shows(0xFF0000));
    fs::remove(driver_.Pictures() + "/c_pipe.bmp");
    ASSERT_EQ(::mkfifo((driver_.Pictures() + "/c_pipe.bmp").c_str(), 0600), 0);
    ASSERT_TRUE(shows(0x00FF00));
    // The FIFO's turn has come once the show held it open, or, as it skips
    // one without waiting, once the first picture comes round again.
    const auto redShown = [] {
      for (const uint32_t p : toolkit::testing::CaptureScreen().pixels)
        if (Distance(p, 0xFF0000) < 40) return true;
      return false;
    };
    ASSERT_TRUE(toolkit::testing::WaitUntil(
        [&] { return HoldsOpen(show->Pid(), driver_.Pictures() + "/c_pipe.bmp") || redShown(); }, 15s))
        << "the show did not come to the FIFO";
    if (byKey) {
      EXPECT_EQ(Xdotool({"key", "space"}), 0);
    } else {
      show->Signal(SIGTERM);
    }
    EXPECT_TRUE(show->WaitForExit(3s)) << "the show did not end";
    if (!show->Exited()) {
      // Set the reader free, so the test ends either way.
      const int writer = ::open((driver_.Pictures() + "/c_pipe.bmp").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ASSERT_TRUE(show->WaitForExit(5s));
    }
    EXPECT_EQ(show->ExitStatus(), 0);
  }
}

}  // namespace
}  // namespace saver
