// The preview picture generator as the build runs it.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/testing/temp_folder.h"
#include "toolkit/testing/x_session.h"

namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::RunCommand;
using toolkit::testing::TempFolder;

// Two builds must carry the same picture: nothing in it may depend on the
// machine, the clock or chance.
TEST(PreviewGeneratorTest, DrawsTheSameBytesOnEveryRun) {
  TempFolder first;
  TempFolder second;
  ASSERT_EQ(RunCommand({PREVIEW_GENERATOR, first.Path()}), 0);
  ASSERT_EQ(RunCommand({PREVIEW_GENERATOR, second.Path()}), 0);
  for (const std::string name : {"preview.jpg", "flower_fields.jpg"}) {
    const std::string bytes = ReadFile(first / name);
    EXPECT_GT(bytes.size(), 1000u) << name;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << name;  // a JPEG
    EXPECT_TRUE(bytes == ReadFile(second / name)) << name;
  }
}

TEST(PreviewGeneratorTest, FailsWhenItCannotWrite) {
  TempFolder folder;
  EXPECT_EQ(RunCommand({PREVIEW_GENERATOR, folder / "missing/folder"}), 1);
  EXPECT_EQ(RunCommand({PREVIEW_GENERATOR}), 2);
}

}  // namespace
