// Saving where other users may have a hand in the file's folder: the links
// they may put there, the names they may take first, and the files a save
// must not write over because it could not read them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings.h"
#ifndef _WIN32
#include "toolkit/testing/other_user.h"
#endif
#include "toolkit/testing/temp_folder.h"

namespace settings {
namespace {

using toolkit::testing::NativePath;
using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace(name.begin(), name.end());
  }
  return names;
}

// The name beside the file used to be the file's own name and the process
// id, so anyone could have it first.
TEST(IniSaving, ANameTakenBesideTheFileDoesNotStopTheSave) {
  TempFolder folder;
  const std::string file = folder.Write("Pelmora.ini", "[Section]\r\na=old\r\n");
#ifdef _WIN32
  const std::string pid = std::to_string(::GetCurrentProcessId());
#else
  const std::string pid = std::to_string(::getpid());
#endif
  const std::string taken = folder.MakeFolder("Pelmora.ini.tmp." + pid);
  ASSERT_TRUE(WriteIniValue("Section", "a", "new", file));
  EXPECT_EQ(ReadFile(file), "[Section]\r\na=new\r\n");
  // Only the file and the folder that was there: nothing of the save's own.
  EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"Pelmora.ini", "Pelmora.ini.tmp." + pid}));
}

#ifdef _WIN32
// Another program holds the file open and lets nobody read it (but lets it
// be replaced): a save wrote defaults over the folder and every other key.
TEST(IniSaving, AFileThatCannotBeReadIsNeverSavedOver) {
  TempFolder folder;
  const std::string text = "[Section]\r\n画像のﾌｫﾙﾀﾞ=C:\\photos\r\n[Other]\r\nx=1\r\n";
  const std::string file = folder.Write("Pelmora.ini", text);
  const HANDLE held = ::CreateFileW(NativePath(file).c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const IniDocument document = IniDocument::Load(file, SettingsFileKeys());
  EXPECT_EQ(document.LoadProblem(), toolkit::ReadProblem::kUnreadable);
  EXPECT_EQ(SaveSettings(Settings(), file).problem, WriteProblem::kUnreadable);
  ::CloseHandle(held);
  EXPECT_EQ(ReadFile(file), text);
}
#else
class OtherUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto user = toolkit::testing::OtherUser();
    if (!user) GTEST_SKIP() << "needs root, to make a second user and act for it";
    other_ = *user;
    // The other user must reach the folders the cases give it.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0755), 0);
  }
  void GiveToOther(const std::string& path) const {
    ASSERT_EQ(::lchown(path.c_str(), other_.uid, other_.gid), 0) << path;
  }

  TempFolder folder_;
  toolkit::testing::UserIds other_{};
};

