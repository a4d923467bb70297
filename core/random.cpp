#include "core/random.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "core/cpu.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif
#if KALEIDRA_X86_VECTORS
#include <immintrin.h>
#endif

namespace kaleidra {

namespace {

constexpr std::size_t N = Mt19937_64::STATE_SIZE;
constexpr std::size_t M = 156;
constexpr std::uint64_t MATRIX = 0xB5026F5AA96619E9u;
constexpr std::uint64_t UPPER = ~std::uint64_t{0} << 31;  // the top 33 bits
constexpr std::uint64_t LOWER = ~UPPER;
constexpr std::uint64_t TEMPER_D = 0x5555555555555555u, TEMPER_B = 0x71D67FFFEDA60000u,
                        TEMPER_C = 0xFFF7EEE000000000u;

inline std::uint64_t twist_word(std::uint64_t word, std::uint64_t next, std::uint64_t far) {
  const std::uint64_t y = (word & UPPER) | (next & LOWER);
  // The matrix under a mask, not a choice: the compiler made the choice a branch on a random
  // bit, mispredicted half the time.
  return far ^ (y >> 1) ^ (MATRIX & (0u - (y & 1u)));
}

constexpr std::uint64_t temper(std::uint64_t z) {
  z ^= (z >> 29) & TEMPER_D;
  z ^= (z << 17) & TEMPER_B;
  z ^= (z << 37) & TEMPER_C;
  return z ^ (z >> 43);
}

// Words [from, to) of the twist, one at a time. Words below N - M take their far word from the
// old state ahead of them, the others from the new state behind them; the last one wraps to
// the new word 0.
void twist_words(std::uint64_t* x, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    const std::uint64_t next = x[k + 1 == N ? 0 : k + 1];
    const std::uint64_t far = x[k < N - M ? k + M : k + M - N];
    x[k] = twist_word(x[k], next, far);
  }
}

// The inverse of temper, step by step from the last: a shift by s undone by repeating it until
// the whole word is covered (a shift of at least 32 undoes itself at once).
constexpr std::uint64_t untemper(std::uint64_t z) {
  z ^= z >> 43;
  z ^= (z << 37) & TEMPER_C;
  std::uint64_t y = z;
  for (int i = 0; i < 4; ++i) y = z ^ ((y << 17) & TEMPER_B);
  z = y;
  for (int i = 0; i < 3; ++i) y = z ^ ((y >> 29) & TEMPER_D);
  return y;
}

// The words whose tempered numbers are the top two values, which random_bit rejects: a block
// can be counted for them without tempering it.
constexpr std::uint64_t RAW_OF_MAX = untemper(UINT64_MAX);
constexpr std::uint64_t RAW_OF_MAX_LESS_ONE = untemper(UINT64_MAX - 1);
static_assert(temper(RAW_OF_MAX) == UINT64_MAX && temper(RAW_OF_MAX_LESS_ONE) == UINT64_MAX - 1);

void twist_scalar(std::uint64_t* x) { twist_words(x, 0, N); }

void refill_scalar(std::uint64_t* x, std::uint64_t* ready) {
  twist_scalar(x);
  for (std::size_t k = 0; k < N; ++k) ready[k] = temper(x[k]);
}

#if KALEIDRA_SSE2
inline __m128i twist_pair(__m128i word, __m128i next, __m128i far) {
  const __m128i y = _mm_or_si128(_mm_and_si128(word, _mm_set1_epi64x(static_cast<std::int64_t>(UPPER))),
                                 _mm_and_si128(next, _mm_set1_epi64x(static_cast<std::int64_t>(LOWER))));
  // 0 - (y & 1) is all ones where the low bit is set.
  const __m128i odd = _mm_sub_epi64(_mm_setzero_si128(), _mm_and_si128(y, _mm_set1_epi64x(1)));
  const __m128i matrix = _mm_and_si128(odd, _mm_set1_epi64x(static_cast<std::int64_t>(MATRIX)));
  return _mm_xor_si128(_mm_xor_si128(far, _mm_srli_epi64(y, 1)), matrix);
}

inline __m128i temper_pair(__m128i z) {
  z = _mm_xor_si128(z, _mm_and_si128(_mm_srli_epi64(z, 29), _mm_set1_epi64x(static_cast<std::int64_t>(TEMPER_D))));
  z = _mm_xor_si128(z, _mm_and_si128(_mm_slli_epi64(z, 17), _mm_set1_epi64x(static_cast<std::int64_t>(TEMPER_B))));
  z = _mm_xor_si128(z, _mm_and_si128(_mm_slli_epi64(z, 37), _mm_set1_epi64x(static_cast<std::int64_t>(TEMPER_C))));
  return _mm_xor_si128(z, _mm_srli_epi64(z, 43));
}

// Two words at a time: each pair reads its neighbours before the next pair overwrites them,
// and the far words it reads are final (old ones ahead, or new ones at least M behind).
inline __m128i load_pair(const std::uint64_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void twist_sse2(std::uint64_t* x) {
  auto load = load_pair;
  std::size_t k = 0;
  for (; k + 2 <= N - M; k += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + k), twist_pair(load(x + k), load(x + k + 1), load(x + k + M)));
  for (; k + 2 <= N - 1; k += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + k),
                     twist_pair(load(x + k), load(x + k + 1), load(x + k + M - N)));
  twist_words(x, k, N);
}

