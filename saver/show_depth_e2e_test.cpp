// The show on X screens that are not 24 bits deep, for real: the built
// program on an Xvfb of 16, 15 and 30 bits shows the striped picture in its
// colours as on a 24-bit screen; on an 8-bit screen it says once why it
// cannot, and a key still ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "saver/testing/host_testing.h"
#include "saver/testing/show_screen.h"
#include "toolkit/testing/shown_colours.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace saver {
namespace {

using namespace std::chrono_literals;

int Xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return toolkit::testing::RunCommand(argv);
}

// What the show's window shows: how many pixels are lit, and how many of
// those are one of the picture's band colours (as near as the screen's bits
// allow), read back through the window's colour map.
struct Seen {
  int lit = 0;
  int bands = 0;
};

Seen Look(unsigned long window) {
  Seen seen;
  for (const uint32_t colour : toolkit::testing::CaptureShownColours(window).pixels) {
    if (!Lit(colour)) continue;
    ++seen.lit;
    for (const uint32_t band : kBands) {
      if (Distance(colour, band) <= 10) {
        ++seen.bands;
        break;
      }
    }
  }
  return seen;
}

// The show on a fresh server of `depth` bits, looked at once the picture
// is well in view, then ended with a key.
Seen ShowAtDepth(int depth) {
  toolkit::testing::XvfbServer server(320, 240, {"-screen", "0", "320x240x" + std::to_string(depth)});
  testing::HostedShowFolder folder;
  auto show = testing::StartShow(folder, {"/s"});
  Seen seen;
  toolkit::testing::WaitUntil(
      [&] {
        const unsigned long window = toolkit::testing::FindWindowByCaption("Pelmora_Main");
        if (window == 0) return false;
        seen = Look(window);
        return seen.bands > 3000;
      },
      10s);
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  EXPECT_TRUE(show->WaitForExit(3s)) << depth << " bits: a key did not end the show";
  EXPECT_EQ(show->ExitStatus(), 0) << depth << " bits";
  return seen;
}

TEST(ShowDepthTest, SixteenFifteenAndThirtyBitScreensShowWhatTwentyFourBitsShows) {
  const Seen reference = ShowAtDepth(24);
  ASSERT_GT(reference.bands, 3000) << "the 24-bit screen shows no picture";
  const double referenceShare = double(reference.bands) / reference.lit;
  for (const int depth : {16, 15, 30}) {
    const Seen seen = ShowAtDepth(depth);
    EXPECT_GT(seen.bands, 3000) << depth << " bits: the picture is not shown";
    // The mirror's rows are the picture's colours too: the same share of
    // what is lit as on 24 bits.
    EXPECT_NEAR(double(seen.bands) / std::max(1, seen.lit), referenceShare, 0.1) << depth << " bits";
  }
}

TEST(ShowDepthTest, APaletteScreenSaysWhyOnceAndAKeyStillEnds) {
  toolkit::testing::XvfbServer server(320, 240, {"-screen", "0", "320x240x8"});
  testing::HostedShowFolder folder;
  toolkit::testing::TempFolder logs;
  const std::string log = logs / "stderr.txt";
  toolkit::testing::ChildProcess show({folder.Binary(), "/s"},
                                      {{"SDL_AUDIODRIVER", "dummy"}, {"XSCREENSAVER_WINDOW", "\x7f<unset>"}}, "", log);
  ASSERT_TRUE(toolkit::testing::WaitUntil([] { return toolkit::testing::CaptionShown("Pelmora_Main"); }, 10s));
  // Long enough for the show to have tried every picture.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Xdotool({"key", "space"}), 0);
  ASSERT_TRUE(show.WaitForExit(3s)) << "a key did not end the show";
  EXPECT_EQ(show.ExitStatus(), 0);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t count = 0;
  for (size_t at = text.find("cannot show pictures on this X screen"); at != std::string::npos;
       at = text.find("cannot show pictures on this X screen", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

}  // namespace
}  // namespace saver
