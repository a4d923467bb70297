/*
 * Draws from Random objects with fixed seeds and checks repeatable sequences, the half-open range
 * of random and uniform, and the closed range of randint. Fixed seeds keep the bounds on spread
 * from failing by chance between runs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "core/random.h"

namespace kaleidra {
namespace {

TEST(Random, SameSeedGivesTheSameSequence) {
  Random a;
  Random b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(a.random(), b.random());
    ASSERT_EQ(a.randint(-5, 5), b.randint(-5, 5));
    ASSERT_EQ(a.uniform(2.0, 3.0), b.uniform(2.0, 3.0));
  }
  Random c;
  c.seed(43);
  // Reseeding rewinds a, which the loop above has moved on. Single coincidences are allowed; only
  // twenty equal pairs out of twenty fail.
  a.seed(42);
  int same = 0;
  for (int i = 0; i < 20; ++i) same += a.random() == c.random();
  EXPECT_LT(same, 20);
}

TEST(Random, RandomLiesInTheHalfOpenUnitInterval) {
  Random r;
  r.seed(1);
  double lo = 1.0, hi = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double v = r.random();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Of 100000 even draws about 100 fall below 0.001, so a generator covering just part of the
  // interval fails here.
  EXPECT_LT(lo, 0.001);
  EXPECT_GT(hi, 0.999);
}

TEST(Random, RandintIncludesBothEndsAndNothingElse) {
  Random r;
  r.seed(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = r.randint(3, 9);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 9);
    seen.insert(v);
  }
  // Seven values share 2000 draws, about 285 each, so a missing one means an unreachable value
  // rather than bad luck.
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(r.randint(5, 5), 5);
  EXPECT_EQ(r.randint(-2, -2), -2);
}

TEST(Random, RandintSpansTheWholeIntRange) {
  Random r;
  r.seed(9);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
    // This range holds 2^32 values, a count that overflows 32-bit arithmetic.
    const int v = r.randint(INT_MIN, INT_MAX);
    negative = negative || v < 0;
    positive = positive || v > 0;
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(positive);
}

TEST(Random, UniformStaysBetweenItsEnds) {
  Random r;
  r.seed(3);
  for (int i = 0; i < 10000; ++i) {
    const double v = r.uniform(-2.5, 4.0);
    ASSERT_GE(v, -2.5);
    ASSERT_LT(v, 4.0);
  }
}

TEST(Random, ProcessGeneratorIsOneObject) { EXPECT_EQ(&rng(), &rng()); }

}  // namespace
}  // namespace kaleidra
