// What only the show on Wayland has, for real: the built program, in a
// folder of its own with its settings and generated pictures, runs on a
// headless sway of the test's own with two outputs of different sizes
// (outputs that come, go, stall or switch off; a compositor that dies or
// does not answer). grim's screenshots are judged by the same checks as the
// X11 show's. The cases every window system shares are the written-once
// scenarios (show_scenarios_e2e_test.cpp, run here on Wayland too).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/library_writers.h"
#include "imaging/testing/picture_writers.h"
#include "saver/testing/show_driver.h"
#include "saver/testing/show_screen.h"
#include "settings/settings.h"
#include "toolkit/testing/sway_session.h"
#include "toolkit/testing/x_session.h"

namespace saver {
namespace {

using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::Image;
using toolkit::testing::SwaySession;

constexpr uint32_t kBareOutput = 0x3F3F3F;  // sway's own background where no surface is
constexpr char kUnset[] = "\x7f<unset>";

bool AllBlack(const Image& shot) {
  if (shot.pixels.empty()) return false;
  for (const uint32_t p : shot.pixels) {
    if (p != 0) return false;
  }
  return true;
}

bool AnyLit(const Image& shot) {
  for (const uint32_t p : shot.pixels) {
    if (Lit(p) && p != kBareOutput) return true;
  }
  return false;
}

void Save(const Image& shot, const std::string& name) {
  if (const char* folder = std::getenv("PELMORA_SCREENSHOTS")) shot.SavePpm(std::string(folder) + "/" + name);
}

// The program's folder in /tmp: a copy of the built pelmora, its settings
// file beside it and a picture folder, filled as the scenarios fill theirs.
// The tests start the program themselves, on their compositor.
class ProgramFolder final : public testing::ShowFolder {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/pelmora-wayland-show-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directory(Pictures());
    std::filesystem::copy_file(PELMORA_BINARY, Binary());
  }
  ~ProgramFolder() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  std::string Binary() const { return root_ + "/pelmora"; }
  std::string SettingsFile() const override { return root_ + "/" + settings::kFileName; }
  std::string Pictures() const override { return root_ + "/pictures"; }
  std::string ProgramPath(const std::string& path) const override { return path; }

 private:
  std::string root_;
};

class WaylandShowTest : public ::testing::Test {
 protected:
  explicit WaylandShowTest(int width = 320, int height = 240, int secondWidth = 400, int secondHeight = 300,
                           bool wholeRepaints = true)
      : sway_(width, height, wholeRepaints) {
    second_ = sway_.AddOutput(secondWidth, secondHeight);
  }

  // Starts the show (with no X display to fall back on) and waits until it
  // covers the outputs.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments,
                                      std::map<std::string, std::string> environment = {},
                                      bool waitForSurfaces = true) {
    std::vector<std::string> argv{folder_.Binary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const auto& [name, value] : sway_.Environment()) environment.emplace(name, value);
    environment.emplace("SDL_AUDIODRIVER", "dummy");
    environment.emplace("DISPLAY", kUnset);
    auto child = std::make_unique<ChildProcess>(argv, environment, "", errors_);
    if (waitForSurfaces) {
      EXPECT_TRUE(toolkit::testing::WaitUntil(
          [&] {
            for (const auto& output : sway_.Outputs()) {
              const Image shot = sway_.Screenshot(output);
              if (shot.pixels.empty() || shot.At(0, 0) == kBareOutput) return false;
            }
            return true;
          },
          10s))
          << "the show's surfaces did not cover the outputs";
    }
    return child;
  }

  Image WaitForPicture(const std::string& output, std::chrono::milliseconds timeout = 10s) {
    Image shot;
    toolkit::testing::WaitUntil(
        [&] {
          shot = sway_.Screenshot(output);
          return AnyLit(shot);
        },
        timeout);
    return shot;
  }

