// The seat's keys, buttons and pointer for the show on Wayland, as the show
// loop takes them (saver::ShowEvent): a key with the arrow keys told apart by
// the keymap, a button going down, and each pointer position in the
// compositor's layout, so that crossing from one output to the next is a
// movement like any other. The pointer is hidden over the show's surfaces
// when asked.
//
// Threads: the show's one thread; events come in while the screens read the
// connection.
#pragma once

#include <memory>
#include <vector>

#include "saver/show_display.h"
#include "toolkit/wayland_screens.h"

namespace saver {

class WaylandSeatInput {
 public:
  // Listens to the seat `screens` binds for it (none where the compositor
  // has no seat: then nothing is ever reported).
  explicit WaylandSeatInput(toolkit::WaylandScreens& screens);
  ~WaylandSeatInput();
  WaylandSeatInput(const WaylandSeatInput&) = delete;
  WaylandSeatInput& operator=(const WaylandSeatInput&) = delete;

  // Appends what came since the last call.
  void Take(std::vector<ShowEvent>& events);
  bool Pending() const;
  // Hides the pointer over every surface of ours (or shows it again).
  void HidePointer(bool hidden);

 private:
  struct Seat;
  std::unique_ptr<Seat> seat_;
};

}  // namespace saver