// Another user's link in a folder anyone may write could name any file of
// ours: a save through it appended every key to that file. It is read as no
// file and not saved over; a link of our own, or of root, or one in a folder
// others may not write, is followed.
TEST_F(OtherUserTest, ALinkAnotherUserPutInASharedFolderIsNeitherReadNorFollowed) {
  const std::string notes = folder_.Write("private/notes.txt", "[Section]\r\na=mine\r\n");
  ::chmod(notes.c_str(), 0600);
  struct Case {
    const char* why;
    mode_t folderMode;
    bool othersLink;
    bool othersFolder;
    bool followed;
  } const cases[] = {
      {"sticky, anyone may write", 01777, true, false, false},
      {"anyone may write", 0777, true, false, false},
      {"sticky, a group may write", 01770, true, false, false},
      {"the other user's own folder, anyone may write", 01777, true, true, false},
      {"our own link in a shared folder", 01777, false, false, true},
      {"the other user's link in its own private folder", 0755, true, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string shared = folder_.MakeFolder("shared" + std::to_string(n++));
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    if (c.othersFolder) GiveToOther(shared);
    const std::string link = shared + "/Pelmora.ini";
    std::filesystem::create_symlink(notes, link);
    if (c.othersLink) GiveToOther(link);

    const IniDocument read = IniDocument::Load(link, SettingsFileKeys());
    EXPECT_EQ(read.Get("Section", "a").has_value(), c.followed);
    EXPECT_EQ(read.LoadProblem(),
              c.followed ? toolkit::ReadProblem::kNone : toolkit::ReadProblem::kUntrustedLink);
    IniDocument document = read;
    document.Set("Section", "a", "theirs");
    EXPECT_EQ(document.Save(link), c.followed ? WriteProblem::kNone : WriteProblem::kUntrustedLink);
    EXPECT_EQ(ReadFile(notes), c.followed ? "[Section]\r\na=theirs\r\n" : "[Section]\r\na=mine\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Entries(folder_ / "private"), (std::set<std::string>{"notes.txt"}));
    folder_.Write("private/notes.txt", "[Section]\r\na=mine\r\n");
  }
}

// Every link on the way counts: our own link may lead to the other user's.
TEST_F(OtherUserTest, AnUntrustedLinkFurtherAlongTheWayStopsTheSaveToo) {
  const std::string notes = folder_.Write("private/notes.txt", "mine\r\n");
  const std::string shared = folder_.MakeFolder("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::filesystem::create_symlink(notes, shared + "/theirs.ini");
  GiveToOther(shared + "/theirs.ini");
  std::filesystem::create_symlink(shared + "/theirs.ini", folder_ / "Pelmora.ini");
  EXPECT_FALSE(WriteIniValue("Section", "a", "b", folder_ / "Pelmora.ini"));
  EXPECT_EQ(ReadFile(notes), "mine\r\n");
}

// In a folder anyone may write, the other user made the name the save was
// going to write first: the save wrote into that user's file and renamed it
// into place, so the settings became theirs, mode 666.
TEST_F(OtherUserTest, TheFileBesideIsMadeAnewSoTheSavedFileStaysOurs) {
  const std::string shared = folder_.MakeFolder("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const std::string file = folder_.Write("shared/Pelmora.ini", "[Section]\r\na=old\r\n");
  ::chmod(file.c_str(), 0640);
  const std::string theirs = folder_.Write("shared/Pelmora.ini.tmp." + std::to_string(::getpid()), "");
  GiveToOther(theirs);
  ::chmod(theirs.c_str(), 0666);
  ASSERT_TRUE(WriteIniValue("Section", "a", "new", file));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(file), "[Section]\r\na=new\r\n");
  EXPECT_EQ(ReadFile(theirs), "");
}

// A file the user may write but not read was written over with defaults: the
// folder, the speeds and every other section were lost.
TEST_F(OtherUserTest, AFileThatCanBeWrittenButNotReadIsNeverSavedOver) {
  const std::string own = folder_.MakeFolder("own");
  GiveToOther(own);
  const std::string file = folder_.Write("own/Pelmora.ini", "[Section]\r\n画像のﾌｫﾙﾀﾞ=/photos\r\n[Other]\r\nx=1\r\n");
  GiveToOther(file);
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  const int status = toolkit::testing::RunAsUser(other_, [&] {
    IniDocument document = IniDocument::Load(file, SettingsFileKeys());
    if (document.LoadProblem() != toolkit::ReadProblem::kUnreadable) return 1;
    Settings settings;
    const SaveResult saved = SaveSettings(settings, file);
    if (saved.problem != WriteProblem::kUnreadable) return 2;
    // A file that is missing is no such case: it is made.
    if (!SaveSettings(settings, own + "/New.ini")) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(ReadFile(file), "[Section]\r\n画像のﾌｫﾙﾀﾞ=/photos\r\n[Other]\r\nx=1\r\n");
  EXPECT_EQ(Entries(own), (std::set<std::string>{"Pelmora.ini", "New.ini"}));
}

// A new file takes the mode a new settings file has always had, less the
// user's umask; the name beside it is never seen by another mode.
TEST(IniSaving, ANewFileTakesTheUsualModeLessTheUmask) {
  TempFolder folder;
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {0, 0644}};
  for (const auto& c : cases) {
    const mode_t before = ::umask(c.umask);
    const std::string file = folder / ("mask" + std::to_string(c.umask) + ".ini");
    const bool saved = WriteIniValue("Section", "a", "b", file);
    ::umask(before);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
}
#endif

}  // namespace
}  // namespace settings