// Whether a block's words hold either raw word of the thrown-away numbers. SSE2 has no 64-bit
// compare: a word matches where both of its 32-bit halves do.
bool holds_thrown_away_sse2(const std::uint64_t* x) {
  const __m128i a = _mm_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX));
  const __m128i b = _mm_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX_LESS_ONE));
  __m128i found = _mm_setzero_si128();
  for (std::size_t i = 0; i < N; i += 2) {
    const __m128i w = load_pair(x + i);
    const __m128i ea = _mm_cmpeq_epi32(w, a);
    const __m128i eb = _mm_cmpeq_epi32(w, b);
    found = _mm_or_si128(found, _mm_and_si128(ea, _mm_shuffle_epi32(ea, _MM_SHUFFLE(2, 3, 0, 1))));
    found = _mm_or_si128(found, _mm_and_si128(eb, _mm_shuffle_epi32(eb, _MM_SHUFFLE(2, 3, 0, 1))));
  }
  return _mm_movemask_epi8(found) != 0;
}

void refill_sse2(std::uint64_t* x, std::uint64_t* ready) {
  twist_sse2(x);
  for (std::size_t i = 0; i < N; i += 2)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ready + i), temper_pair(load_pair(x + i)));
}
#endif

#if KALEIDRA_X86_VECTORS
KALEIDRA_AVX2_INLINE __m256i avx2_load(const std::uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KALEIDRA_AVX2_INLINE __m256i twist_quad(__m256i word, __m256i next, __m256i far) {
  const __m256i y =
      _mm256_or_si256(_mm256_and_si256(word, _mm256_set1_epi64x(static_cast<std::int64_t>(UPPER))),
                      _mm256_and_si256(next, _mm256_set1_epi64x(static_cast<std::int64_t>(LOWER))));
  const __m256i odd = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_and_si256(y, _mm256_set1_epi64x(1)));
  const __m256i matrix = _mm256_and_si256(odd, _mm256_set1_epi64x(static_cast<std::int64_t>(MATRIX)));
  return _mm256_xor_si256(_mm256_xor_si256(far, _mm256_srli_epi64(y, 1)), matrix);
}

KALEIDRA_AVX2_INLINE __m256i temper_quad(__m256i z) {
  z = _mm256_xor_si256(
      z, _mm256_and_si256(_mm256_srli_epi64(z, 29), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_D))));
  z = _mm256_xor_si256(
      z, _mm256_and_si256(_mm256_slli_epi64(z, 17), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_B))));
  z = _mm256_xor_si256(
      z, _mm256_and_si256(_mm256_slli_epi64(z, 37), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_C))));
  return _mm256_xor_si256(z, _mm256_srli_epi64(z, 43));
}

