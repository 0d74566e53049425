#include "toolkit/random.h"

#include <chrono>

namespace toolkit {

void StandardRandom::SeedFromClock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  engine_.seed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

double StandardRandom::Next() {
  // 53 random bits give every double of [0, 1) on the 2^-53 grid, never 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace toolkit
