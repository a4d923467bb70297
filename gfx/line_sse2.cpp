// The SSE2 path of lines: kernels that work out two slices at a time.
#include "core/cpu.h"

#if KALEIDRA_SSE2

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/line_kernels.h"

namespace kaleidra::raster_detail {

using std::int64_t;
using std::uint32_t;

namespace {

// Two slices at a time: the same bounds, the same a + b i in doubles, the same roundings, in
// the two lanes of SSE2 registers. Only for lines that lanes_apply to.
class SlicePairStepper {
 public:
  SlicePairStepper(const LineGeometry& g, int64_t minor_size) {
    const SliceBound* b = g.bounds;
    const auto& across_lo = b[0].slope > 0.0 ? b[0] : b[1];
    const auto& across_hi = b[0].slope > 0.0 ? b[1] : b[0];
    const auto& along_lo = b[2].slope > 0.0 ? b[2] : b[3];
    const auto& along_hi = b[2].slope > 0.0 ? b[3] : b[2];
    set(bounds_[0], across_lo);
    set(bounds_[1], across_hi);
    set(bounds_[2], along_lo);
    set(bounds_[3], along_hi);
    width_less_one_ = _mm_set1_pd(static_cast<double>(g.width - 1));
    minor_last_ = _mm_set1_pd(static_cast<double>(minor_size - 1));
  }

  // lo and hi of slices s and s + 1; a slice is empty where lo > hi.
  KALEIDRA_FORCE_INLINE void pair(int64_t s, int& lo0, int& hi0, int& lo1, int& hi1) const {
    const __m128d i = _mm_set_pd(static_cast<double>(s + 1), static_cast<double>(s));
    __m128d a_lo = lower(bounds_[0], i);
    __m128d a_hi = upper(bounds_[1], i);
    // Across the line a slice spans at least `width` pixel centres.
    a_hi = _mm_max_pd(a_hi, _mm_add_pd(a_lo, width_less_one_));
    a_lo = _mm_max_pd(a_lo, _mm_setzero_pd());
    a_hi = _mm_min_pd(a_hi, minor_last_);
    a_lo = _mm_max_pd(a_lo, lower(bounds_[2], i));
    a_hi = _mm_min_pd(a_hi, upper(bounds_[3], i));
    const __m128i l = _mm_cvttpd_epi32(a_lo);
    const __m128i h = _mm_cvttpd_epi32(a_hi);
    lo0 = _mm_cvtsi128_si32(l);
    lo1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(l, 1));
    hi0 = _mm_cvtsi128_si32(h);
    hi1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(h, 1));
  }

 private:
  struct Bound {
    __m128d a, b, tie;  // tie: all ones where a centre on the boundary counts as inside
  };
  static void set(Bound& out, const SliceBound& sb) {
    out.a = _mm_set1_pd(sb.a);
    out.b = _mm_set1_pd(sb.b);
    out.tie = _mm_castsi128_pd(_mm_set1_epi32(sb.tie_inside ? -1 : 0));
  }
  // floor of the clamped value, and whether the value lies above it (not a whole number).
  static KALEIDRA_FORCE_INLINE __m128d floor_of(const Bound& c, __m128d i, __m128d& above) {
    constexpr double LIMIT = 0x1.0p30;
    // max(v, -L) gives -L for NaN, as clamp_small does.
    const __m128d v = _mm_min_pd(_mm_max_pd(_mm_add_pd(c.a, _mm_mul_pd(c.b, i)), _mm_set1_pd(-LIMIT)), _mm_set1_pd(LIMIT));
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d f = _mm_sub_pd(t, _mm_and_pd(_mm_cmplt_pd(v, t), one));
    above = _mm_and_pd(_mm_cmplt_pd(f, v), one);
    return f;
  }
  // ceil (tie inside) or floor + 1 (tie outside).
  static KALEIDRA_FORCE_INLINE __m128d lower(const Bound& c, __m128d i) {
    __m128d above;
    const __m128d f = floor_of(c, i, above);
    const __m128d one = _mm_set1_pd(1.0);
    return _mm_add_pd(f, _mm_or_pd(_mm_and_pd(c.tie, above), _mm_andnot_pd(c.tie, one)));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  static KALEIDRA_FORCE_INLINE __m128d upper(const Bound& c, __m128d i) {
    __m128d above;
    const __m128d f = floor_of(c, i, above);
    return _mm_add_pd(f, _mm_andnot_pd(c.tie, _mm_sub_pd(above, _mm_set1_pd(1.0))));
  }

  Bound bounds_[4];
  __m128d width_less_one_;
  __m128d minor_last_;
};

void sse2_rows(Surface& target, const LineGeometry& g, int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  constexpr int64_t AHEAD = 3;
  const SlicePairStepper pairs(g, minor_size);
  const int64_t pitch = target.pitch();
  for (int64_t s = s0; s < s1; s += 2) {
    uint32_t* row = target.row(static_cast<int>(s));
    int lo0, hi0, lo1, hi1;
    pairs.pair(s, lo0, hi0, lo1, hi1);
    // Rows lie a screen's width apart, too far for the hardware to guess: ask a few rows
    // ahead for about where the line will be, so the misses overlap instead of queueing.
    if (s + AHEAD + 1 < s1) {
      const int64_t at = std::clamp<int64_t>(lo1 + static_cast<int64_t>(lo1 - lo0) * AHEAD, 0, minor_size - 1);
      _mm_prefetch(reinterpret_cast<const char*>(row + (AHEAD + 1) * pitch + at), _MM_HINT_T0);
    }
    if (lo0 <= hi0) fill_short_span(row + lo0, hi0 - lo0 + 1, v);
    if (s + 1 < s1 && lo1 <= hi1) fill_short_span(row + pitch + lo1, hi1 - lo1 + 1, v);
  }
}

void sse2_columns(Surface& target, const LineGeometry& g, int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.height();
  const int row_begin = target.row_begin(), row_end = target.row_end();
  const SlicePairStepper pairs(g, minor_size);
  const int row_last = row_end - 1;
  for (int64_t s = s0; s < s1; s += 2) {
    int lo0, hi0, lo1, hi1;
    pairs.pair(s, lo0, hi0, lo1, hi1);
    for (int y = std::max(lo0, row_begin); y <= std::min(hi0, row_last); ++y) target.row(y)[s] = v;
    if (s + 1 < s1)
      for (int y = std::max(lo1, row_begin); y <= std::min(hi1, row_last); ++y) target.row(y)[s + 1] = v;
  }
}

}  // namespace

const LineKernels SSE2_LINE_KERNELS = {for_all_ties(&sse2_rows), for_all_ties(&sse2_columns), 0};

}  // namespace kaleidra::raster_detail

#endif
