// The set-up of a line: its half-planes and slice bounds, with far-away ends cut back to the
// target first; the portable way, and the same sums two half-planes to a register for draw_line.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/cpu.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif
#include "gfx/line_geometry.h"
#include "gfx/raster_math.h"

namespace kaleidra::raster_detail {

namespace {

HalfPlane make_half_plane(double gx, double gy, double g0) {
  // The sample moves left by e and up by e^2: on the boundary, g changes by -gx e - gy e^2.
  return HalfPlane{gx, gy, g0, gx < 0.0 || (gx == 0.0 && gy < 0.0)};
}

}  // namespace

bool clip_segment(double& x0, double& y0, double& x1, double& y1, double ux, double uy, double xmin, double ymin,
                  double xmax, double ymax) {
  auto code = [&](double x, double y) {
    return (x < xmin ? 1 : 0) | (x > xmax ? 2 : 0) | (y < ymin ? 4 : 0) | (y > ymax ? 8 : 0);
  };
  for (int round = 0; round < 8; ++round) {
    const int c0 = code(x0, y0);
    const int c1 = code(x1, y1);
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const bool first = c0 != 0;
    double& x = first ? x0 : x1;
    double& y = first ? y0 : y1;
    const int c = first ? c0 : c1;
    if (c & 1) {
      y += (xmin - x) * (uy / ux);
      x = xmin;
    } else if (c & 2) {
      y += (xmax - x) * (uy / ux);
      x = xmax;
    } else if (c & 4) {
      x += (ymin - y) * (ux / uy);
      y = ymin;
    } else {
      x += (ymax - y) * (ux / uy);
      y = ymax;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
  }
  return code(x0, y0) == 0 && code(x1, y1) == 0;
}

bool line_geometry(const Surface& target, PointF start, PointF end, int width, LineGeometry& out) {
  if (width < 1 || target.empty()) return false;
  double x0 = start.x, y0 = start.y, x1 = end.x, y1 = end.y;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
  const double h = width * 0.5;
  // Direction from the unclipped end points; halves keep the deltas finite.
  const double hdx = x1 * 0.5 - x0 * 0.5;
  const double hdy = y1 * 0.5 - y0 * 0.5;
  // hypot only where squaring could overflow or underflow: it costs several times a sqrt.
  const double big = std::max(std::fabs(hdx), std::fabs(hdy));
  const double half_length =
      big < 0x1.0p500 && big > 0x1.0p-500 ? std::sqrt(hdx * hdx + hdy * hdy) : std::hypot(hdx, hdy);
  double ux = 1.0, uy = 0.0;
  if (half_length > 0.0) {
    ux = hdx / half_length;
    uy = hdy / half_length;
  }
  // Far-away ends are cut back to a box around the target whose margin exceeds the reach of a
  // cap (h * sqrt 2): what is cut off cannot show, and the numbers stay small and precise.
  const double margin = 1.5 * h + 2.0;
  const double xmin = -margin, ymin = -margin;
  const double xmax = target.width() + margin, ymax = target.height() + margin;
  auto outside = [&](double x, double y) { return x < xmin || x > xmax || y < ymin || y > ymax; };
  double length = half_length * 2.0;
  if (outside(x0, y0) || outside(x1, y1)) {
    if (half_length == 0.0) return false;  // a lone point outside the box cannot show
    if (!clip_segment(x0, y0, x1, y1, ux, uy, xmin, ymin, xmax, ymax)) return false;
    length = std::max(0.0, (x1 - x0) * ux + (y1 - y0) * uy);
  }
  out.ox = x0;
  out.oy = y0;
  out.width = width;
  const double nx = -uy, ny = ux;
  // Across the segment: -h <= n.(p - o) <= h; along it: -h <= u.(p - o) <= length + h.
  out.planes[0] = make_half_plane(nx, ny, h);
  out.planes[1] = make_half_plane(-nx, -ny, h);
  out.planes[2] = make_half_plane(ux, uy, h);
  out.planes[3] = make_half_plane(-ux, -uy, length + h);
  // Extent of the covered rectangle, for the range of slices.
  const double ex = (std::fabs(ux) + std::fabs(nx)) * h;
  const double ey = (std::fabs(uy) + std::fabs(ny)) * h;
  out.min_x = std::min(x0, x0 + ux * length) - ex;
  out.max_x = std::max(x0, x0 + ux * length) + ex;
  out.min_y = std::min(y0, y0 + uy * length) - ey;
  out.max_y = std::max(y0, y0 + uy * length) + ey;
  // A thin shallow line is cut into columns so that each column is sure of its pixel.
  out.by_columns = width == 1 && std::fabs(ux) > std::fabs(uy);
  for (int k = 0; k < 4; ++k) {
    const HalfPlane& p = out.planes[k];
    // Slice i has its centre at i + 0.5 on the major axis; the value there is
    // g_major (i + 0.5 - o_major) + g0 + slope (m - origin) at minor coordinate m.
    const double g_major = out.by_columns ? p.gx : p.gy;
    const double o_major = out.by_columns ? out.ox : out.oy;
    const double slope = out.by_columns ? p.gy : p.gx;
    const double origin = out.by_columns ? out.oy : out.ox;
    const double fixed0 = g_major * (0.5 - o_major) + p.g0;
    SliceBound& sb = out.bounds[k];
    sb.slope = slope;
    sb.tie_inside = p.tie_inside;
    if (slope == 0.0) {
      sb.a = fixed0;
      sb.b = g_major;
    } else {
      sb.a = origin - fixed0 / slope - 0.5;
      sb.b = -g_major / slope;
    }
  }
  return true;
}

#if KALEIDRA_SSE2

namespace {

// The tie rule of make_half_plane for two planes at once, as two bits.
KALEIDRA_FORCE_INLINE int tie_bits(__m128d gx, __m128d gy) {
  const __m128d zero = _mm_setzero_pd();
  return _mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(gx, zero), _mm_and_pd(_mm_cmpeq_pd(gx, zero), _mm_cmplt_pd(gy, zero))));
}

KALEIDRA_FORCE_INLINE double low(__m128d v) { return _mm_cvtsd_f64(v); }
KALEIDRA_FORCE_INLINE double high(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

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

#else

bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out) {
  return line_geometry(target, start, end, width, out);
}

#endif

}  // namespace kaleidra::raster_detail