  std::string Errors() const {
    std::ifstream in(errors_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  SwaySession sway_;
  std::string second_;
  ProgramFolder folder_;
  std::string errors_ = folder_.Root() + "/errors.txt";
};

// The same screen checks as on X11, on each output in turn: the show on the
// first output or the one PELMORA_OUTPUT names, at that output's own size,
// the other output black.
TEST_F(WaylandShowTest, PictureAndMirrorOnEitherOfTwoOutputsOfDifferentSizes) {
  folder_.WriteSettings(10, 0, 0);
  folder_.AddStripedPicture("stripes.bmp");
  ASSERT_EQ(second_, "HEADLESS-2");
  const struct {
    const char* chosen;  // PELMORA_OUTPUT, or null
    const char* shows;
    const char* black;
    int width;
    int height;
  } kCases[] = {
      {nullptr, "HEADLESS-1", "HEADLESS-2", 320, 240},
      {"HEADLESS-2", "HEADLESS-2", "HEADLESS-1", 400, 300},
      {"NO-SUCH-OUTPUT", "HEADLESS-1", "HEADLESS-2", 320, 240},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen != nullptr ? c.chosen : "no output named");
    std::map<std::string, std::string> environment;
    if (c.chosen != nullptr) environment["PELMORA_OUTPUT"] = c.chosen;
    auto show = Start({"/s"}, environment);
    WaitForPicture(c.shows);
    std::this_thread::sleep_for(1800ms);
    const Image first = sway_.Screenshot(c.shows);
    Save(first, std::string("wayland_") + c.shows + "_first.ppm");
    std::this_thread::sleep_for(500ms);
    const Image second = sway_.Screenshot(c.shows);
    Save(second, std::string("wayland_") + c.shows + "_second.ppm");
    CheckGlide(first, second, c.width, c.height);
    const Image other = sway_.Screenshot(c.black);
    Save(other, std::string("wayland_") + c.black + "_black.ppm");
    EXPECT_TRUE(AllBlack(other)) << c.black << " is not black";
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(2s));
    EXPECT_EQ(show->ExitStatus(), 0);
    // A name no output has is said, with the names there are.
    const bool unknown = c.chosen != nullptr && std::string(c.chosen) == "NO-SUCH-OUTPUT";
    EXPECT_EQ(Errors().find("pelmora: PELMORA_OUTPUT=NO-SUCH-OUTPUT names no output; the outputs are HEADLESS-1, "
                            "HEADLESS-2; the show is on HEADLESS-1\n") != std::string::npos,
              unknown)
        << Errors();
  }
}

// The pointer's positions are the compositor's layout: a movement along one
// axis from one output onto the next and back is no movement along both
// (keys, clicks, the ripple and the movements on one output are the
// written-once scenarios', show_scenarios_e2e_test.cpp).
TEST_F(WaylandShowTest, AMovementAlongOneAxisAcrossBothOutputsLeavesTheScreenSaver) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  // The seat's pointer, there before the show starts, as a mouse would be.
  toolkit::testing::VirtualPointer pointer;
  ASSERT_TRUE(pointer.Ready());
  pointer.Move(100, 100);
  auto show = Start({"/s"});
  std::this_thread::sleep_for(300ms);
  for (const double dx : {150.0, 300.0, -400.0, 200.0}) {
    pointer.Move(dx, 0);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(show->WaitForExit(600ms)) << "a movement along one axis ended the show";
  pointer.Move(1, 1);
  ASSERT_TRUE(show->WaitForExit(3s)) << "a two-axis movement did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0);
}

