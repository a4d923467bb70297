#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <set>
#include <vector>

#include "core/random.h"
#include "app/kernels.h"
#include "core/cpu.h"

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
  EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(r.randint(5, 5), 5);
  EXPECT_EQ(r.randint(-2, -2), -2);
}

TEST(Random, RandintSpansTheWholeIntRange) {
  Random r;
  r.seed(9);
  bool negative = false, positive = false;
  for (int i = 0; i < 200; ++i) {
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

// The generator against the standard library's MT19937-64 itself, through every way of working
// out its blocks: the same numbers, for the same seeds, over millions of draws.
class EveryWay : public ::testing::TestWithParam<cpu::Isa> {
 protected:
  void SetUp() override {
    if (init_kernels(KernelCap{GetParam()}).random != GetParam()) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { init_kernels(); }
};

TEST_P(EveryWay, EngineGivesTheStandardSequence) {
  for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5489}, std::uint64_t{42},
                                   std::uint64_t{0x9E3779B97F4A7C15}, ~std::uint64_t{0}}) {
    std::mt19937_64 standard(seed);
    Mt19937_64 ours(seed);
    for (int i = 0; i < 1'000'000; ++i) {
      const std::uint64_t expected = standard();
      const std::uint64_t got = ours();
      if (got != expected) FAIL() << "seed " << seed << " draw " << i << ": " << got << " vs " << expected;
    }
  }
  // The default seed, and the 10000th number the C++ standard names for it.
  Mt19937_64 fresh;
  for (int i = 1; i < 10000; ++i) fresh();
  EXPECT_EQ(fresh(), 9981545732273789042u);
}

// The standard engine with the generator's own mappings written out beside it: every call,
// random_bits of any length across block boundaries included, takes the same numbers.
struct Mirror {
  std::mt19937_64 e;
  double random() { return static_cast<double>(e() >> 11) * 0x1.0p-53; }
  int randint(int a, int b) {
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a) + 1;
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t draw = e();
    while (draw >= limit) draw = e();
    return static_cast<int>(a + static_cast<std::int64_t>(draw % span));
  }
};

TEST_P(EveryWay, InterleavedCallsTakeTheStandardNumbers) {
  std::mt19937 choose(11);
  std::vector<std::uint8_t> bits;
  long numbers = 0;
  for (const std::uint64_t seed : {std::uint64_t{3}, std::uint64_t{77}, std::uint64_t{1} << 40}) {
    Random r;
    r.seed(seed);
    Mirror m{std::mt19937_64(seed)};
    for (int step = 0; step < 40'000; ++step) {
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      switch (choose() % 6) {
        case 0: ASSERT_EQ(r.random(), m.random()) << where; ++numbers; break;
        case 1: ASSERT_EQ(r.uniform(-3.0, 8.0), -3.0 + 11.0 * m.random()) << where; ++numbers; break;
        case 2: ASSERT_EQ(r.randint(-7, 1000), m.randint(-7, 1000)) << where; ++numbers; break;
        case 3: ASSERT_EQ(r.random_bit(), m.randint(0, 1)) << where; ++numbers; break;
        default: {
          // Mostly short runs, some longer than a block, some empty.
          const std::size_t n = choose() % 4 == 0 ? choose() % 1500 : choose() % 40;
          bits.assign(n + 2, 0xAA);
          r.random_bits(bits.data() + 1, n);
          ASSERT_EQ(bits[0], 0xAA) << where;
          ASSERT_EQ(bits[n + 1], 0xAA) << where << ": wrote past the end";
          for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bits[i + 1], m.randint(0, 1)) << where << " bit " << i;
          numbers += static_cast<long>(n);
        }
      }
    }
  }
  EXPECT_GT(numbers, 2'000'000);
}

// A copy carries on from where its original stood, in the middle of a block too.
TEST_P(EveryWay, CopyCarriesOnWhereTheOriginalStood) {
  Random r;
  r.seed(8);
  std::vector<std::uint8_t> bits(500);
  for (int i = 0; i < 7; ++i) r.random_bits(bits.data(), 100 + i * 13);
  Random copy = r;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(copy.random(), r.random()) << i;
}

// A state whose next block holds UINT64_MAX and UINT64_MAX - 1, the two numbers random_bit
// throws away, as its numbers `at` and `at` + 1 (at <= 153): the twist makes word k from words k,
// k + 1 and k + 156, so with the three words from `at` on 0, the new words `at` and `at` + 1 are
// the old words `at` + 156 and `at` + 157 as they stand.
std::array<std::uint64_t, Mt19937_64::STATE_SIZE> state_with_thrown_away_draws(std::size_t at = 0) {
  Mt19937_64 seeded(123);
  std::array<std::uint64_t, Mt19937_64::STATE_SIZE> words{};
  for (std::uint64_t& w : words) w = seeded();
  words[at] = words[at + 1] = words[at + 2] = 0;
  // The inverse of the tempering, written out here on its own: each step undone, last first.
  const auto untemper = [](std::uint64_t z) {
    z ^= z >> 43;
    z ^= (z << 37) & 0xFFF7EEE000000000u;
    std::uint64_t y = z;
    for (int i = 0; i < 4; ++i) y = z ^ ((y << 17) & 0x71D67FFFEDA60000u);
    z = y;
    for (int i = 0; i < 3; ++i) y = z ^ ((y >> 29) & 0x5555555555555555u);
    return y;
  };
  words[at + 156] = untemper(UINT64_MAX);
  words[at + 157] = untemper(UINT64_MAX - 1);
  return words;
}

