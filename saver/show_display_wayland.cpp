#include "saver/show_displays_linux.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "saver/saver.h"
#include "saver/screen_policy.h"
#include "saver/show_input_wayland.h"
#include "saver/show_pointer_linux.h"
#include "saver/show_session.h"
#include "toolkit/end_signals_posix.h"
#include "toolkit/wayland_screens.h"

namespace saver {
namespace {

using namespace std::chrono_literals;

// How long the compositor may take to answer at the start (a busy desktop's
// takes seconds for a new client), and to give the show's toplevel its size.
constexpr auto kConnectLimit = 10s;
constexpr auto kConfigureLimit = 2s;

class WaylandShowDisplay final : public ShowDisplay {
 public:
  explicit WaylandShowDisplay(std::unique_ptr<toolkit::WaylandScreens> screens)
      : screens_(std::move(screens)), input_(std::make_unique<WaylandSeatInput>(*screens_)) {}
  ~WaylandShowDisplay() override { ShowCursorCount().Detach(); }

  bool Open() override {
    // The output the user named, while it is there.
    const char* output = std::getenv("PELMORA_OUTPUT");
    if (!screens_->Open(Roles(output != nullptr ? output : ""), kConfigureLimit)) return false;
    if (output != nullptr && *output != '\0' && screens_->PictureOutput() != output) SayOutputUnknown(output);
    // The screen saver's pointer is hidden before the show's windows exist;
    // from now on its count hides it over every surface of ours.
    WaylandSeatInput* input = input_.get();
    ShowCursorCount().Attach([input](bool shown) { input->HidePointer(!shown); });
    return true;
  }
  // A misspelt name would otherwise leave the show on the first output
  // without a word: say which names there are.
  void SayOutputUnknown(const char* wanted) const {
    std::string names;
    for (const toolkit::WaylandOutputInfo& info : screens_->Outputs()) {
      if (!names.empty()) names += ", ";
      names += info.name.empty() ? "(unnamed)" : info.name;
    }
    std::fprintf(stderr, "pelmora: PELMORA_OUTPUT=%s names no output; the outputs are %s; the show is on %s\n", wanted,
                 names.c_str(), screens_->PictureOutput().c_str());
  }
  int Width() const override { return screens_->Width(); }
  int Height() const override { return screens_->Height(); }
  bool Hosted() const override { return false; }
  toolkit::FramePresenter* Presenter() override { return screens_->Presenter(); }
  // The presenter waits for the compositor's frame callbacks: the beat stays
  // a little under the output's period so that it never holds a frame back.
  std::chrono::nanoseconds FrameInterval() const override {
    const int milliHz = screens_->PictureRefreshMilliHz();
    if (milliHz <= 0) return FramePacer::WithoutVsync();
    return FramePacer::WithVsync((milliHz + 500) / 1000);
  }

  void TakeEvents(std::vector<ShowEvent>& events) override {
    screens_->Dispatch();
    // An output came or went: the picture stays where it is while its
    // output lasts.
    if (screens_->TakeOutputsChanged()) screens_->Arrange(Roles(screens_->PictureOutput()));
    ReportIfLost(events);
    if (const int signal = toolkit::CaughtEndSignal(); signal != 0) {
      ShowEvent end{ShowEvent::Kind::kEnd};
      end.signal = signal;
      events.push_back(end);
    }
    const toolkit::WaylandScreensNews news = screens_->TakeNews();
    if (news.resized) {
      ShowEvent resized{ShowEvent::Kind::kResized};
      resized.width = screens_->Width();
      resized.height = screens_->Height();
      events.push_back(resized);
    }
    if (news.exposed) events.push_back(ShowEvent{ShowEvent::Kind::kExposed});
    if (news.closed) events.push_back(ShowEvent{ShowEvent::Kind::kEnd});
    input_->Take(events);
  }

  void Wait(std::chrono::nanoseconds limit) override {
    if (toolkit::CaughtEndSignal() != 0 || input_->Pending()) return;
    screens_->Wait(limit);
  }

