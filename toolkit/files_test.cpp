#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "toolkit/files.h"
#include "toolkit/testing/temp_folder.h"

namespace toolkit {
namespace {

using testing::TempFolder;

std::vector<std::string> ListAll(const std::string& pattern, int choice) {
  std::vector<std::string> names;
  auto listing = RealFileSystem().List(pattern, choice);
  if (!listing) return names;
  std::string name;
  while (listing->Next(name) == DirectoryListing::Step::kName) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileSystem, AttributeValuesFollowFileKinds) {
  TempFolder folder;
  folder.Write("plain.jpg");
  folder.Write("locked.jpg");
  folder.MakeReadOnly("locked.jpg");
  folder.Write(".hidden.jpg");
  folder.MakeFolder("album.jpg");
  ::mkfifo((folder / "pipe.jpg").c_str(), 0644);

  struct Case {
    const char* name;
    int attributes;
  } const cases[] = {
      {"plain.jpg", kArchive},
      {"locked.jpg", kReadOnly},
      {".hidden.jpg", kHidden},
      {"album.jpg", kFolder},
      {"pipe.jpg", kSystem},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealFileSystem().AttributesOf(folder / c.name), c.attributes) << c.name;
  }
  EXPECT_EQ(RealFileSystem().AttributesOf(folder / "missing.jpg"), std::nullopt);
}

TEST(FileSystem, ListingMatchesWithoutCaseAndLeavesOutWhatWasNotAskedFor) {
  TempFolder folder;
  folder.Write("a.JPG");
  folder.Write("b.jpg");
  folder.Write("c.jpeg");
  folder.Write(".d.jpg");
  folder.MakeFolder("e.jpg");

  EXPECT_EQ(ListAll(folder / "*.jpg", 0), (std::vector<std::string>{"a.JPG", "b.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kFolder), (std::vector<std::string>{"a.JPG", "b.jpg", "e.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kHidden), (std::vector<std::string>{".d.jpg", "a.JPG", "b.jpg"}));
  // "*.*" is every entry, the folder's own "." included, so even an empty
  // folder lists something.
  TempFolder empty;
  EXPECT_EQ(ListAll(empty.Path() + "/*.*", kFolder), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(RealFileSystem().List(folder / "nowhere/*.jpg", 0), nullptr);
}

TEST(FileSystem, OnlyFilesCanBeOpenedForReading) {
  TempFolder folder;
  folder.Write("song.mp3");
  EXPECT_TRUE(RealFileSystem().CanOpenForReading(folder / "song.mp3"));
  EXPECT_FALSE(RealFileSystem().CanOpenForReading(folder / "missing.mp3"));
  EXPECT_FALSE(RealFileSystem().CanOpenForReading(folder.Path()));
}

}  // namespace
}  // namespace toolkit
