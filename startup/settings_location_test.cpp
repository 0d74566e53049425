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
      {true, {true, 1000, 0755}, true},     // a user's folder
      {true, {true, 0, 0775}, true},        // a group may change it
      {true, {true, 0, 01777}, true},       // like /tmp: anyone may
      {true, {true, 0, 0755, true}, true},  // a build folder with its settings
      {false, {false, 0, 0755, true}, false},  // a user cannot write /usr/bin's
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgramFolderIsOwn(c.root, c.folder), c.own)
        << (c.root ? "root " : "user ") << c.folder.ownerUid << " " << std::oct << c.folder.mode;
  }
}

}  // namespace
}  // namespace startup