  void Close(bool processEndsWithShow) override {
    ShowCursorCount().Detach();
    // The connection goes with the process, and the compositor takes every
    // surface down with it.
    if (processEndsWithShow) {
      static_cast<void>(input_.release());
      static_cast<void>(screens_.release());
      return;
    }
    input_.reset();
    screens_.reset();
  }

 private:
  // A show whose compositor has gone has no screen left to show on: it is
  // said once, and the loop ends the show.
  void ReportIfLost(std::vector<ShowEvent>& events) {
    if (!screens_->Lost()) return;
    if (!toldLost_) std::fputs("pelmora: the Wayland compositor went away; the show ends\n", stderr);
    toldLost_ = true;
    ShowEvent end{ShowEvent::Kind::kEnd};
    end.lost = true;
    events.push_back(end);
  }

  // The toplevel each output gets, by the show's one rule for screens.
  std::vector<toolkit::WaylandSurfaceRole> Roles(const std::string& keep) const {
    std::vector<Screen> screens;
    for (const toolkit::WaylandOutputInfo& output : screens_->Outputs()) {
      const int scale = std::max(1, output.scale);
      Screen screen;
      screen.name = output.name;
      screen.x = output.x;
      screen.y = output.y;
      screen.width = output.logicalWidth > 0 ? output.logicalWidth : output.pixelWidth / scale;
      screen.height = output.logicalHeight > 0 ? output.logicalHeight : output.pixelHeight / scale;
      screens.push_back(screen);
    }
    const ScreenPlan plan = PlanScreens(screens, keep);
    std::vector<toolkit::WaylandSurfaceRole> roles;
    for (const ScreenRole role : plan.roles) {
      roles.push_back(role == ScreenRole::kPicture ? toolkit::WaylandSurfaceRole::kPicture
                      : role == ScreenRole::kBlack ? toolkit::WaylandSurfaceRole::kBlack
                                                   : toolkit::WaylandSurfaceRole::kNone);
    }
    return roles;
  }

  std::unique_ptr<toolkit::WaylandScreens> screens_;
  // Bound on the screens' connection: goes before it.
  std::unique_ptr<WaylandSeatInput> input_;
  bool toldLost_ = false;
};

}  // namespace

bool WaylandFirst(unsigned long hostWindow) {
  if (hostWindow != 0) return false;
  const char* backend = std::getenv("PELMORA_BACKEND");
  if (backend != nullptr && std::string(backend) == "x11") return false;
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display != nullptr && *display != '\0') return true;
  // The socket a compositor listens on when none is named.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime != '\0' && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
}

std::unique_ptr<ShowDisplay> CreateWaylandShowDisplay(ShowContext&) {
  toolkit::CatchEndSignals();
  toolkit::WaylandConnectFailure failure = toolkit::WaylandConnectFailure::kNone;
  auto screens = toolkit::ConnectWaylandScreens(kConnectLimit, &failure);
  if (screens) return std::make_unique<WaylandShowDisplay>(std::move(screens));
  switch (failure) {
    case toolkit::WaylandConnectFailure::kEndSignal: {
      // Asked to end before there is a show to end: the signal does what it
      // does to any program that has not caught it yet.
      const int signal = toolkit::CaughtEndSignal();
      std::signal(signal, SIG_DFL);
      std::raise(signal);
      break;
    }
    case toolkit::WaylandConnectFailure::kNoAnswer:
      std::fprintf(stderr, "pelmora: the Wayland compositor at %s took the connection but did not answer within %lld s\n",
                   toolkit::WaylandSocketName().c_str(), static_cast<long long>(kConnectLimit.count()));
      break;
    case toolkit::WaylandConnectFailure::kLacking:
      std::fprintf(stderr, "pelmora: the Wayland compositor at %s lacks what the show needs (xdg-shell, wl_shm)\n",
                   toolkit::WaylandSocketName().c_str());
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace saver