// Where the crafted states put the two thrown-away numbers in their block: none (a seeded
// state), at its start, in the middle of a group of eight, and across the four words that end
// the block's first half.
constexpr int SEEDED = -1;
constexpr int THROWN_AWAY_AT[] = {SEEDED, 0, 100, 153};

std::string state_name(int at) { return at == SEEDED ? "seeded" : "crafted at " + std::to_string(at); }

// Loads the crafted state with its thrown-away numbers at `at`, or leaves a seeded one alone.
void load_crafted(Random& r, int at) {
  if (at != SEEDED) r.engine().load_state(state_with_thrown_away_draws(static_cast<std::size_t>(at)));
}

TEST(Random, CraftedStatesGiveTheThrownAwayNumbersWhereTheySay) {
  for (const int at : THROWN_AWAY_AT) {
    if (at == SEEDED) continue;
    Mt19937_64 engine;
    engine.load_state(state_with_thrown_away_draws(static_cast<std::size_t>(at)));
    int seen = 0;
    for (int k = 0; k < 312; ++k) {
      const std::uint64_t v = engine();
      if (k == at) {
        EXPECT_EQ(v, UINT64_MAX) << at;
      }
      if (k == at + 1) {
        EXPECT_EQ(v, UINT64_MAX - 1) << at;
      }
      seen += v >= UINT64_MAX - 1;
    }
    EXPECT_EQ(seen, 2) << at;
  }
}

// Skipping n bits leaves the generator where n calls of random_bit leave it: from a fresh
// block and from the middle of one, for runs shorter than a block, of whole blocks and across
// them, ending at a block's end or in its middle, and over blocks that hold the numbers
// random_bit throws away.
TEST_P(EveryWay, SkippedBitsLeaveTheGeneratorWhereDrawnBitsLeaveIt) {
  for (const int at : THROWN_AWAY_AT) {
    for (const std::size_t taken : {std::size_t{0}, std::size_t{100}}) {
      for (const std::size_t n : {0, 1, 211, 212, 310, 311, 312, 313, 624, 625, 1000, 40'000}) {
        Random skipped;
        skipped.seed(2024);
        load_crafted(skipped, at);
        for (std::size_t i = 0; i < taken; ++i) skipped.random();
        Random drawn = skipped;
        skipped.skip_bits(n);
        for (std::size_t i = 0; i < n; ++i) drawn.random_bit();
        for (int i = 0; i < 1000; ++i)
          ASSERT_EQ(skipped.random(), drawn.random())
              << state_name(at) << ", " << taken << " taken, " << n << " skipped, draw " << i;
      }
    }
  }
}

// Drawn in one run over a block that holds the two numbers random_bit throws away, the bits are
// those of random_bit calls and the generator ends where they leave it.
TEST_P(EveryWay, DrawnBitsPassOverTheThrownAwayNumbersAsRandomBitDoes) {
  for (const int at : THROWN_AWAY_AT) {
    if (at == SEEDED) continue;
    for (const std::size_t n : {1, 2, 3, 311, 312, 313, 1000}) {
      Random run;
      load_crafted(run, at);
      Random single = run;
      std::vector<std::uint8_t> bits(n);
      run.random_bits(bits.data(), n);
      const std::string where = state_name(at) + ", " + std::to_string(n) + " bits";
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bits[i], single.random_bit()) << where << ", bit " << i;
      for (int i = 0; i < 400; ++i) ASSERT_EQ(run.random(), single.random()) << where << ", draw " << i;
    }
  }
}

// Bits drawn packed are random_bit's numbers, bit after bit, from a fresh block and from the
// middle of one, across blocks and over a block that holds the numbers random_bit throws away;
// the words hold nothing past the last bit, and the generator ends where the calls leave it.
TEST_P(EveryWay, PackedBitsAreRandomBitsNumbersInOrder) {
  for (const int at : THROWN_AWAY_AT) {
    for (const std::size_t taken : {std::size_t{0}, std::size_t{37}}) {
      for (const std::size_t n : {1, 2, 63, 64, 65, 311, 312, 313, 1000, 5000}) {
        Random packed;
        packed.seed(77);
        load_crafted(packed, at);
        for (std::size_t i = 0; i < taken; ++i) packed.random();
        Random single = packed;
        std::vector<std::uint64_t> words((n + 63) / 64 + 1, 0x5A5A5A5A5A5A5A5Au);
        packed.random_bits_packed(words.data(), n);
        const std::string where = state_name(at) + ", " + std::to_string(taken) + " taken, " + std::to_string(n) + " bits";
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(static_cast<int>((words[i / 64] >> (i % 64)) & 1u), single.random_bit()) << where << ", bit " << i;
        }
        if (n % 64 != 0) {
          EXPECT_EQ(words[n / 64] >> (n % 64), 0u) << where << ": bits past the last";
        }
        EXPECT_EQ(words.back(), 0x5A5A5A5A5A5A5A5Au) << where << ": wrote past the last word";
        for (int i = 0; i < 400; ++i) ASSERT_EQ(packed.random(), single.random()) << where << ", draw " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryWay,
                         ::testing::Values(cpu::Isa::Scalar, cpu::Isa::Sse2, cpu::Isa::Avx2, cpu::Isa::Avx512),
                         [](const auto& info) {
                           switch (info.param) {
                             case cpu::Isa::Scalar: return std::string("scalar");
                             case cpu::Isa::Sse2: return std::string("sse2");
                             case cpu::Isa::Avx2: return std::string("avx2");
                             default: return std::string("avx512");
                           }
                         });

}  // namespace
}  // namespace kaleidra
