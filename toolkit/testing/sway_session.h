// Support for end-to-end tests against a real Wayland compositor: a headless
// sway of its own per test (its own runtime folder and socket, so tests run
// side by side), run as an unprivileged user because sway refuses root;
// screenshots of one output with grim, keys with wtype, and a virtual pointer.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/testing/x_session.h"

namespace toolkit::testing {

// The unprivileged user the compositors of the tests run as, made when it is
// missing; nullopt when there is none and none can be made.
std::optional<std::pair<uid_t, gid_t>> CompositorUser();

// Starts `sway` headless with one output, HEADLESS-1, of width x height and
// points $XDG_RUNTIME_DIR and $WAYLAND_DISPLAY of this process at it; ends
// it and every process of its session when destroyed. With `wholeRepaints`
// (for screenshots) it repaints every output whole each frame; without (for
// measurements), only what changed, as a compositor on a real screen does.
class SwaySession {
 public:
  explicit SwaySession(int width = 1024, int height = 768, bool wholeRepaints = true);
  // A sway nested in `host`, its outputs (WL-1, ...) windows of the host's:
  // an output goes when its window closes, where a headless output never
  // goes. Its outputs take the sizes the host gives their windows.
  explicit SwaySession(const SwaySession* host);
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& RuntimeFolder() const { return runtime_; }
  // What a child needs to reach this compositor.
  std::map<std::string, std::string> Environment() const;

  // Runs swaymsg against this sway; its exit status.
  int Message(const std::vector<std::string>& arguments, std::string* output = nullptr) const;
  // The names of the enabled outputs, in the compositor's order.
  std::vector<std::string> Outputs() const;
  // Adds a headless output of width x height; its name, empty on failure.
  std::string AddOutput(int width, int height) const;
  // The picture of one output, with the pointer drawn in when asked; empty
  // when grim could not take it.
  Image Screenshot(const std::string& output, bool withPointer = false) const;
  // Takes an output of a nested sway away (its window in the host closes).
  void RemoveOutput(const std::string& output) const;
  // Kills the compositor at once (SIGKILL), as a crash would.
  void Kill();

 private:
  void Start(const std::string& outputs, const std::vector<std::string>& backend);

  const SwaySession* host_ = nullptr;
  bool wholeRepaints_ = true;
  pid_t pid_ = -1;
  std::string runtime_;
  std::string swaySocket_;
};

// Starts typing a key through the compositor's virtual keyboard (`wtype -k
// NAME`): its keyboard exists only while wtype runs, so a client in this
// process must go on reading the compositor meanwhile.
std::unique_ptr<ChildProcess> TypeKey(const std::string& keyName);

// A pointer of the compositor's seat made by a client: relative movements
// and clicks as a mouse would give them.
class VirtualPointer {
 public:
  VirtualPointer();
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;
  bool Ready() const { return ready_; }
  void Move(double dx, double dy);
  void Click();  // the left button, down and up

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  bool ready_ = false;
};

}  // namespace toolkit::testing
