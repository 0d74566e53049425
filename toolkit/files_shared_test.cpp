// The file services as both builds give them, on the cases every system
// has; files_test.cpp adds the POSIX kinds of files, files_win32_test.cpp
// the attribute bits and names as Windows keeps them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/files.h"
#include "toolkit/testing/listing.h"
#include "toolkit/testing/temp_folder.h"

namespace toolkit {
namespace {

using testing::ListAll;
using testing::TempFolder;

TEST(FileSystem, OnlyFilesCanBeOpenedForReading) {
  TempFolder folder;
  folder.Write("song.mp3");
  folder.Write("曲.mp3");
  EXPECT_TRUE(RealFileSystem().CanOpenForReading(folder / "song.mp3"));
  EXPECT_TRUE(RealFileSystem().CanOpenForReading(folder / "曲.mp3"));
  EXPECT_FALSE(RealFileSystem().CanOpenForReading(folder / "missing.mp3"));
  EXPECT_FALSE(RealFileSystem().CanOpenForReading(folder.Path()));
}

// "*.*" is every entry, the folder's own "." included, so even an empty
// folder lists something; a folder that is not there lists nothing at all.
TEST(FileSystem, AnEmptyFolderListsItselfAndAMissingOneNothing) {
  TempFolder empty;
  EXPECT_EQ(ListAll(empty.Path() + "/*.*", kFolder), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(RealFileSystem().List(empty / "nowhere/*.jpg", 0), nullptr);
}

// Every entry of a folder once, "." and ".." left out, each typed and
// with the attribute value the picture scans compare; the folder's
// identity is its own, the same whichever path reached it.
TEST(FolderListing, TypesEveryEntryAndTellsTheFoldersIdentity) {
  TempFolder folder;
  folder.Write("写真.jpg");
  folder.Write("sub/inner.jpg");
  folder.MakeFolder("other");
  auto listing = RealFileSystem().ListFolder(folder.Path());
  ASSERT_NE(listing, nullptr);
  std::map<std::string, FolderEntry> entries;
  FolderEntry entry;
  while (listing->Next(entry) == DirectoryListing::Step::kName) entries[entry.name] = entry;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries["写真.jpg"].type, EntryType::kFile);
  EXPECT_EQ(entries["写真.jpg"].attributes, kArchive);
  EXPECT_FALSE(entries["写真.jpg"].link);
  EXPECT_EQ(entries["sub"].type, EntryType::kFolder);
  EXPECT_TRUE(entries["sub"].attributes & kFolder);

  const auto top = listing->Identity(std::nullopt);
  ASSERT_TRUE(top.has_value());
  const auto sub = RealFileSystem().ListFolder(folder / "sub");
  const auto other = RealFileSystem().ListFolder(folder / "other");
  ASSERT_TRUE(sub && other);
  // Reached from its parent, or by its own path: one identity; another
  // folder has another.
  EXPECT_EQ(sub->Identity(top), sub->Identity(std::nullopt));
  EXPECT_NE(sub->Identity(top), top);
  EXPECT_NE(sub->Identity(top), other->Identity(top));
  EXPECT_EQ(RealFileSystem().ListFolder(folder.Path() + "/sub/")->Identity(top), sub->Identity(top));
  EXPECT_EQ(RealFileSystem().ListFolder(folder / "nowhere"), nullptr);
}

TEST(RegularFiles, AreReadAsFarAsTheLimit) {
  TempFolder folder;
  const std::string file = folder.Write("曲.cue", "0123456789");
  bool whole = false;
  EXPECT_EQ(ReadRegularFile(file, 4, &whole), std::optional<std::string>("0123"));
  EXPECT_FALSE(whole);
  EXPECT_EQ(ReadRegularFile(file, 10, &whole), std::optional<std::string>("0123456789"));
  EXPECT_TRUE(whole);
  EXPECT_EQ(ReadRegularFile(file, 100, &whole), std::optional<std::string>("0123456789"));
  EXPECT_TRUE(whole);
  EXPECT_EQ(ReadRegularFile(folder.Path(), 10), std::nullopt);
  EXPECT_EQ(ReadRegularFile(folder / "missing", 10), std::nullopt);
}

// Messages name what stands where a file should be.
TEST(KindOfName, SaysWhatANameIs) {
  TempFolder folder;
  EXPECT_EQ(KindOfName(folder.Path()), "a folder");
  EXPECT_EQ(KindOfName(folder.Write("曲.mp3")), "a file");
  EXPECT_EQ(KindOfName(folder / "missing"), "missing");
}

}  // namespace
}  // namespace toolkit
