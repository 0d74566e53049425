// The pointer of the show's display. Main hides it before the saver window
// exists, so the count is kept from the start and given to SDL once its video
// has started; a show inside a screen-saver host never touches it.
#pragma once

#include "toolkit/system_services.h"

namespace saver {

class SdlPointer final : public toolkit::Pointer {
 public:
  void ShowCursor(bool show) override;
  // From now on the count is applied to SDL's pointer (SDL video is up).
  void Attach();
  void Detach() { attached_ = false; }
  int Count() const { return count_; }

 private:
  void Apply() const;
  int count_ = 0;
  bool attached_ = false;
};

SdlPointer& ShowSdlPointer();

}  // namespace saver
