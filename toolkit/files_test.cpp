#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

// A file that never answers must not hold the program: a FIFO nobody writes
// blocks a plain open() for ever, a device reads for ever.
TEST(RegularFiles, OnlyRegularFilesAreOpenedAndReadsAreBounded) {
  TempFolder folder;
  const std::string fifo = folder / "Pelmora.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = folder / "zero.wav";
  std::filesystem::create_symlink("/dev/zero", link);
  const std::string file = folder.Write("song.wav", "0123456789");
  const std::string toFile = folder / "link.wav";
  std::filesystem::create_symlink(file, toFile);

  for (const auto& path : {fifo, link, folder.Path(), folder / "missing"}) {
    EXPECT_EQ(OpenRegularFile(path), -1) << path;
    EXPECT_EQ(ReadRegularFile(path, 100), std::nullopt) << path;
    EXPECT_FALSE(RealFileSystem().CanOpenForReading(path)) << path;
  }

  bool whole = false;
  EXPECT_EQ(ReadRegularFile(toFile, 100, &whole), "0123456789");
  EXPECT_TRUE(whole);
  EXPECT_EQ(ReadRegularFile(file, 4, &whole), "0123");
  EXPECT_FALSE(whole);
  EXPECT_EQ(ReadRegularFile(file, 10, &whole), "0123456789");
  EXPECT_TRUE(whole);
  EXPECT_TRUE(RealFileSystem().CanOpenForReading(toFile));
}

}  // namespace
}  // namespace toolkit
