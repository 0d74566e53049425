// pelmora --xscreensaver-add on a real ~/.xscreensaver, as the built program
// does it: one line more, the file as it was kept beside it, once only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "startup/xscreensaver_programs.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using toolkit::testing::ChildProcess;
using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

int AddWithHome(const std::string& home, const std::string& errors) {
  ChildProcess add({PELMORA_BINARY, "--xscreensaver-add"}, {{"HOME", home}}, "", errors);
  if (!add.WaitForExit(10s)) return -1;
  return add.ExitStatus();
}

TEST(XScreenSaverAdd, AddsOneLineOnceAndKeepsTheFileAsItWas) {
  TempFolder home;
  const std::string original =
      ReadFile(PELMORA_SOURCE_DIR "/startup/testdata/xscreensaver-settings-6.06.xscreensaver");
  const std::string file = home.Write(".xscreensaver", original);
  ::chmod(file.c_str(), 0600);

  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  const std::string added = ReadFile(file);
  EXPECT_EQ(added, startup::AddToPrograms(original, "").text);
  EXPECT_EQ(added.size(), original.size() + std::string("\t\t\t\tpelmora --root\t\t\t\t    \\n\\\n").size());
  EXPECT_EQ(ReadFile(home / ".xscreensaver.before-pelmora"), original);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(file + ".pelmora-new"));

  // Again: nothing changes, not even the kept copy.
  home.Write(".xscreensaver.before-pelmora", "kept");
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0);
  EXPECT_EQ(ReadFile(file), added);
  EXPECT_EQ(ReadFile(home / ".xscreensaver.before-pelmora"), "kept");
}

TEST(XScreenSaverAdd, WithoutAFileItWritesTheSystemsListWithTheShow) {
  TempFolder home;
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  const std::string written = ReadFile(home / ".xscreensaver");
  EXPECT_EQ(written.rfind("programs:", 0), 0u);
  EXPECT_NE(written.find("pelmora --root"), std::string::npos);
  if (fs::exists("/etc/X11/app-defaults/XScreenSaver")) {
    EXPECT_NE(written.find("maze --root"), std::string::npos) << "the system's list is not kept";
  }
  EXPECT_FALSE(fs::exists(home / ".xscreensaver.before-pelmora"));
}

TEST(XScreenSaverAdd, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
  TempFolder home;
  const std::string missing = home / "no-such-home";
  ASSERT_EQ(AddWithHome(missing, home / "errors"), 1);
  EXPECT_NE(ReadFile(home / "errors").find("cannot write " + missing + "/.xscreensaver"), std::string::npos)
      << ReadFile(home / "errors");
  EXPECT_FALSE(fs::exists(missing));
}

// A ~/.xscreensaver that is no file was "not changed", but an empty copy of
// it was left behind; a FIFO there would have held the program for ever.
TEST(XScreenSaverAdd, ANameThatIsNoFileOrCannotBeReplacedLeavesNothingBehind) {
  TempFolder home;
  struct Case {
    const char* why;
    std::function<void(const std::string& file)> make;
    std::string message;
  } const cases[] = {
      {"a folder", [](const std::string& file) { fs::create_directory(file); }, " is a folder, not a file; nothing changed"},
      {"a FIFO", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
       " is a FIFO, not a file; nothing changed"},
      {"a link to a device", [](const std::string& file) { fs::create_symlink("/dev/zero", file); },
       " is a device, not a file; nothing changed"},
      {"the new file's name taken by a folder",
       [](const std::string& file) {
         std::ofstream(file) << "programs:\n";
         fs::create_directory(file + ".pelmora-new");
       },
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string file = home / ".xscreensaver";
    c.make(file);
    ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 1);
    EXPECT_NE(ReadFile(home / "errors").find(c.message), std::string::npos) << ReadFile(home / "errors");
    EXPECT_FALSE(fs::exists(home / ".xscreensaver.before-pelmora"));
    std::error_code ignored;
    fs::remove_all(file + ".pelmora-new", ignored);
    fs::remove_all(file, ignored);
  }
}

}  // namespace