TEST_F(WaylandShowTest, SigtermEndsAtOnceWithStatusZero) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  WaitForPicture("HEADLESS-1");
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// An output switched off calls back for no frame: the show's frames go on
// on its own beat, and a key or SIGTERM still ends it at once.
TEST_F(WaylandShowTest, AnOutputSwitchedOffStallsNeitherAKeyNorSigterm) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "a key" : "SIGTERM");
    auto show = Start({"/s"});
    WaitForPicture("HEADLESS-1");
    ASSERT_EQ(sway_.Message({"output", "HEADLESS-1", "dpms", "off"}), 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(show->Exited());
    std::unique_ptr<ChildProcess> typing;
    if (byKey) {
      typing = toolkit::testing::TypeKey("space");
    } else {
      show->Signal(SIGTERM);
    }
    ASSERT_TRUE(show->WaitForExit(3s)) << "the show outlasted its end while its output was off";
    EXPECT_EQ(show->ExitStatus(), 0);
    ASSERT_EQ(sway_.Message({"output", "HEADLESS-1", "dpms", "on"}), 0);
  }
}

// Two outputs repainted only where damaged, as on a real screen: every
// pixel of each is the show's own (black about the picture), never the
// compositor's background showing through.
class WaylandShowDamageTest : public WaylandShowTest {
 protected:
  WaylandShowDamageTest() : WaylandShowTest(320, 240, 400, 300, false) {}
};

TEST_F(WaylandShowDamageTest, EveryOutputIsBlackToItsEdgesAroundThePicture) {
  folder_.WriteSettings(10, 0, 0);
  folder_.AddSolidPicture("red.bmp", 0xFF0000);
  // Twice each: the compositor's buffers that miss a frame are not the same
  // ones every time.
  for (const char* chosen : {"HEADLESS-1", "HEADLESS-2", "HEADLESS-1", "HEADLESS-2"}) {
    SCOPED_TRACE(std::string("the picture on ") + chosen);
    auto show = Start({"/s"}, {{"PELMORA_OUTPUT", chosen}}, false);
    ASSERT_TRUE(AnyLit(WaitForPicture(chosen)));
    for (const std::string& output : sway_.Outputs()) {
      SCOPED_TRACE(output);
      Image shot;
      // Nothing of the compositor's grey once the surfaces are up...
      const bool covered = toolkit::testing::WaitUntil(
          [&] {
            shot = sway_.Screenshot(output);
            return !shot.pixels.empty() && std::count(shot.pixels.begin(), shot.pixels.end(), kBareOutput) == 0;
          },
          5s);
      EXPECT_TRUE(covered) << "the compositor's grey shows on " << output;
      // ...nor later, while the glide goes on and the picture's surface has
      // taken frames into every buffer of the compositor's.
      std::this_thread::sleep_for(1500ms);
      shot = sway_.Screenshot(output);
      Save(shot, std::string("wayland_edges_") + chosen + "_" + output + ".ppm");
      ASSERT_FALSE(shot.pixels.empty());
      EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), kBareOutput), 0)
          << "pixels of the compositor's grey on " << output;
      if (output != chosen) {
        EXPECT_TRUE(AllBlack(shot)) << output << " is not black";
      }
    }
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(2s));
  }
}

