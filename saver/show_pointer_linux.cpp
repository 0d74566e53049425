/*
 * Shows and hides move one shared count; once attached, each change passes its sign on to a
 * callback or to SDL.
 */
#include "saver/show_pointer_linux.h"

#include <SDL.h>

#include "saver/saver.h"

namespace saver {

void CursorCount::ShowCursor(bool show) {
  count_ += show ? 1 : -1;
  Apply();
}

void CursorCount::Attach() {
  show_ = nullptr;
  attached_ = true;
  // Catches up with earlier calls: a single hide left -1, so the pointer goes now.
  Apply();
}

void CursorCount::Attach(std::function<void(bool)> show) {
  show_ = std::move(show);
  attached_ = true;
  Apply();
}

void CursorCount::Apply() const {
  if (!attached_) return;
  if (show_) {
    show_(count_ >= 0);
    return;
  }
  // Without SDL video nothing is applied, but the count is kept.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_ShowCursor(count_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

CursorCount& ShowCursorCount() {
  static CursorCount pointer;
  return pointer;
}

toolkit::Pointer& ShowPointer() { return ShowCursorCount(); }

}  // namespace saver
