#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "toolkit/files.h"
#include "toolkit/testing/listing.h"
#include "toolkit/testing/temp_folder.h"

namespace toolkit {
namespace {

using testing::ListAll;
using testing::TempFolder;

TEST(FileSystem, AttributeValuesFollowFileKinds) {
  TempFolder folder;
  folder.Write("plain.jpg");
  folder.Write("locked.jpg");
  folder.MakeReadOnly("locked.jpg");
  folder.Write(".hidden.jpg");
  folder.MakeFolder("album.jpg");
  ::mkfifo((folder / "pipe.jpg").c_str(), 0644);

  // Archive (32) is given only to a regular file that is neither hidden nor read-only, so
  // locked.jpg is 1, not 33, and .hidden.jpg is 2, not 34.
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

  // c.jpeg stays out because its last four characters, "jpeg", are compared with ".jpg". The
  // choice adds kinds to the ordinary files and does not replace them.
  EXPECT_EQ(ListAll(folder / "*.jpg", 0), (std::vector<std::string>{"a.JPG", "b.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kFolder), (std::vector<std::string>{"a.JPG", "b.jpg", "e.jpg"}));
  EXPECT_EQ(ListAll(folder / "*.jpg", kHidden), (std::vector<std::string>{".d.jpg", "a.JPG", "b.jpg"}));
}

// A file that never answers must not hold the program: a FIFO nobody writes
// blocks a plain open() for ever, a device reads for ever.
// The typed listing takes each type from the folder's own records: a link
// is what it leads to (and told as a link), a dangling one is not listed,
// a FIFO is neither file nor folder; a read-only file carries archive, as
// only a stat would tell its permission.
TEST(FolderListing, LinksAreWhatTheyLeadToAndSpecialFilesNeither) {
  TempFolder folder;
  folder.Write("plain.jpg");
  folder.Write(".dot.jpg");
  folder.Write("locked.jpg");
  folder.MakeReadOnly("locked.jpg");
  folder.Write("target/inner.jpg");
  std::filesystem::create_directory_symlink("target", folder / "to-folder");
  std::filesystem::create_symlink("plain.jpg", folder / "to-file.jpg");
  std::filesystem::create_symlink("nowhere", folder / "dangling.jpg");
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
  struct Expected {
    EntryType type;
    int attributes;
    bool link;
  };
  const std::map<std::string, Expected> expected = {
      {"plain.jpg", {EntryType::kFile, kArchive, false}},
      {".dot.jpg", {EntryType::kFile, kHidden, false}},
      {"locked.jpg", {EntryType::kFile, kArchive, false}},
      {"target", {EntryType::kFolder, kFolder, false}},
      {"to-folder", {EntryType::kFolder, kFolder, true}},
      {"to-file.jpg", {EntryType::kFile, kArchive, true}},
      {"pipe.jpg", {EntryType::kOther, kSystem, false}},
  };
  auto listing = RealFileSystem().ListFolder(folder.Path());
  ASSERT_NE(listing, nullptr);
  std::map<std::string, Expected> listed;
  FolderEntry entry;
  while (listing->Next(entry) == DirectoryListing::Step::kName) listed[entry.name] = {entry.type, entry.attributes, entry.link};
  ASSERT_EQ(listed.size(), expected.size());
  for (const auto& [name, want] : expected) {
    ASSERT_TRUE(listed.count(name)) << name;
    EXPECT_EQ(listed[name].type, want.type) << name;
    // The followed link to a file asks a stat, which does tell read-only.
    EXPECT_EQ(listed[name].attributes, want.attributes) << name;
    EXPECT_EQ(listed[name].link, want.link) << name;
  }
  // The folder behind the link is the folder itself.
  EXPECT_EQ(RealFileSystem().ListFolder(folder / "to-folder")->Identity(std::nullopt),
            RealFileSystem().ListFolder(folder / "target")->Identity(std::nullopt));
}

// A file that never answers must not hold the program: a FIFO nobody writes
// blocks a plain open() for ever, a device reads for ever.
TEST(RegularFiles, OnlyRegularFilesAreOpenedAndReadsAreBounded) {
  TempFolder folder;
  const std::string fifo = folder / "Pelmora.ini";
  // Without the FIFO the loop below would pass just as well on a missing file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = folder / "zero.wav";
  std::filesystem::create_symlink("/dev/zero", link);
  const std::string file = folder.Write("song.wav", "0123456789");
  const std::string toFile = folder / "link.wav";
  std::filesystem::create_symlink(file, toFile);

  // The missing name fails at the open itself; the others are refused by their type once open,
  // which for the link is that of the device behind it.
  for (const auto& path : {fifo, link, folder.Path(), folder / "missing"}) {
    EXPECT_EQ(OpenRegularFile(path), -1) << path;
    EXPECT_EQ(ReadRegularFile(path, 100), std::nullopt) << path;
    EXPECT_FALSE(RealFileSystem().CanOpenForReading(path)) << path;
  }

  // A link to a file reads as the file.
  bool whole = false;
  EXPECT_EQ(ReadRegularFile(toFile, 100, &whole), "0123456789");
  EXPECT_TRUE(whole);
  EXPECT_TRUE(RealFileSystem().CanOpenForReading(toFile));
}

// Why a file that is to be replaced was not read: only a file that is not
// there may be written anew.
TEST(FilesToReplace, SayWhyTheyWereNotRead) {
  TempFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string device = folder / "zero";
  std::filesystem::create_symlink("/dev/zero", device);
  const std::string file = folder.Write("Pelmora.ini", "[Section]\r\n");
  const std::string toFile = folder / "link.ini";
  std::filesystem::create_symlink(file, toFile);
  const struct {
    std::string path;
    ReadProblem problem;
  } cases[] = {
      {file, ReadProblem::kNone},
      {toFile, ReadProblem::kNone},  // our own link, in a folder of our own
      {folder / "missing", ReadProblem::kMissing},
      {folder / "missing/Pelmora.ini", ReadProblem::kMissing},
      {folder.Path(), ReadProblem::kNotAFile},
      {fifo, ReadProblem::kNotAFile},
      {device, ReadProblem::kNotAFile},
      // A regular file every read of which fails, as a disk that went away
      // midway does.
      {"/proc/self/mem", ReadProblem::kUnreadable},
  };
  for (const auto& c : cases) {
    ReadProblem problem = ReadProblem::kNone;
    bool whole = false;
    const auto bytes = ReadFileToReplace(c.path, 100, &whole, &problem);
    EXPECT_EQ(problem, c.problem) << c.path;
    EXPECT_EQ(bytes.has_value(), c.problem == ReadProblem::kNone) << c.path;
  }
}

}  // namespace
}  // namespace toolkit
