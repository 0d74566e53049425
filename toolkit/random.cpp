/*
 * Seeds a 64-bit engine from the clock and scales its output to fractions; the letters come from
 * std::random_device and leave that engine's sequence untouched.
 */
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

std::string UnguessableLetters(size_t count) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  // Both bounds are inclusive: 36 characters plus the terminating zero make sizeof 37, so the last
  // index is 35.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (size_t i = 0; i < count; ++i) letters += kLetters[pick(source)];
  return letters;
}

}  // namespace toolkit
