#include "saver/screen_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace saver {
namespace {

using ::testing::ElementsAreArray;
using Role = ScreenRole;

constexpr Role P = Role::kPicture;
constexpr Role B = Role::kBlack;
constexpr Role N = Role::kNone;

Screen At(int x, int y, int width, int height, const char* name = "", bool primary = false, int group = 0) {
  return Screen{name, x, y, width, height, primary, group};
}

struct PlanCase {
  const char* name;
  std::vector<Screen> screens;
  std::string keep;
  std::optional<size_t> picture;
  std::vector<Role> roles;
};

class PlanScreensTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanScreensTest, ThePictureGoesWhereTheRulesSayAndEveryOtherScreenIsCovered) {
  const PlanCase& c = GetParam();
  const ScreenPlan plan = PlanScreens(c.screens, c.keep);
  EXPECT_EQ(plan.picture, c.picture);
  EXPECT_THAT(plan.roles, ElementsAreArray(c.roles));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanScreensTest,
    ::testing::Values(
        PlanCase{"NoScreens", {}, "", std::nullopt, {}},
        PlanCase{"OneScreen", {At(0, 0, 1920, 1080)}, "", 0, {P}},
        PlanCase{"TheFirstWithoutAPrimary", {At(0, 0, 800, 600), At(800, 0, 1024, 768)}, "", 0, {P, B}},
        PlanCase{"ThePrimaryWhereverItIsListed",
                 {At(0, 0, 800, 600, "DP-1"), At(800, 0, 1024, 768, "DP-2", true), At(1824, 0, 640, 480)},
                 "",
                 1,
                 {B, P, B}},
        PlanCase{"TheNamedScreenBeforeThePrimary",
                 {At(0, 0, 800, 600, "DP-1", true), At(800, 0, 1024, 768, "HDMI-A-1")},
                 "HDMI-A-1",
                 1,
                 {B, P}},
        // The screen the picture was on has gone: the primary takes it.
        PlanCase{"ANameNoLongerThereFallsBackToThePrimary",
                 {At(0, 0, 800, 600, "DP-1"), At(800, 0, 1024, 768, "DP-2", true)},
                 "HDMI-A-1",
                 1,
                 {B, P}},
        // A clone shows part of the picture: a window there would hide it.
        PlanCase{"ACloneInsideThePictureGetsNoWindow",
                 {At(0, 0, 1920, 1080, "", true), At(0, 0, 1280, 1024), At(1920, 0, 800, 600)},
                 "",
                 0,
                 {P, N, B}},
        // A screen the picture's lies inside is not a clone of it: black.
        PlanCase{"AScreenAroundThePictureIsBlack",
                 {At(100, 100, 640, 480, "", true), At(0, 0, 1920, 1080)},
                 "",
                 0,
                 {P, B}},
        PlanCase{"ASameSizedCloneGetsNoWindow", {At(0, 0, 1024, 768), At(0, 0, 1024, 768)}, "", 0, {P, N}},
        // The X screens of one display: the same coordinates are no clone.
        PlanCase{"AnotherXScreenIsBlackAtTheSamePlace",
                 {At(0, 0, 1024, 768, "", true, 0), At(0, 0, 1024, 768, "", false, 1),
                  At(1024, 0, 640, 480, "", false, 1)},
                 "",
                 0,
                 {P, B, B}},
        PlanCase{"AScreenOfNoAreaIsLeftOut",
                 {At(0, 0, 0, 0, "DP-1", true), At(0, 0, 800, 600, "DP-2"), At(800, 0, 800, 0)},
                 "DP-1",
                 1,
                 {N, P, N}},
        PlanCase{"OnlyScreensOfNoArea", {At(0, 0, 0, 600), At(0, 0, 800, -1)}, "", std::nullopt, {N, N}},
        PlanCase{"FarCoordinatesDoNotOverflow",
                 {At(2147483000, 0, 600, 600, "", true), At(2147483100, 0, 600, 600)},
                 "",
                 0,
                 {P, B}}),
    [](const ::testing::TestParamInfo<PlanCase>& c) { return c.param.name; });

// The shells ask again when a screen goes: the picture stays on its screen
// while that lasts, and the screen that took it keeps it when the first
// comes back.
TEST(PlanScreensTest, ThePictureStaysOnItsScreenAsOthersComeAndGo) {
  std::vector<Screen> screens{At(0, 0, 800, 600, "DP-1", true), At(800, 0, 800, 600, "DP-2")};
  ScreenPlan plan = PlanScreens(screens, "DP-2");
  ASSERT_EQ(plan.picture, 1u);
  const std::string on = screens[*plan.picture].name;
  screens.push_back(At(1600, 0, 800, 600, "DP-3"));
  plan = PlanScreens(screens, on);
  EXPECT_EQ(plan.picture, 1u);
  EXPECT_THAT(plan.roles, ElementsAreArray({B, P, B}));
  screens.erase(screens.begin() + 1);
  plan = PlanScreens(screens, on);
  ASSERT_EQ(plan.picture, 0u);
  EXPECT_THAT(plan.roles, ElementsAreArray({P, B}));
  screens.insert(screens.begin() + 1, At(800, 0, 800, 600, "DP-2"));
  plan = PlanScreens(screens, screens[*plan.picture].name);
  EXPECT_EQ(plan.picture, 0u);
}

}  // namespace
}  // namespace saver
