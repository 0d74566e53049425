/*
 * Runs ChooseShowBackend on a table of two fake back ends with a fake environment, so no window
 * system or real variable is touched. Each case sets which back ends answer, whether there is a
 * host and what is named. The test then checks which back ends were asked for a display and in
 * what order, and either the display chosen or the exact message.
 */
#include "saver/show_backend_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace saver {
namespace {

using ::testing::ElementsAreArray;

// A display that only says which back end made it.
class NamedDisplay final : public ShowDisplay {
 public:
  explicit NamedDisplay(std::string name) : name(std::move(name)) {}
  bool Open() override { return true; }
  int Width() const override { return 1; }
  int Height() const override { return 1; }
  bool Hosted() const override { return false; }
  toolkit::FramePresenter* Presenter() override { return nullptr; }
  void TakeEvents(std::vector<ShowEvent>&) override {}
  void Wait(std::chrono::nanoseconds) override {}
  void Close(bool) override {}
  // Read back by the test to tell which entry's create made the display.
  std::string name;
};

// One row of the table: the fields up to environment set the scene, and the last three say what
// must come of it.
struct ChoiceCase {
  const char* name;
  bool waylandSocket;  // Wayland is tried by default
  // Back ends whose create gives a display; for the others it returns null, as when a server does
  // not answer.
  std::vector<std::string> answering;
  bool hosted;
  std::string named;  // PELMORA_BACKEND
  std::map<std::string, std::string> environment;
  // Every back end whose create is called, in order, the successful one included. One that was
  // filtered out must not appear.
  std::vector<std::string> tried;
  std::string chosen;   // empty: none
  std::string message;  // when none
};

class ChooseShowBackendTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseShowBackendTest, TriesTheTableInOrderAndSaysWhatItTried) {
  const ChoiceCase& c = GetParam();
  std::vector<std::string> tried;
  auto entry = [&](const std::string& name, const char* needs, const char* variable, bool host,
                   std::function<bool()> byDefault) {
    // The name is captured by value because the closure outlives this call of entry. The list and
    // the case are captured by reference, and both last until the test body ends.
    return ShowBackend{name, needs, variable, host, std::move(byDefault), [&tried, &c, name]() -> std::unique_ptr<ShowDisplay> {
                         tried.push_back(name);
                         for (const auto& answering : c.answering)
                           if (answering == name) return std::make_unique<NamedDisplay>(name);
                         return nullptr;
                       }};
  };
  const std::vector<ShowBackend> backends{
      entry("wayland", "a Wayland compositor", "WAYLAND_DISPLAY", false, [&] { return c.waylandSocket; }),
      entry("x11", "an X display", "DISPLAY", true, nullptr)};
  // A variable missing from the map reads as null, as with getenv, while one mapped to an empty
  // string reads as empty, so both forms of unset can be tried. The pointer returned points into
  // the case's own map, which outlasts the call.
  const BackendChoice choice = ChooseShowBackend(backends, c.hosted, c.named, [&](const char* name) -> const char* {
    const auto found = c.environment.find(name);
    return found != c.environment.end() ? found->second.c_str() : nullptr;
  });
  // Checked for success and failure alike: a back end listed after the one that answered must not
  // have been asked.
  EXPECT_THAT(tried, ElementsAreArray(c.tried));
  if (c.chosen.empty()) {
    EXPECT_EQ(choice.display, nullptr);
    EXPECT_EQ(choice.message, c.message);
  } else {
    // Stops the test here on null, since the next line dereferences the display.
    ASSERT_NE(choice.display, nullptr);
    // The downcast holds because the entries above make no other kind of display.
    EXPECT_EQ(static_cast<NamedDisplay&>(*choice.display).name, c.chosen);
    EXPECT_EQ(choice.message, "");
  }
}

// Both servers named; cases that need a variable missing or empty bring their own map.
const std::map<std::string, std::string> kBoth{{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":3"}};

// Two rows show how the number tried shapes the message: X11AloneAndNotSet tries one back end with
// an empty DISPLAY and gets the short "is not set" wording, while NeitherAnswersAndOneIsNotSet
// tries two and gets the full list with "(not set)" in it. The row's name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseShowBackendTest,
    ::testing::Values(
        ChoiceCase{"WaylandFirstWhereItsSocketIsThere", true, {"wayland", "x11"}, false, "", kBoth, {"wayland"},
                   "wayland", ""},
        ChoiceCase{"X11WhenTheCompositorDoesNotAnswer", true, {"x11"}, false, "", kBoth, {"wayland", "x11"}, "x11",
                   ""},
        ChoiceCase{"X11AloneWithoutAWaylandSocket", false, {"wayland", "x11"}, false, "", kBoth, {"x11"}, "x11", ""},
        ChoiceCase{"AHostsWindowIsX11s", true, {"wayland", "x11"}, true, "", kBoth, {"x11"}, "x11", ""},
        ChoiceCase{"NamedX11", true, {"wayland", "x11"}, false, "x11", kBoth, {"x11"}, "x11", ""},
        ChoiceCase{"NamedWaylandWithoutItsSocketOrVariable", false, {"wayland", "x11"}, false, "wayland", {},
                   {"wayland"}, "wayland", ""},
        ChoiceCase{"NamedWaylandNotAnswering", true, {"x11"}, false, "wayland", kBoth, {"wayland"}, "",
                   "the show needs a Wayland compositor, and none answers (WAYLAND_DISPLAY=wayland-1)"},
        ChoiceCase{"NeitherAnswers", true, {}, false, "", kBoth, {"wayland", "x11"}, "",
                   "the show needs a Wayland compositor or an X display, and none answers "
                   "(WAYLAND_DISPLAY=wayland-1, DISPLAY=:3)"},
        ChoiceCase{"NeitherAnswersAndOneIsNotSet", true, {}, false, "", {{"DISPLAY", ":3"}}, {"wayland", "x11"}, "",
                   "the show needs a Wayland compositor or an X display, and none answers "
                   "(WAYLAND_DISPLAY=(not set), DISPLAY=:3)"},
        ChoiceCase{"X11AloneAndNotSet", false, {}, false, "", {{"DISPLAY", ""}}, {"x11"}, "",
                   "the show needs an X display, and DISPLAY is not set"},
        ChoiceCase{"X11AloneNotAnswering", false, {}, false, "", kBoth, {"x11"}, "",
                   "the show needs an X display, and none answers (DISPLAY=:3)"},
        ChoiceCase{"AnUnknownName", true, {"wayland", "x11"}, false, "sdl", kBoth, {}, "",
                   "PELMORA_BACKEND=sdl names no window system the show knows (wayland, x11)"},
        ChoiceCase{"WaylandNamedUnderAHost", true, {"wayland", "x11"}, true, "wayland", kBoth, {}, "",
                   "the show in a screen-saver host's window cannot run on wayland (PELMORA_BACKEND=wayland)"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& c) { return c.param.name; });

}  // namespace
}  // namespace saver
