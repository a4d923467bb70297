// The process's one random generator. Unseeded (from the system's entropy) in the program;
// tests seed it so that a frame at a given time is reproducible.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cpu.h"

namespace kaleidra {

// The 64-bit Mersenne Twister, MT19937-64: seeded and stepped exactly as std::mt19937_64, so
// it gives the very same numbers, but it works out a whole block of 312 numbers at a time in
// vector lanes (the twist reaches 156 words ahead, so neighbouring words don't depend on each
// other) and keeps them ready, already tempered.
class Mt19937_64 {
 public:
  static constexpr std::size_t STATE_SIZE = 312;
  static constexpr std::uint64_t DEFAULT_SEED = 5489u;

  explicit Mt19937_64(std::uint64_t value = DEFAULT_SEED) { seed(value); }
  void seed(std::uint64_t value);

  std::uint64_t operator()() {
    if (next_ == STATE_SIZE) refill();
    return ready_[next_++];
  }

  // The numbers still ready before the next block is worked out, and a look at them; take()
  // moves past n of them (n <= available()).
  std::size_t available() const { return STATE_SIZE - next_; }
  const std::uint64_t* peek() const { return ready_.data() + next_; }
  void take(std::size_t n) { next_ += n; }
  // Works out the next block when none is ready.
  void refill_if_empty() {
    if (next_ == STATE_SIZE) refill();
  }
  // With no number ready (available() == 0): moves past the next whole block of STATE_SIZE
  // numbers without tempering them, and says how many of them are UINT64_MAX - 1 or
  // UINT64_MAX, the two values random_bit throws away. The generator is then exactly where
  // STATE_SIZE calls would leave it.
  std::size_t skip_block();
  // With no number ready: works out the next whole block and writes the low bits of its
  // STATE_SIZE numbers, number k as bit k % 64 of bits[k / 64] (the bits past the last are 0).
  // When none of the numbers is one random_bit throws away, the generator moves past the block,
  // exactly where STATE_SIZE calls would leave it, and this returns true; otherwise the block's
  // numbers are ready (available() == STATE_SIZE), as after a draw that works it out, and it
  // returns false.
  static constexpr std::size_t BLOCK_BIT_WORDS = (STATE_SIZE + 63) / 64;
  bool take_block_low_bits(std::array<std::uint64_t, BLOCK_BIT_WORDS>& bits);
  // Takes `words` as the state, with no number ready, as after a whole block: for tests that
  // need a state no seed gives (one whose next block holds the values random_bit throws away).
  void load_state(const std::array<std::uint64_t, STATE_SIZE>& words) {
    state_ = words;
    next_ = STATE_SIZE;
  }

 private:
  void refill();

  std::array<std::uint64_t, STATE_SIZE> state_;
  std::array<std::uint64_t, STATE_SIZE> ready_;
  std::size_t next_ = STATE_SIZE;
};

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
  // n calls of random_bit, one number 0 or 1 per byte, leaving the generator where those
  // calls would.
  void random_bits(std::uint8_t* out, std::size_t n);
  // n calls of random_bit, their numbers as bits: number i is bit i % 64 of out[i / 64]; the
  // last word's bits past n are 0. Leaves the generator where those calls would.
  void random_bits_packed(std::uint64_t* out, std::size_t n);
  // n calls of random_bit whose numbers nobody reads: the generator ends where those calls
  // leave it, without tempering or writing the numbers of whole blocks.
  void skip_bits(std::size_t n);

  // The engine itself, for tests that set up its state.
  Mt19937_64& engine() { return engine_; }

 private:
  Mt19937_64 engine_;
};

// The process-wide generator.
Random& rng();

namespace random_detail {

// For the kernel start-up (app/kernels.h): the widest way of working out a block within `isa`
// (which the processor must have) from now on: scalar, SSE2, AVX2 or AVX-512. Returns the one taken. All
// give the same numbers; before any choice, blocks are worked out the portable way.
cpu::Isa choose_lanes(cpu::Isa isa);
// The way in use.
cpu::Isa lanes_in_use();

}  // namespace random_detail

}  // namespace kaleidra
