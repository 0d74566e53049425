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

// Runs the built program once with HOME set to `home`, so that the real ~/.xscreensaver is never
// touched, and its errors kept in the file `errors`. Returns the program's exit status, or -1 when
// it has not ended after ten seconds, which no test here takes for a 0 or a 1.
int RunWithHome(const char* option, const std::string& home, const std::string& errors,
                const std::string& output = "") {
  // Through the shell when its standard output is kept too.
  std::vector<std::string> command = {PELMORA_BINARY, option};
  // The paths are handed over as $0, $1 and $2 rather than pasted into the script, so the shell
  // does not split or expand them. With exec the program takes the shell's place, and the status
  // waited for is its own.
  if (!output.empty()) command = {"/bin/sh", "-c", "exec \"$0\" \"$1\" > \"$2\"", PELMORA_BINARY, option, output};
  ChildProcess run(command, {{"HOME", home}}, "", errors);
  if (!run.WaitForExit(10s)) return -1;
  return run.ExitStatus();
}
int AddWithHome(const std::string& home, const std::string& errors) {
  return RunWithHome("--xscreensaver-add", home, errors);
}
// Without `output` the program runs directly and what it says on standard output is not checked.
int RemoveWithHome(const std::string& home, const std::string& errors, const std::string& output = "") {
  return RunWithHome("--xscreensaver-remove", home, errors, output);
}

TEST(XScreenSaverAdd, AddsOneLineOnceAndKeepsTheFileAsItWas) {
  TempFolder home;
  const std::string original =
      ReadFile(PELMORA_SOURCE_DIR "/startup/testdata/xscreensaver-settings-6.06.xscreensaver");
  const std::string file = home.Write(".xscreensaver", original);
  ::chmod(file.c_str(), 0600);

  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  const std::string added = ReadFile(file);
  // Empty system defaults are enough for the expected text: the file has a programs list, and
  // AddToPrograms then returns before it looks at the defaults.
  EXPECT_EQ(added, startup::AddToPrograms(original, "").text);
  // 30 bytes more: 4 tabs, 14 characters of command, 4 tabs, 4 spaces, the two characters \n, the
  // backslash and the line end.
  EXPECT_EQ(added.size(), original.size() + std::string("\t\t\t\tpelmora --root\t\t\t\t    \\n\\\n").size());
  EXPECT_EQ(ReadFile(home / ".xscreensaver.before-pelmora"), original);
  // The file is replaced by a new one through a rename, so its mode survives only because it is
  // copied over first.
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(file + ".pelmora-new"));

  // Again: nothing changes, not even the kept copy.
  home.Write(".xscreensaver.before-pelmora", "kept");
  // The second run finds the entry and returns 0 before it gets to the copy. Were the copy written
  // again, it would hold the file with the entry in it, and the user's original would be lost.
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0);
  EXPECT_EQ(ReadFile(file), added);
  EXPECT_EQ(ReadFile(home / ".xscreensaver.before-pelmora"), "kept");
}

TEST(XScreenSaverAdd, WithoutAFileItWritesTheSystemsListWithTheShow) {
  TempFolder home;
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  const std::string written = ReadFile(home / ".xscreensaver");
  // With no text before it the mark is the very first line; a blank line or line end goes ahead of
  // it only when the file had contents.
  EXPECT_EQ(written.rfind(std::string(startup::kSystemListMark) + "\nprograms:", 0), 0u);
  EXPECT_NE(written.find("pelmora --root"), std::string::npos);
  // What the list holds depends on the machine: without an app-defaults file it is just the new
  // entry, so the other modes are looked for only where this file exists.
  if (fs::exists("/etc/X11/app-defaults/XScreenSaver")) {
    EXPECT_NE(written.find("maze --root"), std::string::npos) << "the system's list is not kept";
  }
  EXPECT_FALSE(fs::exists(home / ".xscreensaver.before-pelmora"));
}

TEST(XScreenSaverAdd, AFileThatCannotBeWrittenIsReportedAndLeftAlone) {
  TempFolder home;
  const std::string missing = home / "no-such-home";
  // A home folder that is missing looks at first like a missing file, which is fine to create. The
  // add fails later, when the new file beside it cannot be opened, since opening a file makes no
  // folders. The errors go to `home`, which does exist.
  ASSERT_EQ(AddWithHome(missing, home / "errors"), 1);
  EXPECT_NE(ReadFile(home / "errors").find("cannot write " + missing + "/.xscreensaver"), std::string::npos)
      << ReadFile(home / "errors");
  EXPECT_FALSE(fs::exists(missing));
}