// As twist_sse2, four words at a time. With FIND, also whether a new word is a raw word of
// the thrown-away numbers, worked out on the words while they are at hand.
template <bool FIND>
__attribute__((target(KALEIDRA_TARGET_AVX2))) bool twist_avx2(std::uint64_t* x) {
  const __m256i a = _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX));
  const __m256i b = _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX_LESS_ONE));
  __m256i found = _mm256_setzero_si256();
  const auto store = [&](std::size_t k, __m256i w) __attribute__((target(KALEIDRA_TARGET_AVX2), always_inline)) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + k), w);
    if constexpr (FIND) found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi64(w, a), _mm256_cmpeq_epi64(w, b)));
  };
  std::size_t k = 0;
  for (; k + 4 <= N - M; k += 4) store(k, twist_quad(avx2_load(x + k), avx2_load(x + k + 1), avx2_load(x + k + M)));
  for (; k + 4 <= N - 1; k += 4)
    store(k, twist_quad(avx2_load(x + k), avx2_load(x + k + 1), avx2_load(x + k + M - N)));
  const std::size_t tail = k;
  twist_words(x, k, N);
  if constexpr (!FIND) return false;
  bool any = _mm256_movemask_epi8(found) != 0;
  for (k = tail; k < N; ++k) any = any || x[k] == RAW_OF_MAX || x[k] == RAW_OF_MAX_LESS_ONE;
  return any;
}

__attribute__((target(KALEIDRA_TARGET_AVX2))) void refill_avx2(std::uint64_t* x, std::uint64_t* ready) {
  twist_avx2<false>(x);
  for (std::size_t i = 0; i < N; i += 4)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ready + i), temper_quad(avx2_load(x + i)));
}

// A block's low bits as low_bits_avx512 gives them, in a pass over the block once it is twisted:
// four at a time from the tempered words (each low bit moved to the top for movemask), the
// thrown-away test on the raw words (AVX2 has no unsigned compare).
__attribute__((target(KALEIDRA_TARGET_AVX2))) bool low_bits_avx2(std::uint64_t* x, std::uint8_t* bytes) {
  twist_avx2<false>(x);
  const __m256i a = _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX));
  const __m256i b = _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX_LESS_ONE));
  __m256i found = _mm256_setzero_si256();
  for (std::size_t k = 0; k < N; k += 8) {
    const __m256i lo = avx2_load(x + k), hi = avx2_load(x + k + 4);
    found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi64(lo, a), _mm256_cmpeq_epi64(lo, b)));
    found = _mm256_or_si256(found, _mm256_or_si256(_mm256_cmpeq_epi64(hi, a), _mm256_cmpeq_epi64(hi, b)));
    const int low = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(temper_quad(lo), 63)));
    const int high = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(temper_quad(hi), 63)));
    bytes[k / 8] = static_cast<std::uint8_t>(low | (high << 4));
  }
  return _mm256_movemask_epi8(found) == 0;
}
#endif

#if KALEIDRA_X86_VECTORS
// Where the processor has AVX-512: its instructions (ternary logic, mask registers, vptestmq,
// unsigned compares) on four words at a time. Eight at a time, in 512-bit registers, is quicker
// in a benchmark, but on some Xeons the 512-bit forms lower the core's clock for a while after
// them, and the live run then spent more, not less (docs/performance.md). The twist takes the same order as twist_avx2: words 0-155 read
// old far words, 156-307 new ones, and 308-311 new ones and the new word 0 as the last one's
// next. What is done with each new word, while it is still in a register, is the sink's.
//
// GCC 12's own AVX-512 header passes an undefined vector for the lanes a mask leaves alone, and
// then warns that it may be used: with every lane on it never is.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

KALEIDRA_AVX512_INLINE __m256i ymm_load(const std::uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The select of the upper and lower bits is one ternary-logic step (0xCA: the first operand
// chooses between the other two). The odd words are told by the low bit of the next word, which
// is y's, so the test does not wait for the select; the matrix, kept in those lanes only, goes
// in with the other two terms by one three-way xor (0x96).
KALEIDRA_AVX512_INLINE __m256i twist_four(__m256i word, __m256i next, __m256i far) {
  const __m256i y = _mm256_ternarylogic_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(UPPER)), word, next, 0xCA);
  const __mmask8 odd = _mm256_test_epi64_mask(next, _mm256_set1_epi64x(1));
  const __m256i matrix = _mm256_maskz_mov_epi64(odd, _mm256_set1_epi64x(static_cast<std::int64_t>(MATRIX)));
  return _mm256_ternarylogic_epi64(far, _mm256_srli_epi64(y, 1), matrix, 0x96);
}

// Each step z ^= (z >> s) & K is a shift and one ternary-logic step (0x78: a ^ (b & c)).
KALEIDRA_AVX512_INLINE __m256i temper_four(__m256i z) {
  z = _mm256_ternarylogic_epi64(z, _mm256_srli_epi64(z, 29), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_D)), 0x78);
  z = _mm256_ternarylogic_epi64(z, _mm256_slli_epi64(z, 17), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_B)), 0x78);
  z = _mm256_ternarylogic_epi64(z, _mm256_slli_epi64(z, 37), _mm256_set1_epi64x(static_cast<std::int64_t>(TEMPER_C)), 0x78);
  return _mm256_xor_si256(z, _mm256_srli_epi64(z, 43));
}

