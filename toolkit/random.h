// The pseudo-random generator the show and the dialog draw from: uniform
// numbers in [0, 1). A fresh generator always yields the same sequence until
// it is seeded from the clock, as the dialog's colour fade relies on.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace toolkit {

class Random {
 public:
  virtual ~Random() = default;
  virtual void SeedFromClock() = 0;
  // A uniform number u with 0 <= u < 1.
  virtual double Next() = 0;
};

class StandardRandom final : public Random {
 public:
  void SeedFromClock() override;
  double Next() override;
  void Seed(uint64_t seed) { engine_.seed(seed); }

 private:
  std::mt19937_64 engine_{5489u};
};

// `count` lower-case letters and digits from the system's own source of
// randomness, which nobody else can foresee: for names another user must not
// guess. (Lower case alone, as Windows names ignore letter case.)
std::string UnguessableLetters(size_t count);

}  // namespace toolkit