// A folder of nothing but the newer kinds on Wayland: the PNG, WebP and HEIC
// show one after another on the first output, the broken WebP skipped.
TEST_F(WaylandShowTest, AFolderOfPngWebpAndHeicShowsEachInTurn) {
  namespace pictures = imaging::testing;
  folder_.WriteSettings(40, 0, 0, {"0", "0", "0", "0", "1"});
  const std::pair<const char*, uint32_t> shown[] = {
      {"a_red.png", 0xE02020}, {"c_green.webp", 0x20D020}, {"d_blue.heic", 0x2020E0}};
  const auto solid = [](uint32_t colour) { return pictures::SolidPixels(96, 64, colour); };
  ASSERT_TRUE(pictures::WriteBytes(folder_.Pictures() + "/a_red.png", pictures::EncodePng(solid(0xE02020))));
  ASSERT_TRUE(pictures::WriteBytes(folder_.Pictures() + "/c_green.webp", pictures::EncodeWebp(solid(0x20D020))));
  ASSERT_TRUE(pictures::WriteBytes(folder_.Pictures() + "/d_blue.heic", pictures::EncodeHeif(solid(0x2020E0))));
  const auto webp = pictures::EncodeWebp(solid(0xFFFF00));
  ASSERT_TRUE(pictures::WriteBytes(folder_.Pictures() + "/b_broken.webp",
                                   std::vector<uint8_t>(webp.begin(), webp.begin() + long(webp.size() / 2))));
  auto show = Start({"/s"});
  const std::string first = sway_.Outputs().front();
  for (const auto& [name, colour] : shown) {
    Image seen;
    const bool came = toolkit::testing::WaitUntil(
        [&] {
          seen = sway_.Screenshot(first);
          return std::any_of(seen.pixels.begin(), seen.pixels.end(),
                             [&](uint32_t p) { return Distance(p, colour) <= 24; });
        },
        30s);
    Save(seen, std::string("wayland_newer_kinds_") + name + ".ppm");
    EXPECT_TRUE(came) << name << " never showed";
    EXPECT_FALSE(std::any_of(seen.pixels.begin(), seen.pixels.end(), [](uint32_t p) { return Distance(p, 0xFFFF00) <= 24; }))
        << "the broken file's yellow";
  }
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// A compositor that stops for a while (a busy desktop, a debugger, SIGSTOP)
// holds every buffer of the show's: once it goes on, so does the glide.
TEST_F(WaylandShowTest, TheGlideGoesOnAfterTheCompositorStalled) {
  folder_.WriteSettings(40, 0, 0);
  folder_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  ASSERT_TRUE(AnyLit(WaitForPicture("HEADLESS-1")));
  for (const auto stall : {300ms, 1000ms, 5000ms}) {
    SCOPED_TRACE(std::to_string(stall.count()) + " ms stalled");
    ASSERT_EQ(kill(sway_.Pid(), SIGSTOP), 0);
    // The length of the stall is what is tested.
    std::this_thread::sleep_for(stall);
    ASSERT_EQ(kill(sway_.Pid(), SIGCONT), 0);
    const Image resumed = sway_.Screenshot("HEADLESS-1");
    ASSERT_FALSE(resumed.pixels.empty());
    Image later;
    const bool moving = toolkit::testing::WaitUntil(
        [&] {
          later = sway_.Screenshot("HEADLESS-1");
          return !later.pixels.empty() && AnyLit(later) && later.pixels != resumed.pixels;
        },
        5s);
    Save(resumed, "wayland_stall_" + std::to_string(stall.count()) + "_resumed.ppm");
    Save(later, "wayland_stall_" + std::to_string(stall.count()) + "_later.ppm");
    EXPECT_TRUE(moving) << "the picture stands still after the compositor went on";
    EXPECT_FALSE(show->Exited());
  }
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

// The frames the picture's surface took, from the client's own protocol log
// (WAYLAND_DEBUG): the time of each attach to the surface attached most.
std::vector<double> PictureAttachTimes(const std::string& log) {
  std::map<std::string, std::vector<double>> bySurface;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t attach = line.find(".attach(");
    const size_t surface = line.find("-> wl_surface@");
    if (attach == std::string::npos || surface == std::string::npos || line.empty() || line[0] != '[') continue;
    const double ms = std::strtod(line.c_str() + 1, nullptr);
    bySurface[line.substr(surface, attach - surface)].push_back(ms);
  }
  std::vector<double> most;
  for (const auto& [name, times] : bySurface) {
    if (times.size() > most.size()) most = times;
  }
  return most;
}

// The show draws at its output's rate: a frame for each of the compositor's
// frame callbacks, never two for one.
TEST_F(WaylandShowTest, ThePictureTakesAtMostOneFrameForEachRefreshOfItsOutput) {
  folder_.WriteSettings(40, 20, 100);
  folder_.AddStripedPicture("stripes.bmp");
  for (const int hertz : {30, 20}) {
    SCOPED_TRACE(std::to_string(hertz) + " Hz");
    ASSERT_EQ(sway_.Message({"output", "HEADLESS-1", "mode", "320x240@" + std::to_string(hertz) + "Hz"}), 0);
    std::string described;
    sway_.Message({"-t", "get_outputs"}, &described);
    ASSERT_NE(described.find("\"refresh\": " + std::to_string(hertz * 1000)), std::string::npos) << described;
    std::filesystem::remove(errors_);
    auto show = Start({"/s"}, {{"WAYLAND_DEBUG", "client"}});
    ASSERT_TRUE(AnyLit(WaitForPicture("HEADLESS-1")));
    // Frames are counted over the two seconds that follow, by the log's
    // own clock.
    std::this_thread::sleep_for(2500ms);
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(3s));
    const std::vector<double> times = PictureAttachTimes(Errors());
    ASSERT_GE(times.size(), 10u);
    const double from = times[times.size() / 4];
    const int frames = static_cast<int>(std::count_if(times.begin(), times.end(),
                                                      [&](double t) { return t >= from && t < from + 1000.0; }));
    EXPECT_LE(frames, hertz + hertz / 10 + 1) << "frames in one second on a " << hertz << " Hz output";
    EXPECT_GE(frames, 1);
  }
}

