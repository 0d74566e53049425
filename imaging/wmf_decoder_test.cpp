#include "imaging/wmf_decoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "imaging/testing/picture_writers.h"
#include "imaging/testing/wmf_child_faults.h"
#include "toolkit/testing/temp_folder.h"

namespace imaging {
namespace {

using testing::ColourAt;

WmfDecodeOptions ChildOptions(std::chrono::milliseconds timeLimit = std::chrono::milliseconds(60000)) {
  return WmfDecodeOptions{"/proc/self/exe", timeLimit};  // this test program, started again
}

class WmfDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sky above, sea below, a sun in the middle: 300 x 150 pixels at 96 dots
    // per inch, drawn in twips (1440 units per inch).
    testing::WmfDrawing drawing(4500, 2250, 1440);
    drawing.Rectangle(0, 0, 4500, 1125, 0x80B0F0);
    drawing.Rectangle(0, 1125, 4500, 2250, 0x104080);
    drawing.Ellipse(1750, 625, 2750, 1625, 0xFFD020);
    path_ = folder_ / "sunset.wmf";
    ASSERT_TRUE(drawing.Write(path_));
  }
  void TearDown() override { ::unsetenv(kWmfChildFaultVariable); }

  toolkit::testing::TempFolder folder_;
  std::string path_;
};

TEST_F(WmfDecoderTest, DrawsAtTheTargetSizeFromTheNaturalProportions) {
  const auto picture = DecodeWmfInChild(path_, Fit::ToHeight(75), ChildOptions());
  ASSERT_TRUE(picture);
  EXPECT_FLOAT_EQ(picture->shownWidth, 150);
  EXPECT_FLOAT_EQ(picture->shownHeight, 75);
  ASSERT_EQ(picture->pixels.width, 150);
  ASSERT_EQ(picture->pixels.height, 75);
  EXPECT_EQ(ColourAt(picture->pixels, 10, 10), 0x80B0F0u);
  EXPECT_EQ(ColourAt(picture->pixels, 10, 65), 0x104080u);
  EXPECT_EQ(ColourAt(picture->pixels, 75, 37), 0xFFD020u);
}

// The header's box frames the picture, whatever the drawing reaches: a
// shape beyond the box is cut off, a box with a margin around the drawing
// keeps it; the natural size is the box's.
TEST_F(WmfDecoderTest, APlaceableHeaderFramesThePicture) {
  testing::WmfDrawing beyond(200, 100);
  beyond.Rectangle(0, 0, 200, 100, 0xD02010);
  beyond.Rectangle(150, 50, 260, 130, 0x10C030);  // reaches out of the box
  ASSERT_TRUE(beyond.Write(folder_ / "beyond.wmf"));
  const auto cut = DecodeWmfInChild(folder_ / "beyond.wmf", Fit::ToHeight(100), ChildOptions());
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->naturalWidth, 200);
  EXPECT_EQ(cut->naturalHeight, 100);
  ASSERT_EQ(cut->pixels.width, 200);
  EXPECT_EQ(ColourAt(cut->pixels, 140, 40), 0xD02010u);
  EXPECT_EQ(ColourAt(cut->pixels, 120, 90), 0xD02010u);
  EXPECT_EQ(ColourAt(cut->pixels, 175, 75), 0x10C030u);
  EXPECT_EQ(ColourAt(cut->pixels, 199, 99), 0x10C030u);

  testing::WmfDrawing margin(200, 100);
  margin.HeaderBox(-20, -10, 220, 110);
  margin.Rectangle(0, 0, 200, 100, 0xD02010);
  ASSERT_TRUE(margin.Write(folder_ / "margin.wmf"));
  const auto framed = DecodeWmfInChild(folder_ / "margin.wmf", Fit::ToHeight(120), ChildOptions());
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->naturalWidth, 240);
  EXPECT_EQ(framed->naturalHeight, 120);
  ASSERT_EQ(framed->pixels.width, 240);
  EXPECT_EQ(ColourAt(framed->pixels, 25, 15), 0xD02010u);
  EXPECT_EQ(ColourAt(framed->pixels, 215, 105), 0xD02010u);
  EXPECT_NE(ColourAt(framed->pixels, 10, 60), 0xD02010u);
  EXPECT_NE(ColourAt(framed->pixels, 230, 60), 0xD02010u);
  EXPECT_NE(ColourAt(framed->pixels, 120, 5), 0xD02010u);
}

