#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/settings.h"
#include "toolkit/testing/temp_folder.h"

namespace settings {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

TEST(IniDocument, MatchesNamesWithoutCaseAndIgnoresBlanksAroundValues) {
  const auto document = IniDocument::Parse(
      "[other]\r\nKey=wrong\r\n[ SECTION ]\r\n  mixedKEY  =   some value  \r\nempty=\r\n[Section]\nlater=x\n");
  EXPECT_EQ(document.Get("Section", "MixedKey"), "some value");
  EXPECT_EQ(document.Get("section", "empty"), "");
  EXPECT_EQ(document.Get("Section", "missing"), std::nullopt);
  EXPECT_EQ(document.Get("Missing", "key"), std::nullopt);
  // Only the first section of a name is read.
  EXPECT_EQ(document.Get("Section", "later"), std::nullopt);
}

TEST(IniDocument, RewritesAnExistingKeyInPlaceAndAppendsNewKeysToTheirSection) {
  auto document = IniDocument::Parse("; note\r\n[Section]\r\nA= 1\r\nB= 2\r\n\r\n[Next]\r\nC=3\r\n");
  document.Set("SECTION", "a", " 9");
  document.Set("Section", "D", "new");
  document.Set("Fresh", "E", "e");
  EXPECT_EQ(document.Serialize(),
            "; note\r\n[Section]\r\nA= 9\r\nB= 2\r\nD=new\r\n\r\n[Next]\r\nC=3\r\n[Fresh]\r\nE=e\r\n");
}

TEST(IniDocument, WritesCp932AndFallsBackToUtf8WithAMarkOnlyWhenItMust) {
  IniDocument document;
  document.Set("Section", "BGMﾌｧｲﾙ", "/home/a/曲.mp3");
  EXPECT_EQ(document.Serialize(), "[Section]\r\nBGM\xCC\xA7\xB2\xD9=/home/a/\x8B\xC8.mp3\r\n");

  document.Set("Section", "BGMﾌｧｲﾙ", "/home/a/Björk.mp3");
  const std::string utf8 = document.Serialize();
  EXPECT_EQ(utf8, "\xEF\xBB\xBF[Section]\r\nBGMﾌｧｲﾙ=/home/a/Björk.mp3\r\n");
  EXPECT_EQ(IniDocument::Parse(utf8).Get("Section", "BGMﾌｧｲﾙ"), "/home/a/Björk.mp3");
}

TEST(IniValues, ALongValueComesBackWhole) {
  TempFolder folder;
  const std::string file = folder / "Pelmora.ini";
  const std::string longPath = "/" + std::string(600, 'p');
  ASSERT_TRUE(WriteIniValue("Section", "画像のﾌｫﾙﾀﾞ", longPath, file));
  EXPECT_EQ(ReadIniValue("Section", "画像のﾌｫﾙﾀﾞ", file), longPath);
  EXPECT_EQ(ReadIniValue("Section", "画像のﾌｫﾙﾀﾞ", folder / "missing.ini"), "");
}

TEST(IniValues, AFailedWriteIsReportedAndLeavesNothingBehind) {
  TempFolder folder;
  // The target is a folder: the rename onto it fails after the temporary
  // file was written.
  const std::string file = folder.MakeFolder("Pelmora.ini");
  EXPECT_FALSE(WriteIniValue("Section", "a", "b", file));
  EXPECT_FALSE(WriteIniValue("Section", "a", "b", folder / "no/such/folder/Pelmora.ini"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++entries;
  EXPECT_EQ(entries, 1);
}

#ifndef _WIN32
// Windows files have attributes instead (see toolkit/files_win32_test.cpp).
TEST(IniValues, SavingKeepsThePermissionsOfTheFileItReplaces) {
  TempFolder folder;
  const std::string file = folder.Write("Pelmora.ini", "[Section]\r\n");
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(WriteIniValue("Section", "a", "b", file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(file), "[Section]\r\na=b\r\n");
}
#endif

}  // namespace
}  // namespace settings
