/*
 * Checks the two edits of the programs list as plain text, apart from any home folder: strings go
 * in, a ProgramsEdit comes out, and whole texts are compared. An add is compared with the exact
 * text expected, then its result is added to again, which must change nothing, and given to the
 * removal, which must bring back the starting text. The removal also gets files changed since the
 * add, and files whose mention of the show must stay. An add and its removal need the same system
 * defaults, because the removal compares the list under the mark with them.
 */
#include "startup/xscreensaver_programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace startup {
namespace {

// The entry's line, 28 characters, without a backslash at its end. The expected texts add one
// where the list goes on after it, and put \n in front where the entry before it lacked its own.
const std::string kEntry = "\t\t\t\tpelmora --root\t\t\t\t    \\n";
const std::string kMark = std::string(kSystemListMark) + "\n";

// The programs list as xscreensaver-settings writes it: every entry ends with
// \n and a backslash, and a blank line ends the list.
const std::string kWrittenBySettings =
    "timeout:\t0:11:00\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n"
    "\n"
    "\n"
    "pointerHysteresis:  10\n";

// The cases differ in how the list ends, as that decides where the backslashes go. For "programs:
// maze --root" the line gets one backslash, and the new line starts with \n to close the maze
// entry; a list ending in a blank line gets the entry above that line, and no other line changes.
TEST(AddToPrograms, AddsTheEntryAtTheEndOfTheList) {
  struct Case {
    const char* label;
    std::string file;
    std::string defaults;
    std::string expected;
  } const cases[] = {
      {"as xscreensaver-settings writes it", kWrittenBySettings, "",
       "timeout:\t0:11:00\n"
       "programs:\t\t\t\t\t\t\t\t      \\\n"
       "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
       "-\t\t\t\tnoseguy --root\t\t\t\t    \\n\\\n" +
           kEntry + "\\\n"
           "\n"
           "\n"
           "pointerHysteresis:  10\n"},
      {"ending on an entry of its own", "programs: \\\n  maze --root \\n\\\n  qix --root \\n\nlock: False\n", "",
       "programs: \\\n  maze --root \\n\\\n  qix --root \\n\\\n" + kEntry + "\nlock: False\n"},
      {"the last entry without its \\n", "programs: \\\n  maze --root \\n\\\n  qix --root\n", "",
       "programs: \\\n  maze --root \\n\\\n  qix --root\\\n\\n" + kEntry + "\n"},
      {"all on one line", "programs: maze --root\n", "", "programs: maze --root\\\n\\n" + kEntry + "\n"},
      {"an empty list", "programs:\nlock: False\n", "", "programs:\\\n" + kEntry + "\nlock: False\n"},
      {"continued to the end of the file", "programs: \\\n  maze --root \\n\\", "",
       "programs: \\\n  maze --root \\n\\\n" + kEntry + "\\"},
      {"another program of a similar name", "programs: \\\n  pelmora2 --root \\n\\\n\n", "",
       "programs: \\\n  pelmora2 --root \\n\\\n" + kEntry + "\\\n\n"},
      {"a list only in a comment", "# programs: pelmora --root\nprograms: \\\n  maze --root \\n\\\n\n", "",
       "# programs: pelmora --root\nprograms: \\\n  maze --root \\n\\\n" + kEntry + "\\\n\n"},
      {"no list: the system's, with the entry", "lock: False",
       "*mode:\t\trandom\n*programs:\t\\\n\t\tmaze --root\t\\n\\\n  GL:\t\tsproingies --root\t\\n\n*lock: False\n",
       "lock: False\n" + kMark + "programs:\t\\\n\t\tmaze --root\t\\n\\\n  GL:\t\tsproingies --root\t\\n\\\n" +
           kEntry + "\n"},
      {"no list, after a last line end", "lock: False\n",
       "*programs:\t\\\n\t\tmaze --root\t\\n\n",
       "lock: False\n\n" + kMark + "programs:\t\\\n\t\tmaze --root\t\\n\\\n" + kEntry + "\n"},
      {"no list, after a blank line", "lock: False\n\n", "*programs: maze --root\n",
       "lock: False\n\n\n" + kMark + "programs: maze --root\\\n\\n" + kEntry + "\n"},
      {"no file and no system list", "", "", kMark + "programs:\\\n" + kEntry + "\n"},
  };
  for (const Case& c : cases) {
    const ProgramsEdit edit = AddToPrograms(c.file, c.defaults);
    EXPECT_FALSE(edit.alreadyListed) << c.label;
    EXPECT_EQ(edit.text, c.expected) << c.label;
    // Once only.
    const ProgramsEdit again = AddToPrograms(edit.text, c.defaults);
    // After an add `alreadyListed` means that there was nothing to do; after a removal it means
    // that something was taken out.
    EXPECT_TRUE(again.alreadyListed) << c.label;
    EXPECT_EQ(again.text, edit.text) << c.label;
    // And out again, to the byte.
    const ProgramsEdit removed = RemoveFromPrograms(edit.text, c.defaults);
    EXPECT_TRUE(removed.alreadyListed) << c.label;
    // "lock: False" and "lock: False\n" must come back different. The first gets only a line end
    // before the mark, the second a blank line; the removal drops the blank line if it finds one,
    // and otherwise the last line end.
    EXPECT_EQ(removed.text, c.file) << c.label;
    EXPECT_FALSE(RemoveFromPrograms(removed.text, c.defaults).alreadyListed) << c.label;
  }
}

// The check passes over a leading "-", a visual such as "GL:" and a quoted name, then compares the
// program's name without its folder. The arguments do not count: -root does as well as --root.
TEST(AddToPrograms, AnEntryOfTheShowInAnyFormIsEnough) {
  const char* const entries[] = {
      "\t\t\t\tpelmora --root\t\t\t\t    \\n\\",
      "-\t\t\t\tpelmora --root\t\t\t\t    \\n\\",           // switched off by the user: left so
      "  GL: \t\t\t\tpelmora --root\t\t\t    \\n\\",
      "  \"Pictures on water\" /usr/libexec/xscreensaver/pelmora -root  \\n\\",
  };
  for (const char* entry : entries) {
    const std::string file = "programs: \\\n  maze --root \\n\\\n" + std::string(entry) + "\n\n";
    const ProgramsEdit edit = AddToPrograms(file, "");
    EXPECT_TRUE(edit.alreadyListed) << entry;
    EXPECT_EQ(edit.text, file);
  }
  // The system's list already has it: the user's XScreenSaver runs it as it is.
  EXPECT_TRUE(AddToPrograms("lock: False\n", "*programs: \\\n  pelmora --root \\n\n").alreadyListed);
}

// Splits at line ends and drops them, so "a" and "a\n" give the same result; a test that cares
// about the last line end has to compare sizes or whole texts too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(AddToPrograms, AFileWrittenByXScreenSaverGetsOneLineAndNothingElse) {
  std::ifstream file(PELMORA_SOURCE_DIR "/startup/testdata/xscreensaver-settings-6.06.xscreensaver",
                     std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  const std::string original = read.str();
  // A test file that could not be opened reads as empty text, and this stops the test there.
  ASSERT_GT(original.size(), 1000u);
  const ProgramsEdit edit = AddToPrograms(original, "");
  ASSERT_FALSE(edit.alreadyListed);

  std::vector<std::string> before = Lines(original);
  std::vector<std::string> after = Lines(edit.text);
  // An ASSERT, because the search below indexes both lists and relies on `after` being the longer
  // by one.
  ASSERT_EQ(after.size(), before.size() + 1);
  size_t added = 0;
  while (added < before.size() && before[added] == after[added]) ++added;
  EXPECT_EQ(after[added], kEntry + "\\");
  // With the first differing line taken out the two must be equal, which shows that no line
  // further down was changed or moved.
  after.erase(after.begin() + static_cast<long>(added));
  EXPECT_EQ(after, before);
  // The 2 are the backslash and the line end: 28 + 2 = 30 bytes more.
  EXPECT_EQ(edit.text.size(), original.size() + kEntry.size() + 2);
  // It is the last entry: the line after it ends the list.
  EXPECT_TRUE(before[added].empty());
  EXPECT_NE(before[added - 1].find("\\n\\"), std::string::npos);
}

TEST(RemoveFromPrograms, TakesOutTheEntryAndLeavesEverythingElse) {
  struct Case {
    const char* label;
    std::string file;
    std::string defaults;
    std::string expected;
  } const cases[] = {
      // xscreensaver-settings wrote the file again after the add, with the
      // mode switched off and another mode after it.
      {"rewritten by xscreensaver-settings",
       "programs:\t\\\n-" + kEntry + "\\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n\n\nlock: True\n", "",
       "programs:\t\\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n\n\nlock: True\n"},
      // The user added a mode to the list the add wrote: only the mark and the entry go.
      {"the system's list changed since", kMark + "programs: maze --root\\\n  qix --root\\n\\\n" + kEntry + "\n",
       "*programs: maze --root\n", "programs: maze --root\\\n  qix --root\\n\n"},
      {"lines after the list the add wrote", "a: 1\n\n" + kMark + "programs: maze --root\\\n\\n" + kEntry + "\nb: 2\n",
       "*programs: maze --root\n", "a: 1\nb: 2\n"},
  };
  // In the first case the entry goes on to maze, so no backslash before it is touched. In the
  // second it was the last, so the qix line loses its backslash; the list no longer equals the
  // system's and stays. In the third it does equal it, and goes with the mark and the blank line.
  for (const Case& c : cases) {
    const ProgramsEdit edit = RemoveFromPrograms(c.file, c.defaults);
    EXPECT_TRUE(edit.alreadyListed) << c.label;
    EXPECT_EQ(edit.text, c.expected) << c.label;
  }
  // Entries of the user's own stay, as do other programs and comments.
  for (const std::string& file : {
           std::string("programs: \\\n  \"Pictures\" /usr/libexec/xscreensaver/pelmora -root \\n\\\n\n"),
           std::string("# programs: pelmora --root\nprograms: \\\n  pelmora2 --root \\n\n"),
           std::string("lock: False\n" + kEntry + "\n"),
           std::string(""),
       }) {
    // None of these has a line in the add's layout inside a programs list: one names the program
    // by its path, one is a comment beside another program, one has the entry with no list around
    // it, and one is empty.
    const ProgramsEdit edit = RemoveFromPrograms(file, "");
    EXPECT_FALSE(edit.alreadyListed) << file;
    EXPECT_EQ(edit.text, file);
  }
}

TEST(RemoveFromPrograms, AFileWrittenByXScreenSaverIsAsItWasAfterAddAndRemove) {
  std::ifstream file(PELMORA_SOURCE_DIR "/startup/testdata/xscreensaver-settings-6.06.xscreensaver",
                     std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  const std::string original = read.str();
  // The same real file through both edits in memory. Comparing the whole text, not its lines, also
  // covers the line end at the end of the file.
  const ProgramsEdit removed = RemoveFromPrograms(AddToPrograms(original, "").text, "");
  EXPECT_TRUE(removed.alreadyListed);
  EXPECT_EQ(removed.text, original);
}

}  // namespace
}  // namespace startup
