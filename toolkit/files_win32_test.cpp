// What the Windows file services add to the shared tests
// (files_shared_test.cpp): the attribute bits as Windows keeps them, the
// listing's own wildcard, the devices, and the replacement of a file.
#include <windows.h>
#include <io.h>

#include <gtest/gtest.h>

#include "toolkit/files.h"
#include "toolkit/testing/listing.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/wide_text.h"

namespace toolkit {
namespace {

using testing::ListAll;
using testing::TempFolder;

// Widen turns the UTF-8 path into UTF-16 for the wide call. ASSERT_TRUE returns from this helper
// alone, so after a failure the calling test is marked failed but still runs on.
void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(::SetFileAttributesW(Widen(path).c_str(), attributes)) << path;
}

// Wine keeps no archive bit: every file there reports it, whatever was set.
// Real Windows keeps what was set.
int ForcedBits(const TempFolder& folder) {
  const std::string probe = folder.Write("probe");
  ::SetFileAttributesW(Widen(probe).c_str(), FILE_ATTRIBUTE_NORMAL);
  // NORMAL has just cleared every settable bit, so an archive bit still present here was not put
  // there by the test.
  const int forced = (::GetFileAttributesW(Widen(probe).c_str()) & FILE_ATTRIBUTE_ARCHIVE) ? kArchive : 0;
  ::DeleteFileW(Widen(probe).c_str());
  return forced;
}

TEST(WindowsFileSystem, AttributeValuesAreTheBitsWindowsKeeps) {
  TempFolder folder;
  // Measured once for the whole table, in the same folder as the files it is applied to.
  const int forced = ForcedBits(folder);
  struct Case {
    const char* name;
    DWORD set;
    int value;  // without the forced bits
  } const cases[] = {
      {"normal.jpg", FILE_ATTRIBUTE_NORMAL, 0},
      {"archive.jpg", FILE_ATTRIBUTE_ARCHIVE, kArchive},
      {"locked.jpg", FILE_ATTRIBUTE_READONLY, kReadOnly},
      {"both.jpg", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, kReadOnly | kArchive},
      {"hidden.jpg", FILE_ATTRIBUTE_HIDDEN, kHidden},
      {"system.jpg", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, kSystem | kArchive},
  };
  for (const auto& c : cases) {
    SetAttributes(folder.Write(c.name), c.set);
    // With forced bits, normal.jpg is expected as kArchive instead of 0, while both.jpg expects
    // the same value either way because it already holds that bit.
    EXPECT_EQ(RealFileSystem().AttributesOf(folder / c.name), c.value | forced) << c.name;
  }
  folder.MakeFolder("album.jpg");
  // An exact match, without the forced bits: those were measured on a file. The .jpg name shows
  // that the attribute decides, not the extension.
  EXPECT_EQ(RealFileSystem().AttributesOf(folder / "album.jpg"), kFolder);
  // Either separator, and a trailing one, name the same folder.
  EXPECT_EQ(RealFileSystem().AttributesOf(folder.Path() + "\\album.jpg\\"), kFolder);
  // A missing path has no value at all, which keeps it apart from the 0 of a plain file.
  EXPECT_EQ(RealFileSystem().AttributesOf(folder / "missing.jpg"), std::nullopt);
}

TEST(WindowsFileSystem, ListingMatchesLongNamesOnlyAndLeavesOutWhatWasNotAskedFor) {
  TempFolder folder;
  folder.Write("a.JPG");
  folder.Write("b.jpg");
  folder.Write("c.jpeg");  // its short name C~1.JPG must not match "*.jpg"
  SetAttributes(folder.Write("d.jpg"), FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder.Write("e.jpg"), FILE_ATTRIBUTE_SYSTEM);
  folder.MakeFolder("f.jpg");
  folder.Write("日本.jpg");

  // The flags add kinds to the plain files. With 0, the hidden d.jpg, the system e.jpg and the
  // folder f.jpg stay out although their names match; a.JPG shows that case is ignored.
  EXPECT_EQ(ListAll(folder / "*.jpg", 0), (std::vector<std::string>{"a.JPG", "b.jpg", "日本.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kFolder), (std::vector<std::string>{"a.JPG", "b.jpg", "f.jpg", "日本.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kHidden | kSystem),
            (std::vector<std::string>{"a.JPG", "b.jpg", "d.jpg", "e.jpg", "日本.jpg"}));
  EXPECT_EQ(ListAll(folder.Path() + "\\?.jpeg", 0), (std::vector<std::string>{"c.jpeg"}));
}

TEST(WindowsFileSystem, AReplacedFileKeepsItsAttributesAndAReadOnlyOneIsNotReplaced) {
  TempFolder folder;
  const std::string file = folder.Write("Pelmora.ini", "old");
  // A newly created file would not be hidden, so this bit shows whether the replacement carried
  // the attributes over.
  SetAttributes(file, FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(ReplaceFileContents(file, "new"), Replaced::kDone);
  EXPECT_EQ(testing::ReadFile(file), "new");
  EXPECT_EQ(RealFileSystem().AttributesOf(file), kHidden | ForcedBits(folder));

  // This sets the whole attribute set, so the file is no longer hidden and read-only alone causes
  // the refusal.
  SetAttributes(file, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReplaceFileContents(file, "newer"), Replaced::kReadOnly);
  EXPECT_EQ(testing::ReadFile(file), "new");
  // Windows refuses to delete a read-only file, so the bit goes before the folder does.
  SetAttributes(file, FILE_ATTRIBUTE_NORMAL);

  // No file of this name exists yet: replacing must also create one, here under a non-ASCII name.
  const std::string fresh = folder / "設定.ini";
  ASSERT_EQ(ReplaceFileContents(fresh, "first"), Replaced::kDone);
  EXPECT_EQ(testing::ReadFile(fresh), "first");
  // Nothing is left beside them.
  EXPECT_EQ(ListAll(folder / "*.tmp.*", kHidden | kSystem), std::vector<std::string>{});
}

TEST(WindowsFileSystem, FilesAreOpenedAndDevicesAreNot) {
  TempFolder folder;
  const std::string file = folder.Write("曲.cue", "0123456789");
  EXPECT_EQ(ReadRegularFile("CON", 10), std::nullopt);
  const int fd = OpenRegularFile(file);
  // Fatal, so that a failed open never reaches _close with -1.
  ASSERT_GE(fd, 0);
  ::_close(fd);
  EXPECT_EQ(OpenRegularFile("NUL"), -1);
}

TEST(WindowsFileSystem, AFailedReplacementLeavesNothingBehind) {
  TempFolder folder;
  // The parent folders do not exist, and the replacement reports that instead of creating them.
  EXPECT_EQ(ReplaceFileContents(folder / "no/such/folder/Pelmora.ini", "x"), Replaced::kCannotWrite);
  folder.MakeFolder("taken.ini");
  EXPECT_EQ(ReplaceFileContents(folder / "taken.ini", "x"), Replaced::kNotAFile);
  EXPECT_EQ(RealFileSystem().AttributesOf(folder / "taken.ini"), kFolder);
  // Hidden and system files are asked for too, so a leftover carrying those attributes would also
  // be seen.
  EXPECT_EQ(ListAll(folder / "*.tmp.*", kHidden | kSystem), std::vector<std::string>{});
}

}  // namespace
}  // namespace toolkit