TEST_F(WmfDecoderTest, TheProgramItselfIsTheChild) {
  const auto picture = DecodeWmfInChild(path_, Fit::ToHeight(30), WmfDecodeOptions{PELMORA_BINARY});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels.width, 60);
  EXPECT_EQ(ColourAt(picture->pixels, 30, 15), 0xFFD020u);
}

TEST_F(WmfDecoderTest, ACrashingOrHangingChildCostsOnlyThePicture) {
  // The crash gets a limit it cannot reach even where a sanitizer writes
  // its report before the child dies; the hang is cut at its limit.
  struct Case {
    const char* fault;
    LoadFailure why;
    std::chrono::milliseconds limit;
  };
  for (const auto& [fault, why, limit] : {Case{"crash", LoadFailure::kBroken, std::chrono::milliseconds(20000)},
                                          Case{"hang", LoadFailure::kTimedOut, std::chrono::milliseconds(300)}}) {
    ::setenv(kWmfChildFaultVariable, fault, 1);
    const auto started = std::chrono::steady_clock::now();
    const auto decoded = DecodeWmfInChild(path_, Fit::ToHeight(75), ChildOptions(limit));
    EXPECT_FALSE(decoded) << fault;
    EXPECT_EQ(decoded.failure, why) << fault << ": " << Describe(decoded.failure);
    // Generously bounded: this checks the kill, not the speed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, limit + std::chrono::seconds(3)) << fault;
  }
  ::unsetenv(kWmfChildFaultVariable);
  EXPECT_TRUE(DecodeWmfInChild(path_, Fit::ToHeight(75), ChildOptions())) << "the next picture decodes again";
}

// The processes whose command line names `path`.
int ProcessesDecoding(const std::string& path) {
  int found = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string line;
    try {
      std::ifstream file(entry.path() / "cmdline", std::ios::binary);
      line.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // a process that ended while it was read (ESRCH)
    }
    found += line.find(kWmfChildSwitch) != std::string::npos && line.find(path) != std::string::npos ? 1 : 0;
  }
  return found;
}

// A program killed while its child hangs on a metafile takes the child
// along: nothing is left running.
TEST_F(WmfDecoderTest, AHangingChildDoesNotOutliveAKilledProgram) {
  ::setenv(kWmfChildFaultVariable, "hang", 1);
  const pid_t program = ::fork();
  if (program == 0) {
    DecodeWmfInChild(path_, Fit::ToHeight(75), ChildOptions(std::chrono::milliseconds(60000)));
    ::_exit(0);
  }
  ::unsetenv(kWmfChildFaultVariable);
  ASSERT_GT(program, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ProcessesDecoding(path_) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ProcessesDecoding(path_), 1) << "the child did not start";
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  while (ProcessesDecoding(path_) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ProcessesDecoding(path_), 0) << "the child outlived its program";
}

TEST_F(WmfDecoderTest, MalformedFilesAndAMissingChildGiveNothing) {
  auto bytes = testing::WmfDrawing(100, 100).Encode();
  std::vector<uint8_t> absurd = bytes;
  // The first record claims to be four billion words long.
  absurd[22 + 18] = absurd[22 + 19] = absurd[22 + 20] = absurd[22 + 21] = 0xFF;
  std::vector<uint8_t> noBox = bytes;
  for (int i = 6; i < 14; ++i) noBox[size_t(i)] = 0;  // bounding box of zero size
  const std::vector<uint8_t> bareHeader(bytes.begin(), bytes.begin() + 22);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : {Case{"absurd.wmf", absurd}, Case{"nobox.wmf", noBox}, Case{"header.wmf", bareHeader}}) {
    const std::string path = folder_ / c.name;
    ASSERT_TRUE(testing::WriteBytes(path, c.bytes));
    const auto decoded = DecodeWmfInChild(path, Fit::ToHeight(75), ChildOptions());
    EXPECT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.failure, LoadFailure::kBroken) << c.name;
  }
  EXPECT_FALSE(DecodeWmfInChild(path_, Fit::ToHeight(75), WmfDecodeOptions{folder_ / "no-such-program"}));
  EXPECT_FALSE(DecodeWmfInChild(folder_ / "missing.wmf", Fit::ToHeight(75), ChildOptions()));
}

}  // namespace
}  // namespace imaging
