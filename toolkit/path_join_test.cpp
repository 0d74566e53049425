/*
 * Checks JoinPath against a table whose expected strings are built with PathSeparator(), so the
 * same cases hold on Linux and on Windows.
 */
#include "toolkit/path_join.h"

#include <gtest/gtest.h>

#include "toolkit/process.h"

namespace toolkit {
namespace {

TEST(JoinPath, PutsOneOfThePlatformsSeparatorsBetweenFolderAndName) {
  const std::string own(1, PathSeparator());
  EXPECT_EQ(own, PathSeparator() == '\\' ? "\\" : "/");
  struct Case {
    std::string folder, joined;
  } const cases[] = {
      {"/tmp/wine/dlg", "/tmp/wine/dlg" + own + "Pelmora.ini"},
      {"Z:\\tmp\\wine\\dlg", "Z:\\tmp\\wine\\dlg" + own + "Pelmora.ini"},
      {"/", "/Pelmora.ini"},  // a folder that ends in a separator gets none more
      {"C:" + own, "C:" + own + "Pelmora.ini"},
      {"", own + "Pelmora.ini"},
  };
  // The folder is printed on failure, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, "Pelmora.ini"), c.joined) << c.folder;
}

}  // namespace
}  // namespace toolkit
