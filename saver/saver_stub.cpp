// Placeholder until the show lands.
#include "saver/saver.h"

namespace saver {
namespace {
class CountingPointer final : public toolkit::Pointer {
 public:
  void ShowCursor(bool show) override { count_ += show ? 1 : -1; }

 private:
  int count_ = 0;
};
}  // namespace

int RunShow(ShowContext&) { return 0; }

toolkit::Pointer& ShowPointer() {
  static CountingPointer pointer;
  return pointer;
}

}  // namespace saver