TEST_F(WaylandShowTest, AnOutputAddedWhileTheShowRunsTurnsBlack) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  const std::string third = sway_.AddOutput(200, 150);
  ASSERT_FALSE(third.empty());
  Image shot;
  EXPECT_TRUE(toolkit::testing::WaitUntil(
      [&] {
        shot = sway_.Screenshot(third);
        return AllBlack(shot);
      },
      5s))
      << "the added output is not black";
  Save(shot, "wayland_added.ppm");
  // And the show goes on on its own output.
  EXPECT_TRUE(AnyLit(WaitForPicture("HEADLESS-1")));
  EXPECT_FALSE(show->Exited());
}

TEST_F(WaylandShowTest, TheCompositorKilledEndsTheShowAtOnceWithAMessageAndStatusOne) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  auto show = Start({"/s"});
  WaitForPicture("HEADLESS-1");
  sway_.Kill();
  ASSERT_TRUE(show->WaitForExit(2s)) << "the show outlived its compositor";
  EXPECT_EQ(show->ExitStatus(), 1);
  EXPECT_NE(Errors().find("compositor"), std::string::npos) << Errors();
}

// A pointer over the show is drawn only where the show lets it: hidden in
// the screen saver, the compositor's own without a command line.
TEST_F(WaylandShowTest, PointerIsHiddenOverTheScreenSaversSurfaces) {
  folder_.WriteSettings();
  toolkit::testing::VirtualPointer pointer;
  ASSERT_TRUE(pointer.Ready());
  for (const bool screenSaver : {false, true}) {
    SCOPED_TRACE(screenSaver ? "/s" : "no command line");
    // Onto the second output, where no picture is: anything lit there is
    // the pointer.
    pointer.Move(-5000, -5000);
    pointer.Move(500, 100);
    auto show = Start(screenSaver ? std::vector<std::string>{"/s"} : std::vector<std::string>{});
    // Along one axis only: the screen saver stays.
    pointer.Move(20, 0);
    Image shot;
    const bool lit = toolkit::testing::WaitUntil(
        [&] {
          shot = sway_.Screenshot(second_, true);
          for (const uint32_t p : shot.pixels) {
            if (p != 0) return true;
          }
          return false;
        },
        1s);
    Save(shot, std::string("wayland_pointer_") + (screenSaver ? "s" : "none") + ".ppm");
    EXPECT_EQ(lit, !screenSaver) << (screenSaver ? "the pointer shows" : "no pointer drawn");
    EXPECT_FALSE(show->Exited());
    show->Signal(SIGTERM);
    ASSERT_TRUE(show->WaitForExit(2s));
  }
}