template <class Sink>
KALEIDRA_AVX512_INLINE void twist_avx512(std::uint64_t* x, Sink& sink) {
  std::size_t k = 0;
  for (; k < N - M; k += 4) {
    const __m256i w = twist_four(ymm_load(x + k), ymm_load(x + k + 1), ymm_load(x + k + M));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + k), w);
    sink.four(k, w);
  }
  for (; k < N - 4; k += 4) {
    const __m256i w = twist_four(ymm_load(x + k), ymm_load(x + k + 1), ymm_load(x + k + M - N));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + k), w);
    sink.four(k, w);
  }
  {  // k == 308: the next words are 309-311 and the new word 0
    const __m256i word = ymm_load(x + k);
    const __m256i w = twist_four(word, _mm256_alignr_epi64(ymm_load(x), word, 1), ymm_load(x + k + M - N));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + k), w);
    sink.four(k, w);
  }
}

struct TemperInto {
  std::uint64_t* ready;
  KALEIDRA_AVX512_INLINE void four(std::size_t k, __m256i w) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ready + k), temper_four(w));
  }
};

__attribute__((target(KALEIDRA_TARGET_AVX512))) void refill_avx512(std::uint64_t* x, std::uint64_t* ready) {
  TemperInto sink{ready};
  twist_avx512(x, sink);
}

// Whether a new word is a raw word of the thrown-away numbers, by k-mask compares; the masks
// stay in mask registers, and the rare block that holds one is counted afterwards.
struct FindThrownAway {
  __mmask8 found = 0;
  KALEIDRA_AVX512_INLINE void four(std::size_t, __m256i w) {
    const __mmask8 a = _mm256_cmpeq_epi64_mask(w, _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX)));
    const __mmask8 b = _mm256_cmpeq_epi64_mask(w, _mm256_set1_epi64x(static_cast<std::int64_t>(RAW_OF_MAX_LESS_ONE)));
    found = _kor_mask8(found, _kor_mask8(a, b));
  }
};

__attribute__((target(KALEIDRA_TARGET_AVX512))) bool skip_avx512(std::uint64_t* x) {
  FindThrownAway sink;
  twist_avx512(x, sink);
  return sink.found != 0;
}

// The low bits of the tempered words straight into bits (vptestmq against 1 gives four of them
// as a k-mask), and whether any tempered word is one of the two thrown away (an unsigned compare).
struct LowBits {
  std::uint8_t* bytes;
  __mmask8 top = 0;
  KALEIDRA_AVX512_INLINE void four(std::size_t k, __m256i w) {
    const __m256i z = temper_four(w);
    const unsigned low = _mm256_test_epi64_mask(z, _mm256_set1_epi64x(1));
    bytes[k / 8] = static_cast<std::uint8_t>(bytes[k / 8] | (low << (k % 8)));
    top = static_cast<__mmask8>(top | _mm256_cmpge_epu64_mask(z, _mm256_set1_epi64x(static_cast<std::int64_t>(UINT64_MAX - 1))));
  }
};

__attribute__((target(KALEIDRA_TARGET_AVX512))) bool low_bits_avx512(std::uint64_t* x, std::uint8_t* bytes) {
  LowBits sink{bytes};
  twist_avx512(x, sink);
  return sink.top == 0;
}
#pragma GCC diagnostic pop
#endif

