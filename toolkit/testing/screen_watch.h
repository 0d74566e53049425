// What reaches an X screen, watched from outside through the DAMAGE
// extension: every change anywhere on the root window, windows inside it
// included, on a connection of its own. For benchmarks that count the frames
// a program really shows and time its first one.
#pragma once

#include <functional>
#include <vector>

namespace toolkit::testing {

class ScreenWatch {
 public:
  // On $DISPLAY; ends the process with a message when there is no display
  // with DAMAGE.
  ScreenWatch();
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // Seconds on the steady clock, the one every time here is given in.
  static double Now();

  // Collects the times of damage until `until`; `onDamage` runs after each.
  void Collect(double until, std::vector<double>* times, const std::function<void(double)>& onDamage = nullptr);

  // Whether the screen holds any pixel that is not black.
  bool HasContent();

 private:
  void* display_ = nullptr;
  unsigned long root_ = 0;
  unsigned long damage_ = 0;
  int eventBase_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace toolkit::testing
