#include "core/random.h"

namespace kaleidra {

Random::Random() {
  std::random_device device;
  engine_.seed((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

void Random::seed(std::uint64_t value) { engine_.seed(value); }

double Random::random() {
  // 53 random bits give every double in [0, 1) on a 2^-53 grid, never 1.0.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

double Random::uniform(double a, double b) { return a + (b - a) * random(); }

int Random::randint(int a, int b) {
  // Our own mapping rather than std::uniform_int_distribution, whose algorithm differs between
  // standard libraries: the same seed gives the same picture on every build.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a) + 1;
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t draw = engine_();
  while (draw >= limit) draw = engine_();
  return static_cast<int>(a + static_cast<std::int64_t>(draw % span));
}

Random& rng() {
  static Random generator;
  return generator;
}

}  // namespace kaleidra
