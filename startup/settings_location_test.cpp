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

}  // namespace
}  // namespace startup