// The choice of window system: PELMORA_BACKEND=x11 keeps the show off
// Wayland; where neither answers, the show and the dialog end at once and
// say so.
TEST_F(WaylandShowTest, X11WhenAskedAndAMessageWhereNeitherAnswersForTheShowOrTheDialog) {
  folder_.WriteSettings();
  {
    auto show = Start({"/s"}, {{"PELMORA_BACKEND", "x11"}}, false);
    ASSERT_TRUE(show->WaitForExit(5s));
    EXPECT_EQ(show->ExitStatus(), 1);
    EXPECT_NE(Errors().find("DISPLAY is not set"), std::string::npos) << Errors();
  }
  {
    auto show = Start({"/s"}, {{"WAYLAND_DISPLAY", "pelmora-no-such-socket"}}, false);
    ASSERT_TRUE(show->WaitForExit(5s));
    EXPECT_EQ(show->ExitStatus(), 1);
    EXPECT_NE(Errors().find("WAYLAND_DISPLAY=pelmora-no-such-socket"), std::string::npos) << Errors();
  }
  // The settings dialog is an X11 program: without Xwayland it cannot open.
  {
    auto dialog = Start({"/c"}, {}, false);
    ASSERT_TRUE(dialog->WaitForExit(5s));
    EXPECT_EQ(dialog->ExitStatus(), 1);
    EXPECT_NE(Errors().find("the settings dialog needs an X display (under Wayland, Xwayland's)"), std::string::npos)
        << Errors();
  }
}

// A Wayland socket that takes connections and never answers, as a
// compositor busy with other clients for seconds does.
class SilentCompositor {
 public:
  SilentCompositor() {
    char pattern[] = "/tmp/pelmora-silent-XXXXXX";
    runtime_ = mkdtemp(pattern);
    chmod(runtime_.c_str(), 0700);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", runtime_.c_str(), kName);
    ready_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(listener_, 4) == 0;
  }
  ~SilentCompositor() {
    for (const int fd : accepted_) close(fd);
    if (listener_ >= 0) close(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }
  bool Ready() const { return ready_; }
  std::map<std::string, std::string> Environment() const {
    return {{"XDG_RUNTIME_DIR", runtime_}, {"WAYLAND_DISPLAY", kName}};
  }
  std::string Socket() const { return runtime_ + "/" + kName; }
  // Takes the next connection within `limit`; it is kept open, unanswered.
  bool Accept(std::chrono::milliseconds limit) {
    pollfd watch{listener_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(limit.count())) != 1) return false;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    accepted_.push_back(fd);
    return true;
  }

 private:
  static constexpr char kName[] = "wayland-pelmora-silent";
  std::string runtime_;
  int listener_ = -1;
  bool ready_ = false;
  std::vector<int> accepted_;
};

// A compositor that took the connection is given time to answer (a busy
// desktop's answers a new client after seconds); SIGTERM still ends the
// wait at once, and one that never answers is named when the show gives up.
TEST(WaylandShowStartTest, ACompositorThatTakesTheConnectionIsWaitedForButNotForever) {
  ProgramFolder folder;
  folder.WriteSettings();
  folder.AddStripedPicture("stripes.bmp");
  const std::string errors = folder.Root() + "/errors.txt";
  for (const bool signalled : {true, false}) {
    SCOPED_TRACE(signalled ? "SIGTERM while waiting" : "no answer at all");
    SilentCompositor compositor;
    ASSERT_TRUE(compositor.Ready());
    std::map<std::string, std::string> environment = compositor.Environment();
    environment["SDL_AUDIODRIVER"] = "dummy";
    environment["DISPLAY"] = kUnset;
    ChildProcess show({folder.Binary(), "/s"}, environment, "", errors);
    ASSERT_TRUE(compositor.Accept(10s)) << "the show did not connect";
    // Longer than a start was given before: a busy compositor's answer
    // may come this late.
    EXPECT_FALSE(show.WaitForExit(3s)) << "the show gave up on a compositor that took its connection";
    if (signalled) {
      show.Signal(SIGTERM);
      ASSERT_TRUE(show.WaitForExit(2s)) << "SIGTERM did not end the wait for the compositor";
      EXPECT_EQ(show.ExitStatus(), 128 + SIGTERM);
      continue;
    }
    ASSERT_TRUE(show.WaitForExit(15s)) << "the show waited for a silent compositor without end";
    EXPECT_EQ(show.ExitStatus(), 1);
    std::ifstream in(errors);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(said.find("the Wayland compositor at " + compositor.Socket() + " took the connection but did not answer within 10 s"),
              std::string::npos)
        << said;
  }
}

