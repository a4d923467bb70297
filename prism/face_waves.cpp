// The blue wave of the block painter, many blocks at a time; see sine_waves_50.
#include <bit>
#include <cmath>
#include <cstdint>

#include "prism/face_colors.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALEIDRA_PRISM_SSE2 1
#endif

namespace kaleidra::face_colors {

namespace {

// Adding and taking away 1.5 × 2^52 rounds to a whole number and leaves it, modulo 2^51, in
// the low bits: any whole number near angle × 2/π will do as the quadrant.
constexpr double ROUNDER = 0x1.8p52;
constexpr double TWO_OVER_PI = 6.36619772367581382433e-01;
// π/2 as 23 + 21 + 22 + 53 bits: k times each of the first three parts is exact for |k| < 2^30,
// and so is taking the first two products away. The angle grows by 1.5 a second of the run, so
// a limit near 2^16 would hand every block to the library after twelve hours; 2^30 takes twenty
// years.
constexpr double PIO2_1 = 0x1.921fb4p+0;
constexpr double PIO2_2 = 0x1.4442dp-24;
constexpr double PIO2_3 = 0x1.846988p-48;
constexpr double PIO2_3T = 0x1.8cc51701b839ap-72;
constexpr double LIMIT = 0x1.0p30;
// How near a whole number 50 × the estimate may come before std::sin decides.
constexpr double MARGIN = 1e-9;

constexpr double S3 = -1.0 / 6, S5 = 1.0 / 120, S7 = -1.0 / 5040, S9 = 1.0 / 362880, S11 = -1.0 / 39916800,
                 S13 = 1.0 / 6227020800, S15 = -1.0 / 1307674368000, S17 = 1.0 / 355687428096000,
                 S19 = -1.0 / 121645100408832000;
constexpr double C2 = -0.5, C4 = 1.0 / 24, C6 = -1.0 / 720, C8 = 1.0 / 40320, C10 = -1.0 / 3628800,
                 C12 = 1.0 / 479001600, C14 = -1.0 / 87178291200, C16 = 1.0 / 20922789888000,
                 C18 = -1.0 / 6402373705728000;

int exact(double angle) { return static_cast<int>(50.0 * std::sin(angle)); }

int one(double angle) {
  if (!(std::fabs(angle) < LIMIT)) return exact(angle);
  const double shifted = angle * TWO_OVER_PI + ROUNDER;
  const std::uint64_t quadrant = std::bit_cast<std::uint64_t>(shifted) & 3u;
  const double k = shifted - ROUNDER;
  const double r = (((angle - k * PIO2_1) - k * PIO2_2) - k * PIO2_3) - k * PIO2_3T;
  const double r2 = r * r;
  const double s =
      r + r * r2 * (S3 + r2 * (S5 + r2 * (S7 + r2 * (S9 + r2 * (S11 + r2 * (S13 + r2 * (S15 + r2 * (S17 + r2 * S19))))))));
  const double c =
      1.0 + r2 * (C2 + r2 * (C4 + r2 * (C6 + r2 * (C8 + r2 * (C10 + r2 * (C12 + r2 * (C14 + r2 * (C16 + r2 * C18))))))));
  const double sine = (quadrant & 1u) ? ((quadrant & 2u) ? -c : c) : ((quadrant & 2u) ? -s : s);
  const double scaled = 50.0 * sine;
  const double off = std::fabs(scaled - ((scaled + ROUNDER) - ROUNDER));
  if (!(off > MARGIN && off < 1.0 - MARGIN)) return exact(angle);
  return static_cast<int>(scaled);
}

#if KALEIDRA_PRISM_SSE2
// The same steps as `one`, two angles at a time.
void two(const double* angles, int* out) {
  const __m128d angle = _mm_loadu_pd(angles);
  const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  const __m128d in_range = _mm_cmplt_pd(_mm_and_pd(angle, abs_mask), _mm_set1_pd(LIMIT));
  const __m128d rounder = _mm_set1_pd(ROUNDER);
  const __m128d shifted = _mm_add_pd(_mm_mul_pd(angle, _mm_set1_pd(TWO_OVER_PI)), rounder);
  const __m128i bits = _mm_castpd_si128(shifted);
  const __m128d k = _mm_sub_pd(shifted, rounder);
  __m128d r = _mm_sub_pd(angle, _mm_mul_pd(k, _mm_set1_pd(PIO2_1)));
  r = _mm_sub_pd(r, _mm_mul_pd(k, _mm_set1_pd(PIO2_2)));
  r = _mm_sub_pd(r, _mm_mul_pd(k, _mm_set1_pd(PIO2_3)));
  r = _mm_sub_pd(r, _mm_mul_pd(k, _mm_set1_pd(PIO2_3T)));
  const __m128d r2 = _mm_mul_pd(r, r);
  auto step = [&](__m128d acc, double coefficient) { return _mm_add_pd(_mm_set1_pd(coefficient), _mm_mul_pd(r2, acc)); };
  __m128d s = _mm_set1_pd(S19);
  s = step(s, S17), s = step(s, S15), s = step(s, S13), s = step(s, S11), s = step(s, S9), s = step(s, S7);
  s = step(s, S5), s = step(s, S3);
  s = _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, r2), s));
  __m128d c = _mm_set1_pd(C18);
  c = step(c, C16), c = step(c, C14), c = step(c, C12), c = step(c, C10), c = step(c, C8), c = step(c, C6);
  c = step(c, C4), c = step(c, C2), c = step(c, 1.0);
  // Odd quadrants take the cosine; quadrants 2 and 3 flip the sign.
  const __m128i one_bit = _mm_set1_epi64x(1);
  const __m128d take_cos = _mm_castsi128_pd(_mm_sub_epi64(_mm_setzero_si128(), _mm_and_si128(bits, one_bit)));
  const __m128d sign = _mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(_mm_and_si128(bits, _mm_set1_epi64x(2)), 1), 63));
  const __m128d sine = _mm_xor_pd(_mm_or_pd(_mm_and_pd(take_cos, c), _mm_andnot_pd(take_cos, s)), sign);
  const __m128d scaled = _mm_mul_pd(_mm_set1_pd(50.0), sine);
  const __m128d off = _mm_and_pd(_mm_sub_pd(scaled, _mm_sub_pd(_mm_add_pd(scaled, rounder), rounder)), abs_mask);
  const __m128d clear = _mm_and_pd(in_range, _mm_and_pd(_mm_cmpgt_pd(off, _mm_set1_pd(MARGIN)),
                                                        _mm_cmplt_pd(off, _mm_set1_pd(1.0 - MARGIN))));
  const int clear_lanes = _mm_movemask_pd(clear);
  if (clear_lanes == 3) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(scaled));
    return;
  }
  out[0] = clear_lanes & 1 ? static_cast<int>(_mm_cvtsd_f64(scaled)) : exact(angles[0]);
  out[1] = clear_lanes & 2 ? static_cast<int>(_mm_cvtsd_f64(_mm_unpackhi_pd(scaled, scaled))) : exact(angles[1]);
}
#endif

}  // namespace

void sine_waves_50(const double* angles, int* out, int n) {
  int i = 0;
#if KALEIDRA_PRISM_SSE2
  for (; i + 2 <= n; i += 2) two(angles + i, out + i);
#endif
  for (; i < n; ++i) out[i] = one(angles[i]);
}

}  // namespace kaleidra::face_colors
