// The dialog on an X screen whose colours go through a colour map: it says
// why it cannot be shown there, as the show does, and ends; it never stands
// with a box of wrong colour behind every label.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialog/layout.h"
#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace dialog::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DialogDepthTest, APaletteScreenIsRefusedWithAMessageNamingItsVisual) {
  toolkit::testing::XvfbServer server(640, 560, {"-screen", "0", "640x560x8"});
  ASSERT_TRUE(server.Running());
  toolkit::testing::TempFolder folder;
  fs::copy_file(PELMORA_BINARY, folder / "pelmora");
  fs::permissions(folder / "pelmora", fs::perms::owner_all);
  const std::string log = folder / "stderr.txt";
  toolkit::testing::ChildProcess dialog({folder / "pelmora", "/c"}, {{"DISPLAY", server.Display()}}, "",
                                        log);
  ASSERT_TRUE(dialog.WaitForExit(20s));
  EXPECT_EQ(dialog.ExitStatus(), 1);
  EXPECT_EQ(toolkit::testing::FindWindowByCaption(kCaption), 0u);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("cannot show the settings dialog on this X screen: its visual is 8-bit PseudoColor"),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(folder / "Pelmora.ini")) << "nothing is written";
}

}  // namespace
}  // namespace dialog::testing
