#include "pictures/picture_list.h"

#include <gtest/gtest.h>

#include "toolkit/testing/fakes.h"
#include "toolkit/testing/temp_folder.h"

namespace pictures {
namespace {

using toolkit::testing::ScriptedFileSystem;
using toolkit::testing::TempFolder;

constexpr std::array<int16_t, 4> kAllKinds = {1, 1, 1, 1};

std::vector<std::string> Entries(const PictureList& list) {
  return {list.PictureFiles.begin() + 1, list.PictureFiles.begin() + 1 + list.PictureCount};
}

// A read-only file is listed only when read-only is its one attribute. Linux
// and Windows give a file made read-only no other; Wine reports archive on
// every file, so there no read-only file is listed.
bool ReadOnlyAlone(const std::string& path) { return toolkit::RealFileSystem().AttributesOf(path) == toolkit::kReadOnly; }

TEST(BuildPictureList, ListsEnabledKindsOfOrdinaryAndReadOnlyFilesInOrdinalOrder) {
  TempFolder folder;
  folder.Write("Photo.JPG");
  folder.Write("beach.bmp");
  folder.Write("notes.txt");
  folder.Write("locked.gif");
  folder.MakeReadOnly("locked.gif");
  folder.Write(".beach.bmp");          // hidden: never
  folder.MakeFolder("album.jpg");      // a folder named like a picture: never
  folder.Write("album.jpg/inner.jpg");  // nor what lies below

  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  std::vector<std::string> expected{folder / "Photo.JPG", folder / "beach.bmp"};
  if (ReadOnlyAlone(folder / "locked.gif")) expected.push_back(folder / "locked.gif");
  EXPECT_EQ(Entries(list), expected);
}

TEST(BuildPictureList, KindsSwitchedOffOrSetToOtherValuesAreLeftOut) {
  TempFolder folder;
  folder.Write("a.jpg");
  folder.Write("b.wmf");
  struct Case {
    std::array<int16_t, 4> kinds;
    int16_t count;
  } const cases[] = {{{0, 0, 0, 0}, 0}, {{1, 1, 0, 1}, 1}, {{1, 1, 2, 1}, 1}, {{0, 0, 1, 1}, 2}};
  for (const auto& c : cases) {
    PictureList list;
    BuildPictureList(list, folder.Path(), c.kinds, toolkit::RealFileSystem());
    EXPECT_EQ(list.PictureCount, c.count);
  }
}

TEST(BuildPictureList, AnEmptyFolderTextEmptiesTheListButLeavesOldEntriesBeyondTheCount) {
  TempFolder folder;
  folder.Write("a.jpg");
  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  ASSERT_EQ(list.PictureCount, 1);
  BuildPictureList(list, "", kAllKinds, toolkit::RealFileSystem());
  EXPECT_EQ(list.PictureCount, 0);
  EXPECT_EQ(list.PictureFiles[1], folder / "a.jpg");
}

TEST(BuildPictureList, ARootLikeFolderWithItsSeparatorGivesDoubledSeparatorsThatStillWork) {
  TempFolder folder;
  folder.Write("a.jpg");
  PictureList list;
  BuildPictureList(list, folder.Path() + "/", kAllKinds, toolkit::RealFileSystem());
  ASSERT_EQ(list.PictureCount, 1);
  EXPECT_EQ(list.PictureFiles[1], folder.Path() + "//a.jpg");
  EXPECT_TRUE(FileReadable(list.PictureFiles[1], toolkit::RealFileSystem()));
}

TEST(AddMatchingFiles, TakesOnlyExactAttributeMatchesAndStopsAtTheFirstFailure) {
  ScriptedFileSystem files;
  files.folders["/p/"] = {{"a.jpg", toolkit::kArchive},
                          {"b.jpg", toolkit::kArchive | toolkit::kReadOnly},
                          {"c.jpg", toolkit::kReadOnly},
                          {"d.jpg", toolkit::kArchive}};
  PictureList list;
  AddMatchingFiles(list, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/a.jpg", "/p/d.jpg"}));
  AddMatchingFiles(list, "/p/*.jpg", toolkit::kReadOnly, files);
  EXPECT_EQ(list.PictureCount, 3);

  // The folder vanishes while it is listed: what was added stays.
  files.failAfter = 1;
  PictureList vanishing;
  AddMatchingFiles(vanishing, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(Entries(vanishing), (std::vector<std::string>{"/p/a.jpg"}));

  // A file gone before its attribute is read ends that pattern's scan.
  files.failAfter.reset();
  files.unreadable = {"a.jpg"};
  PictureList gone;
  AddMatchingFiles(gone, "/p/*.jpg", toolkit::kArchive, files);
  EXPECT_EQ(gone.PictureCount, 0);
}

TEST(BuildPictureList, AFolderThatVanishesWhileItIsReadKeepsWhatWasFound) {
  ScriptedFileSystem files;
  files.folders["/p/"] = {{"a.jpg"}, {"b.bmp"}, {"c.jpg"}, {"d.gif"}};
  files.failAfter = 2;
  PictureList list;
  BuildPictureList(list, "/p", kAllKinds, files);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/a.jpg", "/p/b.bmp"}));
}

TEST(BuildPictureList, ALargeFolderIsListedWhole) {
  // Large enough that the attributes are asked by several threads.
  TempFolder folder;
  std::vector<std::string> expected;
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "p" + std::to_string(i) + (i % 3 == 0 ? ".JPG" : i % 3 == 1 ? ".gif" : ".txt");
    folder.Write(name);
    if (i % 500 == 0) folder.MakeReadOnly(name);
    if (i % 3 != 2 && (i % 500 != 0 || ReadOnlyAlone(folder / name))) expected.push_back(folder / name);
  }
  std::sort(expected.begin(), expected.end());
  PictureList list;
  BuildPictureList(list, folder.Path(), kAllKinds, toolkit::RealFileSystem());
  EXPECT_EQ(Entries(list), expected);
}

TEST(AddMatchingFiles, StopsAtTheLargestCount) {
  ScriptedFileSystem files;
  auto& entries = files.folders["/many/"];
  for (int i = 0; i < kMaxPictures + 5; ++i) entries.push_back({std::to_string(i) + ".jpg", toolkit::kArchive});
  PictureList list;
  BuildPictureList(list, "/many", kAllKinds, files);
  EXPECT_EQ(list.PictureCount, kMaxPictures);
  EXPECT_TRUE(std::is_sorted(list.PictureFiles.begin() + 1, list.PictureFiles.end(), Utf16Less));
}

TEST(SortPictureList, OrdersByUtf16CodeUnits) {
  PictureList list;
  list.PictureFiles = {"slot0", "/p/c", "/p/A", "/p/b", "/p/9", "/p/10", "/p/ｱ", "/p/カ", "/p/か", "/p/漢",
                       "/p/\U0001F600", "/p/\uFF21"};
  list.PictureCount = static_cast<int16_t>(list.PictureFiles.size() - 1);
  SortPictureList(list);
  // Digits before capitals before small letters; hiragana, katakana, kanji;
  // a supplementary character (a surrogate pair) before U+FF21 and the
  // half-width katakana, unlike code point order.
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/p/10", "/p/9", "/p/A", "/p/b", "/p/c", "/p/か", "/p/カ",
                                                     "/p/漢", "/p/\U0001F600", "/p/\uFF21", "/p/ｱ"}));
  EXPECT_EQ(list.PictureFiles[0], "slot0");
}

