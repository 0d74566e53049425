// The pointer of the show's display. Main hides it before the saver window
// exists, so the count is kept from the start and given to SDL once its video
// has started (or to the Wayland surfaces, when the show runs there); a show
// inside a screen-saver host never touches it.
#pragma once

#include <functional>

#include "toolkit/system_services.h"

namespace saver {

// How often the pointer was hidden less how often shown (the system's rule:
// shown while the count is not negative), applied to whatever draws it.
class CursorCount final : public toolkit::Pointer {
 public:
  void ShowCursor(bool show) override;
  // From now on the count is applied to SDL's pointer (SDL video is up).
  void Attach();
  // From now on the count is applied by `show` (true: shown) instead of SDL.
  void Attach(std::function<void(bool)> show);
  void Detach() {
    attached_ = false;
    show_ = nullptr;
  }
  int Count() const { return count_; }

 private:
  void Apply() const;
  int count_ = 0;
  bool attached_ = false;
  std::function<void(bool)> show_;
};

CursorCount& ShowCursorCount();

}  // namespace saver
