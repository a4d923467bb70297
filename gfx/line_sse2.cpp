// The SSE2 path of lines: the set-up with two half-planes to a register, and kernels that work
// out two slices at a time.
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

// The tie rule of make_half_plane for two planes at once, as two bits.
KALEIDRA_HOT_INLINE int tie_bits(__m128d gx, __m128d gy) {
  const __m128d zero = _mm_setzero_pd();
  return _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(gx, zero), _mm_and_pd(_mm_cmpeq_pd(gx, zero), _mm_cmplt_pd(gy, zero))));
}

KALEIDRA_HOT_INLINE double low(__m128d v) { return _mm_cvtsd_f64(v); }
KALEIDRA_HOT_INLINE double high(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

}  // namespace

// line_geometry term for term, two lanes at a time and without branches on the direction: the
// same operations on the same doubles, so the same bits. Where a lane's value has a negated twin
// (opposite half-planes have negated coefficients), the twin is its negation, which is exact.
bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out) {
  if (width < 1 || target.empty()) return false;
  const __m128d p0 = _mm_unpacklo_pd(_mm_set_sd(start.x), _mm_set_sd(start.y));
  const __m128d p1 = _mm_unpacklo_pd(_mm_set_sd(end.x), _mm_set_sd(end.y));
  // v - v is 0 for every finite v and NaN for the infinities and NaN.
  if (_mm_movemask_pd(_mm_cmpunord_pd(_mm_sub_pd(p0, p0), _mm_sub_pd(p1, p1))) != 0) return false;
  const __m128d sign = _mm_set1_pd(-0.0);
  const double h = width * 0.5;
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d hd = _mm_sub_pd(_mm_mul_pd(p1, half), _mm_mul_pd(p0, half));
  const double hdx = low(hd), hdy = high(hd);
  const __m128d hd_abs = _mm_andnot_pd(sign, hd);
  const double big = std::max(low(hd_abs), high(hd_abs));
  double half_length;
  if (big < 0x1.0p500 && big > 0x1.0p-500) {
    const __m128d sq = _mm_mul_pd(hd, hd);
    half_length = low(_mm_sqrt_sd(_mm_setzero_pd(), _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq))));
  } else {
    half_length = std::hypot(hdx, hdy);
  }
  __m128d u = _mm_setr_pd(1.0, 0.0);
  if (half_length > 0.0) u = _mm_div_pd(hd, _mm_set1_pd(half_length));
  const double margin = 1.5 * h + 2.0;
  const __m128d box_min = _mm_set1_pd(-margin);
  const __m128d box_max = _mm_setr_pd(target.width() + margin, target.height() + margin);
  __m128d o = p0;
  double length = half_length * 2.0;
  const __m128d out_of_box = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(p0, box_min), _mm_cmpgt_pd(p0, box_max)),
                                       _mm_or_pd(_mm_cmplt_pd(p1, box_min), _mm_cmpgt_pd(p1, box_max)));
  if (_mm_movemask_pd(out_of_box) != 0) {
    if (half_length == 0.0) return false;
    double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
    if (!clip_segment(x0, y0, x1, y1, low(u), high(u), -margin, -margin, target.width() + margin,
                      target.height() + margin))
      return false;
    length = std::max(0.0, (x1 - x0) * low(u) + (y1 - y0) * high(u));
    o = _mm_setr_pd(x0, y0);
  }
  const double x0 = low(o), y0 = high(o);
  out.ox = x0;
  out.oy = y0;
  out.width = width;
  // Plane k has (gx, gy): (-uy, ux), (uy, -ux), (ux, uy), (-ux, -uy); g0: h, h, h, length + h.
  const __m128d ux2 = _mm_unpacklo_pd(u, u), uy2 = _mm_unpackhi_pd(u, u);
  const __m128d gx01 = _mm_xor_pd(uy2, _mm_setr_pd(-0.0, 0.0));  // (-uy, uy)
  const __m128d gy01 = _mm_xor_pd(ux2, _mm_setr_pd(0.0, -0.0));  // (ux, -ux)
  const __m128d gx23 = _mm_xor_pd(ux2, _mm_setr_pd(0.0, -0.0));  // (ux, -ux)
  const __m128d gy23 = _mm_xor_pd(uy2, _mm_setr_pd(0.0, -0.0));  // (uy, -uy)
  const __m128d g0_01 = _mm_set1_pd(h);
  const __m128d g0_23 = _mm_setr_pd(h, length + h);
  const int ties = tie_bits(gx01, gy01) | tie_bits(gx23, gy23) << 2;
  const double gx[4] = {low(gx01), high(gx01), low(gx23), high(gx23)};
  const double gy[4] = {low(gy01), high(gy01), low(gy23), high(gy23)};
  const double g0[4] = {h, h, h, length + h};
  for (int k = 0; k < 4; ++k) out.planes[k] = HalfPlane{gx[k], gy[k], g0[k], ((ties >> k) & 1) != 0};
  // The extent: (|ux| + |nx|) h and (|uy| + |ny|) h are the same sum, |ux| + |uy|, times h.
  const __m128d u_abs = _mm_andnot_pd(sign, u);
  const __m128d e = _mm_set1_pd((low(u_abs) + high(u_abs)) * h);
  const __m128d far_end = _mm_add_pd(o, _mm_mul_pd(u, _mm_set1_pd(length)));
  // std::min(a, b) is b < a ? b : a, which _mm_min_pd(b, a) is, signed zeros included; max alike.
  const __m128d lo = _mm_sub_pd(_mm_min_pd(far_end, o), e);
  const __m128d hi = _mm_add_pd(_mm_max_pd(far_end, o), e);
  out.min_x = low(lo);
  out.min_y = high(lo);
  out.max_x = low(hi);
  out.max_y = high(hi);
  const bool by_columns = width == 1 && low(u_abs) > high(u_abs);
  out.by_columns = by_columns;
  // Slices: g_major is gy by rows and gx by columns, slope the other one.
  const __m128d gm01 = by_columns ? gx01 : gy01, gm23 = by_columns ? gx23 : gy23;
  const __m128d sl01 = by_columns ? gy01 : gx01, sl23 = by_columns ? gy23 : gx23;
  const __m128d o_major = _mm_set1_pd(by_columns ? x0 : y0);
  const __m128d origin = _mm_set1_pd(by_columns ? y0 : x0);
  const __m128d major_offset = _mm_sub_pd(half, o_major);
  const __m128d f01 = _mm_add_pd(_mm_mul_pd(gm01, major_offset), g0_01);
  const __m128d f23 = _mm_add_pd(_mm_mul_pd(gm23, major_offset), g0_23);
  // A lane whose slope is zero divides by zero; its result is not used.
  const __m128d a01 = _mm_sub_pd(_mm_sub_pd(origin, _mm_div_pd(f01, sl01)), half);
  const __m128d a23 = _mm_sub_pd(_mm_sub_pd(origin, _mm_div_pd(f23, sl23)), half);
  // -g_major / slope of planes 0 and 2; planes 1 and 3 have the same quotient.
  const __m128d b02 = _mm_div_pd(_mm_xor_pd(_mm_unpacklo_pd(gm01, gm23), sign), _mm_unpacklo_pd(sl01, sl23));
  const __m128d b01 = _mm_unpacklo_pd(b02, b02), b23 = _mm_unpackhi_pd(b02, b02);
  const __m128d flat01 = _mm_cmpeq_pd(sl01, _mm_setzero_pd()), flat23 = _mm_cmpeq_pd(sl23, _mm_setzero_pd());
  auto pick = [](__m128d flat, __m128d if_flat, __m128d otherwise) {
    return _mm_or_pd(_mm_and_pd(flat, if_flat), _mm_andnot_pd(flat, otherwise));
  };
  const __m128d ra01 = pick(flat01, f01, a01), ra23 = pick(flat23, f23, a23);
  const __m128d rb01 = pick(flat01, gm01, b01), rb23 = pick(flat23, gm23, b23);
  const double slope[4] = {low(sl01), high(sl01), low(sl23), high(sl23)};
  const double a[4] = {low(ra01), high(ra01), low(ra23), high(ra23)};
  const double b[4] = {low(rb01), high(rb01), low(rb23), high(rb23)};
  for (int k = 0; k < 4; ++k) out.bounds[k] = SliceBound{slope[k], a[k], b[k], ((ties >> k) & 1) != 0};
  return true;
}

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
  KALEIDRA_HOT_INLINE void pair(int64_t s, int& lo0, int& hi0, int& lo1, int& hi1) const {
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
  static KALEIDRA_HOT_INLINE __m128d floor_of(const Bound& c, __m128d i, __m128d& above) {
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
  static KALEIDRA_HOT_INLINE __m128d lower(const Bound& c, __m128d i) {
    __m128d above;
    const __m128d f = floor_of(c, i, above);
    const __m128d one = _mm_set1_pd(1.0);
    return _mm_add_pd(f, _mm_or_pd(_mm_and_pd(c.tie, above), _mm_andnot_pd(c.tie, one)));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  static KALEIDRA_HOT_INLINE __m128d upper(const Bound& c, __m128d i) {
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
