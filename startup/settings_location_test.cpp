#include "startup/settings_location.h"

#include <gtest/gtest.h>

namespace startup {
namespace {

TEST(SettingsFileFor, BesideTheProgramUnlessItsFolderIsNotOursToWrite) {
  EXPECT_EQ(SettingsFileFor("/home/u/apps", true, "/home/u/.config"), "/home/u/apps/Pelmora.ini");
  EXPECT_EQ(SettingsFileFor("/usr/bin", false, "/home/u/.config"), "/home/u/.config/pelmora/Pelmora.ini");
  EXPECT_EQ(SettingsFileFor("/usr/bin", false, ""), "/usr/bin/Pelmora.ini");
  EXPECT_EQ(SettingsFileFor("/", true, ""), "/Pelmora.ini");
}

TEST(ProgramFolderIsOwn, WritableForAUserAndRootsOwnForRoot) {
  struct Case {
    bool root;
    ProgramFolderAccess folder;
    bool own;
  } const cases[] = {
      {false, {true, 1000, 0755}, true},
      {false, {false, 0, 0755}, false},     // /usr/bin for a user
      {true, {true, 0, 0755}, false},       // /usr/bin for root: installed
      {true, {true, 0, 0711}, false},       // enterable by all, still installed
      {true, {true, 0, 0700}, true},        // root's own private copy
      {true, {true, 0, 0755, true}, true},  // root's build folder with its settings
      {false, {false, 0, 0755, true}, false},  // a user cannot write /usr/bin's
      // Folders someone else may change, where a link could be waiting as
      // the settings file: sudo ~user/build/pelmora /c.
      {true, {true, 1000, 0755}, false},        // a user's folder
      {true, {true, 1000, 0700}, false},        // a user's private folder
      {true, {true, 1000, 0755, true}, false},  // a user's build folder with its settings
      {true, {true, 0, 0775}, false},           // a group may change it
      {true, {true, 0, 0775, true}, false},
      {true, {true, 0, 01777}, false},          // like /tmp: anyone may
      {false, {true, 1000, 0755, true}, true},  // the user's own build folder, for that user
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramFolderIsOwn(c.root, c.folder), c.own)
        << (c.root ? "root " : "user ") << c.folder.ownerUid << " " << std::oct << c.folder.mode;
  }
}

// An administrator's Pelmora.ini beside an installed program is every user's
// defaults until the user's own file exists; a file beside a program in a
// folder another user may change is nobody's defaults.
TEST(SettingsReadFileFor, TheUsersOwnOnceItExistsUntilThenAnInstalledProgramsDefaults) {
  const std::string own = "/home/u/.config/pelmora/Pelmora.ini";
  const std::string beside = "/usr/bin/Pelmora.ini";
  struct Case {
    const char* label;
    std::string save;
    bool saveExists;
    bool besideExists;
    ProgramFolderAccess folder;
    std::string read;
  } const cases[] = {
      {"installed, nothing of the user's yet", own, false, true, {false, 0, 0755}, beside},
      {"installed, the user's own saved", own, true, true, {false, 0, 0755}, own},
      {"installed, no defaults", own, false, false, {false, 0, 0755}, own},
      {"a folder a group may change", own, false, true, {false, 0, 0775}, own},
      {"a folder anyone may change", own, false, true, {false, 0, 01777}, own},
      {"another user's folder", own, false, true, {false, 1001, 0755}, own},
      {"a copy beside its own settings", beside, false, true, {true, 1000, 0755}, beside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsReadFileFor(c.save, c.saveExists, beside, c.besideExists, c.folder), c.read) << c.label;
  }
}

}  // namespace
}  // namespace startup
