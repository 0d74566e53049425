// The seat's input of the Wayland show against a real compositor: a headless
// sway with two outputs side by side, keys typed by wtype, a virtual
// pointer's movements and clicks, each reported as the show loop takes it.
#include "saver/show_input_wayland.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "saver/show_session.h"
#include "toolkit/testing/sway_session.h"
#include "toolkit/wayland_screens.h"

namespace saver {
namespace {

using namespace std::chrono_literals;
using toolkit::WaylandSurfaceRole;
using toolkit::testing::SwaySession;

class WaylandSeatInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = std::make_unique<SwaySession>(800, 600);
    ASSERT_EQ(sway_->AddOutput(640, 480), "HEADLESS-2");
    screens_ = toolkit::ConnectWaylandScreens(2s);
    ASSERT_NE(screens_, nullptr);
    input_ = std::make_unique<WaylandSeatInput>(*screens_);
    // The picture on the first output, the second black.
    ASSERT_TRUE(screens_->Open({WaylandSurfaceRole::kPicture, WaylandSurfaceRole::kBlack}, 2s));
  }
  void TearDown() override {
    input_.reset();
    screens_.reset();
  }

  // Reads the compositor's news until one of the events taken since the
  // last call satisfies `want`, at most `limit`.
  bool WaitFor(const std::function<bool(const ShowEvent&)>& want, std::chrono::milliseconds limit = 3s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      screens_->Dispatch();
      std::vector<ShowEvent> events;
      input_->Take(events);
      for (const ShowEvent& event : events) {
        if (event.kind == ShowEvent::Kind::kPointerMoved) last_ = event;
        if (want(event)) return true;
      }
      screens_->Wait(10ms);
    }
    return false;
  }

  std::unique_ptr<SwaySession> sway_;
  std::unique_ptr<toolkit::WaylandScreens> screens_;
  std::unique_ptr<WaylandSeatInput> input_;
  std::optional<ShowEvent> last_;
};

TEST_F(WaylandSeatInputTest, KeysButtonsAndMovementsAreReported) {
  toolkit::testing::VirtualPointer pointer;
  ASSERT_TRUE(pointer.Ready());
  // Typed while the screens take the compositor's news: the typing keyboard
  // exists only while wtype runs.
  const struct {
    const char* name;
    int keyCode;
  } kKeys[] = {{"space", 0}, {"Left", kKeyLeft}, {"Right", kKeyRight}, {"KP_Left", kKeyLeft}};
  for (const auto& typed : kKeys) {
    const auto typing = toolkit::testing::TypeKey(typed.name);
    EXPECT_TRUE(WaitFor([&](const ShowEvent& e) { return e.kind == ShowEvent::Kind::kKey && e.keyCode == typed.keyCode; }))
        << typed.name;
    EXPECT_TRUE(typing->WaitForExit(3s));
  }
  pointer.Move(30, 0);
  pointer.Move(0, 20);
  EXPECT_TRUE(WaitFor([](const ShowEvent& e) { return e.kind == ShowEvent::Kind::kPointerMoved; }));
  pointer.Click();
  EXPECT_TRUE(WaitFor([](const ShowEvent& e) { return e.kind == ShowEvent::Kind::kButton; }));
}

// Positions are the compositor's layout: on the second output (right of
// the first) they go on from the first's width.
TEST_F(WaylandSeatInputTest, PointerPositionsAcrossOutputsAreOneLayout) {
  toolkit::testing::VirtualPointer pointer;
  ASSERT_TRUE(pointer.Ready());
  pointer.Move(-5000, -5000);  // the top left corner
  pointer.Move(900, 100);      // onto the second output
  EXPECT_TRUE(WaitFor([](const ShowEvent& e) {
    return e.kind == ShowEvent::Kind::kPointerMoved && e.x == 900 && e.y == 100;
  })) << (last_ ? std::to_string(last_->x) + "," + std::to_string(last_->y) : "no movement");
}

}  // namespace
}  // namespace saver