// The low bits of count numbers as bits of out from bit `at` on, as random_bits_packed lays
// them out (the word at `at` keeps its bits below it, the words after it are written whole), a
// piece at a time that ends where a word does, as long as no piece holds a number random_bit
// throws away. Returns how many numbers it packed: count, or where the piece that holds one
// begins. Each piece's low bits go to bytes first, with the thrown-away test alongside (a loop
// that goes wide), then eight bytes to eight bits by one multiply (byte i's bit lands on bit
// 56 + i, and no two products meet).
std::size_t pack_low_bits(const std::uint64_t* draws, std::size_t count, std::uint64_t* out, std::size_t at) {
  std::size_t i = 0;
  while (i < count) {
    const std::size_t shift = at & 63;
    const std::size_t piece = std::min<std::size_t>(count - i, 64 - shift);
    alignas(8) std::uint8_t bytes[64 + 8] = {};
    std::uint8_t* __restrict to = bytes;
    const std::uint64_t* __restrict from = draws + i;
    // A number is one of the two thrown away when its top 63 bits are all ones, so that one
    // more carries into bit 63: a test made of shifts, adds and ors, which vector lanes have.
    std::uint64_t carries = 0;
    for (std::size_t k = 0; k < piece; ++k) {
      to[k] = static_cast<std::uint8_t>(from[k] & 1u);
      carries |= (from[k] >> 1) + 1;
    }
    if ((carries >> 63) != 0) return i;
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < piece; k += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, bytes + k, 8);
      bits |= ((eight * 0x0102040810204080u) >> 56) << k;
    }
    bits <<= shift;
    out[at >> 6] = shift == 0 ? bits : out[at >> 6] | bits;
    i += piece;
    at += piece;
  }
  return i;
}

// A block's bits, as take_block_low_bits gives them, laid into out from bit `at` on as
// pack_low_bits lays them: no word past the one that holds the last bit is touched.
void place_block_bits(std::uint64_t* out, std::size_t at,
                      const std::array<std::uint64_t, Mt19937_64::BLOCK_BIT_WORDS>& bits) {
  std::uint64_t* to = out + at / 64;
  const std::size_t shift = at % 64;
  if (shift == 0) {
    std::copy(bits.begin(), bits.end(), to);
    return;
  }
  to[0] |= bits[0] << shift;
  const std::size_t last = (shift + N - 1) / 64;
  for (std::size_t j = 1; j <= last; ++j)
    to[j] = (j < bits.size() ? bits[j] << shift : 0) | (bits[j - 1] >> (64 - shift));
}

// The way blocks are worked out: the portable one until the kernel start-up chooses.
constinit cpu::Isa refill_lanes = cpu::Isa::Scalar;

}  // namespace

namespace random_detail {

cpu::Isa choose_lanes(cpu::Isa isa) {
#if KALEIDRA_X86_VECTORS
  if (isa >= cpu::Isa::Avx512) return refill_lanes = cpu::Isa::Avx512;
  if (isa >= cpu::Isa::Avx2) return refill_lanes = cpu::Isa::Avx2;
#endif
#if KALEIDRA_SSE2
  if (isa >= cpu::Isa::Sse2) return refill_lanes = cpu::Isa::Sse2;
#endif
  return refill_lanes = cpu::Isa::Scalar;
}

cpu::Isa lanes_in_use() { return refill_lanes; }

}  // namespace random_detail

void Mt19937_64::seed(std::uint64_t value) {
  state_[0] = value;
  for (std::size_t i = 1; i < N; ++i) state_[i] = 6364136223846793005u * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
  next_ = N;
}

void Mt19937_64::refill() {
  switch (refill_lanes) {
#if KALEIDRA_X86_VECTORS
    case cpu::Isa::Avx512: refill_avx512(state_.data(), ready_.data()); break;
    case cpu::Isa::Avx2: refill_avx2(state_.data(), ready_.data()); break;
#endif
#if KALEIDRA_SSE2
    case cpu::Isa::Sse2: refill_sse2(state_.data(), ready_.data()); break;
#endif
    default: refill_scalar(state_.data(), ready_.data()); break;
  }
  next_ = 0;
}

std::size_t Mt19937_64::skip_block() {
  // The ready numbers stay those of an earlier block: none counts as ready, so the next draw
  // works out the block after this one from the state.
  next_ = N;
  bool any = false;
  switch (refill_lanes) {
#if KALEIDRA_X86_VECTORS
    case cpu::Isa::Avx512:
      any = skip_avx512(state_.data());
      break;
    case cpu::Isa::Avx2:
      any = twist_avx2<true>(state_.data());
      break;
#endif
#if KALEIDRA_SSE2
    case cpu::Isa::Sse2:
      twist_sse2(state_.data());
      any = holds_thrown_away_sse2(state_.data());
      break;
#endif
    default:
      twist_scalar(state_.data());
      for (std::size_t k = 0; k < N; ++k) any = any || state_[k] == RAW_OF_MAX || state_[k] == RAW_OF_MAX_LESS_ONE;
      break;
  }
  if (!any) return 0;
  std::size_t top = 0;
  for (std::size_t k = 0; k < N; ++k) top += (state_[k] == RAW_OF_MAX) || (state_[k] == RAW_OF_MAX_LESS_ONE);
  return top;
}