TEST(PathHelpers, BehaveAsTheListAndDialogExpect) {
  TempFolder folder;
  folder.Write("song.mp3");
  auto& files = toolkit::RealFileSystem();
  EXPECT_TRUE(FolderExists(folder.Path(), files));
  EXPECT_TRUE(FolderExists(folder.Path() + "/", files));
  EXPECT_TRUE(FolderExists(folder.MakeFolder("empty"), files));
  EXPECT_FALSE(FolderExists(folder / "missing", files));
  EXPECT_FALSE(FolderExists(folder / "song.mp3", files));

  EXPECT_TRUE(FileReadable(folder / "song.mp3", files));
  EXPECT_FALSE(FileReadable(folder.Path(), files));
  EXPECT_FALSE(FileReadable(folder.Path() + "/", files));

  struct Case {
    const char* path;
    const char* withSeparator;
    const char* folderPart;
  } const cases[] = {
      {"/p/q  ", "/p/q/", "/p"},
      {"/p/q/", "/p/q/", "/p/q"},
      {"/p/q/  ", "/p/q/", "/p/q"},
      {"/p/*.jpg", "/p/*.jpg/", "/p"},
      {"//*.bmp", "//*.bmp/", "/"},
      {"name.jpg", "name.jpg/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddBackslash(c.path), c.withSeparator) << c.path;
    EXPECT_EQ(FolderPart(c.path), c.folderPart) << c.path;
  }
}

}  // namespace
}  // namespace pictures
