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

}  // namespace
}  // namespace startup