// What the add put in comes out again, to the byte, with the copy it kept;
// the user's other changes in between stay.
TEST(XScreenSaverRemove, TakesOutWhatTheAddPutInAndNothingElse) {
  TempFolder home;
  const std::string original =
      ReadFile(PELMORA_SOURCE_DIR "/startup/testdata/xscreensaver-settings-6.06.xscreensaver");
  const std::string file = home.Write(".xscreensaver", original);
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  // Without this, an add that did nothing would let the comparison after the removal pass.
  ASSERT_NE(ReadFile(file), original);

  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors", home / "said"), 0) << ReadFile(home / "errors");
  EXPECT_EQ(ReadFile(file), original);
  EXPECT_FALSE(fs::exists(home / ".xscreensaver.before-pelmora"));
  EXPECT_FALSE(fs::exists(file + ".pelmora-new"));
  // 0640 has to come through two replacements, the add's and the removal's.
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(ReadFile(home / "said").find("took \"pelmora --root\" out"), std::string::npos) << ReadFile(home / "said");

  // A change of the user's after the add stays.
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0);
  // The removal edits the file as it is now and does not put the kept copy back; the copy holds
  // `original` without this new first line, so restoring it would lose the user's change.
  const std::string changed = "timeout: 0:05:00\n" + ReadFile(file);
  home.Write(".xscreensaver", changed);
  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  EXPECT_EQ(ReadFile(file), "timeout: 0:05:00\n" + original);

  // Again: nothing to take out, nothing changed.
  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors", home / "said"), 0);
  EXPECT_EQ(ReadFile(file), "timeout: 0:05:00\n" + original);
  // The shell's > empties `said` on each run, so the message of the first removal is not found
  // here.
  EXPECT_NE(ReadFile(home / "said").find("does not list pelmora; nothing changed"), std::string::npos)
      << ReadFile(home / "said");
}

TEST(XScreenSaverRemove, AFileTheAddMadeGoesAndALinkStaysALink) {
  TempFolder home;
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  ASSERT_TRUE(fs::exists(home / ".xscreensaver"));
  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  // The add wrote the mark and the list, the removal takes both out, and the text left is empty.
  // As no copy was kept, there was no file before, and the file itself is deleted instead of being
  // left empty.
  EXPECT_FALSE(fs::exists(home / ".xscreensaver"));

  // Kept with the other dotfiles: the link's target changes back.
  home.MakeFolder("dotfiles");
  const std::string target = home.Write("dotfiles/xscreensaver", "lock: False\nprograms: maze --root\n");
  // The program resolves the link before it writes. A rename onto the link's own name would
  // replace the link with a plain file and leave the target unchanged.
  fs::create_symlink(target, home / ".xscreensaver");
  ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors"), 0) << ReadFile(home / "errors");
  EXPECT_TRUE(fs::is_symlink(home / ".xscreensaver"));
  EXPECT_EQ(ReadFile(target), "lock: False\nprograms: maze --root\n");
}

TEST(XScreenSaverRemove, WhatIsNotItsOwnIsLeftAloneAndSaidSo) {
  TempFolder home;
  const std::string own = "programs: \\\n  \"Pictures\" /usr/libexec/xscreensaver/pelmora -root \\n\n";
  const std::string file = home.Write(".xscreensaver", own);
  // The removal takes out a line only when it matches the add's own layout, while the check for
  // being listed looks at the program's name after the last slash. This line passes the second and
  // not the first, hence status 0 and a message of its own.
  ASSERT_EQ(RemoveWithHome(home.Path(), home / "errors", home / "said"), 0) << ReadFile(home / "errors");
  EXPECT_EQ(ReadFile(file), own);
  EXPECT_NE(ReadFile(home / "said").find("in a line of your own, which stays"), std::string::npos)
      << ReadFile(home / "said");

  // A folder in its place cannot be read: it says so and ends with status 1.
  fs::remove(file);
  home.MakeFolder(".xscreensaver");
  EXPECT_EQ(RemoveWithHome(home.Path(), home / "errors"), 1);
  EXPECT_NE(ReadFile(home / "errors").find("cannot read"), std::string::npos) << ReadFile(home / "errors");
  EXPECT_TRUE(fs::is_directory(home / ".xscreensaver"));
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
         // A readable file with an empty list, so that the add gets past its checks and fails at
         // the writing. The stream is a temporary and is closed at the end of this statement,
         // before the program runs.
         std::ofstream(file) << "programs:\n";
         fs::create_directory(file + ".pelmora-new");
       },
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string file = home / ".xscreensaver";
    // An ASSERT inside `make` returns from the lambda alone; the test goes on with the lines
    // below.
    c.make(file);
    ASSERT_EQ(AddWithHome(home.Path(), home / "errors"), 1);
    EXPECT_NE(ReadFile(home / "errors").find(c.message), std::string::npos) << ReadFile(home / "errors");
    // The first three cases stop before anything is written. In the last one the copy is already
    // made when the new file fails, and it is taken away again because there was none before the
    // run.
    EXPECT_FALSE(fs::exists(home / ".xscreensaver.before-pelmora"));
    std::error_code ignored;
    fs::remove_all(file + ".pelmora-new", ignored);
    // The cases share one home folder, so each must clear the name for the next. For the link this
    // removes the link and not the device it names.
    fs::remove_all(file, ignored);
  }
}

}  // namespace