bool Mt19937_64::take_block_low_bits(std::array<std::uint64_t, BLOCK_BIT_WORDS>& bits) {
  bits.fill(0);
#if KALEIDRA_X86_VECTORS
  if (refill_lanes == cpu::Isa::Avx512 || refill_lanes == cpu::Isa::Avx2) {
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(bits.data());
    if (refill_lanes == cpu::Isa::Avx512 ? low_bits_avx512(state_.data(), bytes) : low_bits_avx2(state_.data(), bytes)) {
      next_ = N;
      return true;
    }
    // A number random_bit throws away is in the block: it is there to be drawn one by one.
    for (std::size_t k = 0; k < N; ++k) ready_[k] = temper(state_[k]);
    next_ = 0;
    return false;
  }
#endif
  refill();
  if (pack_low_bits(ready_.data(), N, bits.data(), 0) < N) return false;
  next_ = N;
  return true;
}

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

void Random::random_bits(std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    engine_.refill_if_empty();
    const std::size_t count = std::min(n, engine_.available());
    const std::uint64_t* draws = engine_.peek();
    // The low bits of the ready numbers, as long as none of them is one random_bit would
    // reject (two values in 2^64); where one is, the numbers go one by one.
    // (The bytes written can't alias the numbers; saying so lets the loop run in vector lanes.)
    std::uint8_t* __restrict to = out;
    const std::uint64_t* __restrict from = draws;
    // A number is one of the two thrown away when its top 63 bits are all ones, so that one
    // more carries into bit 63: a test made of shifts, adds and ors, which vector lanes have
    // (an unsigned 64-bit compare they lack).
    std::uint64_t carries = 0;
    for (std::size_t i = 0; i < count; ++i) {
      to[i] = static_cast<std::uint8_t>(from[i] & 1u);
      carries |= (from[i] >> 1) + 1;
    }
    if ((carries >> 63) != 0) {
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(random_bit());
    } else {
      engine_.take(count);
    }
    out += count;
    n -= count;
  }
}

void Random::random_bits_packed(std::uint64_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // A block whose numbers are all drawn (none thrown away, so one bit each) goes from the
    // generator's lanes straight into the words.
    if (engine_.available() == 0 && n - done >= Mt19937_64::STATE_SIZE) {
      std::array<std::uint64_t, Mt19937_64::BLOCK_BIT_WORDS> bits;
      if (engine_.take_block_low_bits(bits)) {
        place_block_bits(out, done, bits);
        done += Mt19937_64::STATE_SIZE;
        continue;
      }
    }
    engine_.refill_if_empty();
    const std::size_t count = std::min(n - done, engine_.available());
    const std::size_t packed = pack_low_bits(engine_.peek(), count, out, done);
    engine_.take(packed);
    done += packed;
    if (packed == count) continue;
    // One of the two numbers random_bit throws away lies ahead in this block: the rest of the
    // block one by one.
    for (const std::size_t end = done + (count - packed); done < end; ++done) {
      const std::uint64_t bit = static_cast<std::uint64_t>(random_bit()) << (done & 63);
      out[done >> 6] = (done & 63) == 0 ? bit : out[done >> 6] | bit;
    }
  }
}

void Random::skip_bits(std::size_t n) {
  while (n > 0) {
    // A whole block can't hold more draws than are left to skip: each of its numbers is a draw
    // made or, for the top two values, one thrown away.
    if (engine_.available() == 0 && n >= Mt19937_64::STATE_SIZE) {
      n -= Mt19937_64::STATE_SIZE - engine_.skip_block();
      continue;
    }
    engine_.refill_if_empty();
    const std::size_t count = std::min(n, engine_.available());
    const std::uint64_t* draws = engine_.peek();
    std::uint64_t carries = 0;
    for (std::size_t i = 0; i < count; ++i) carries |= (draws[i] >> 1) + 1;  // as in random_bits
    if ((carries >> 63) != 0) {
      for (std::size_t i = 0; i < count; ++i) random_bit();
    } else {
      engine_.take(count);
    }
    n -= count;
  }
}

Random& rng() {
  static Random generator;
  return generator;
}

}  // namespace kaleidra