// Outputs that go: a sway nested in another, whose outputs are windows of
// the outer one, closed to take an output away.
class WaylandShowOutputGoneTest : public ::testing::Test {
 protected:
  WaylandShowOutputGoneTest() : outer_(800, 300), inner_(&outer_) {}

  std::unique_ptr<ChildProcess> Start(const std::string& output) {
    std::map<std::string, std::string> environment = inner_.Environment();
    environment["SDL_AUDIODRIVER"] = "dummy";
    environment["DISPLAY"] = kUnset;
    environment["PELMORA_OUTPUT"] = output;
    return std::make_unique<ChildProcess>(std::vector<std::string>{folder_.Binary(), "/s"}, environment, "",
                                          folder_.Root() + "/errors.txt");
  }

  Image WaitFor(const std::string& output, const std::function<bool(const Image&)>& want) {
    Image shot;
    toolkit::testing::WaitUntil(
        [&] {
          shot = inner_.Screenshot(output);
          return want(shot);
        },
        10s);
    return shot;
  }

  SwaySession outer_;
  SwaySession inner_;
  ProgramFolder folder_;
};

TEST_F(WaylandShowOutputGoneTest, TheShowMovesToTheFirstOutputLeftWhenItsOwnGoesAndABlackOneGoesQuietly) {
  folder_.WriteSettings();
  folder_.AddStripedPicture("stripes.bmp");
  const std::string second = inner_.AddOutput(400, 300);
  const std::string third = inner_.AddOutput(400, 300);
  ASSERT_EQ(second, "WL-2");
  ASSERT_EQ(third, "WL-3");
  auto show = Start(second);
  const Image before = WaitFor(second, AnyLit);
  ASSERT_TRUE(AnyLit(before)) << "no picture on " << second;
  EXPECT_TRUE(AllBlack(WaitFor("WL-1", AllBlack)));
  // A black output goes: nothing else changes.
  inner_.RemoveOutput(third);
  ASSERT_TRUE(toolkit::testing::WaitUntil([&] { return inner_.Outputs().size() == 2; }, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(show->Exited());
  EXPECT_TRUE(AnyLit(WaitFor(second, AnyLit)));
  // The show's own output goes: the show goes on on WL-1.
  inner_.RemoveOutput(second);
  const Image after = WaitFor("WL-1", AnyLit);
  Save(after, "wayland_moved.ppm");
  EXPECT_TRUE(AnyLit(after)) << "the show did not move to WL-1";
  std::ifstream errors(folder_.Root() + "/errors.txt");
  const std::string said(std::istreambuf_iterator<char>(errors), {});
  EXPECT_EQ(said.find("pelmora:"), std::string::npos) << said.substr(said.size() > 3000 ? said.size() - 3000 : 0);
  EXPECT_FALSE(show->Exited());
  show->Signal(SIGTERM);
  ASSERT_TRUE(show->WaitForExit(2s));
  EXPECT_EQ(show->ExitStatus(), 0);
}

}  // namespace
}  // namespace saver
