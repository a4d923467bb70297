// The process's one random generator. Unseeded (from the system's entropy) in the program;
// tests seed it so that a frame at a given time is reproducible.
#pragma once

#include <cstdint>
#include <random>

namespace kaleidra {

class Random {
 public:
  Random();
  void seed(std::uint64_t value);
  // A float in [0, 1).
  double random();
  // A float between a and b.
  double uniform(double a, double b);
  // An integer in a..b, both ends included.
  int randint(int a, int b);
  // randint(0, 1): the same number from the same state, without the general path's divisions,
  // for painters that draw one of these per block, tens of thousands a frame.
  int random_bit() {
    // randint's rejection bound for a span of 2 is UINT64_MAX - 1.
    std::uint64_t draw = engine_();
    while (draw >= UINT64_MAX - 1) draw = engine_();
    return static_cast<int>(draw & 1u);
  }

 private:
  std::mt19937_64 engine_;
};

// The process-wide generator.
Random& rng();

}  // namespace kaleidra
