/*
 * Checks which file name is taken from a sheet, and the life of the temporary folder made for it.
 * The link tests work on real files, pipes and links in a temporary folder.
 */
#include "music/cue_sheet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "toolkit/testing/bounded.h"
#include "toolkit/testing/temp_folder.h"

namespace music {
namespace {

// The refused sheets have no blank after FILE, no closing quote, an empty name or no text at all.
// An absolute name ignores the "/cd" folder.
TEST(CueDataFile, ReadsTheFirstFileLine) {
  const struct {
    const char* sheet;
    std::optional<std::string> file;
  } cases[] = {
      {"FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n", "/cd/disc.bin"},
      {"REM x\r\nfile \"My Disc (1).bin\" BINARY\r\n", "/cd/My Disc (1).bin"},
      {"\xEF\xBB\xBF  FILE plain.bin BINARY\n", "/cd/plain.bin"},
      {"FILE \"/elsewhere/a.bin\" BINARY\nFILE \"b.bin\" BINARY\n", "/elsewhere/a.bin"},
      {"FILE \"sub/a.bin\" MOTOROLA", "/cd/sub/a.bin"},
      {"FILENAME x.bin\n  TRACK 01 AUDIO\n", std::nullopt},
      {"FILE \"open.bin BINARY\n", std::nullopt},
      {"FILE \"\" BINARY\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CueDataFile(c.sheet, "/cd"), c.file) << c.sheet;
}

TEST(CueImageLink, GivesTheSheetTheNameOfItsBinAndCleansUp) {
  toolkit::testing::TempFolder folder;
  folder.Write("a b/other name.bin", std::string(2352, '\0'));
  const std::string cue = folder.Write("a b/sheet.cue", "FILE \"other name.bin\" BINARY\n");
  // Declared outside the block so that the path outlives the link and can be checked after its
  // destructor has run.
  std::string linkFolder;
  {
    CueImageLink link(cue);
    ASSERT_TRUE(link.Valid());
    linkFolder = std::filesystem::path(link.Cue()).parent_path().string();
    EXPECT_EQ(toolkit::testing::ReadFile(linkFolder + "/disc.cue"), "FILE \"other name.bin\" BINARY\n");
    // The size matches the file written above, so disc.bin leads to "other name.bin".
    EXPECT_EQ(toolkit::testing::ReadFile(linkFolder + "/disc.bin").size(), 2352u);
  }
  EXPECT_FALSE(std::filesystem::exists(linkFolder));

  // Here the sheet can be read but its BIN is missing; in the next check the sheet itself is
  // missing.
  EXPECT_FALSE(CueImageLink(folder.Write("gone.cue", "FILE \"gone.bin\" BINARY\n")).Valid());
  EXPECT_FALSE(CueImageLink(folder / "no-such.cue").Valid());
}

// A sheet or a disc image that never answers leaves the CD silent at once.
TEST(CueImageLink, ASheetOrAnImageThatIsNoFileIsRefusedWithoutWaiting) {
  toolkit::testing::TempFolder folder;
  const std::string fifo = folder / "fifo.cue";
  // Opening a pipe for reading normally blocks until someone opens it for writing, so a plain open
  // would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / "fifo.bin").c_str(), 0644), 0);
  // This sheet is an ordinary file, and it is the BIN it names that is a pipe.
  const std::string toFifo = folder.Write("sheet.cue", "FILE \"fifo.bin\" BINARY\n");
  const std::string zero = folder / "zero.cue";
  // Reading /dev/zero never reaches an end, so a reader without a limit would not return.
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& sheet : {fifo, toFifo, zero}) {
    EXPECT_TRUE(toolkit::testing::FinishesWithin(std::chrono::seconds(3), [&] { return !CueImageLink(sheet).Valid(); }))
        << sheet;
  }
}

}  // namespace
}  // namespace music
