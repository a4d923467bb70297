// The fast paths of the raster operations: rows of raw pixels, spans worked out per row (or
// per column for thin shallow lines), no per-pixel inside tests. gfx/raster_reference.cpp
// holds the plain per-pixel definitions that the tests hold these against.
#include "gfx/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <climits>
#include <vector>

#include "core/cpu.h"
#include "gfx/raster_internal.h"

#if defined(__GNUC__)
#define KALEIDRA_HOT_INLINE inline __attribute__((always_inline))
#else
#define KALEIDRA_HOT_INLINE inline
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALEIDRA_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KALEIDRA_AVX2_LINES 1
#endif
#endif

namespace kaleidra {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

constexpr uint32_t OPAQUE = 0xFF000000u;

void fill_span(uint32_t* row, int64_t x0, int64_t x1, uint32_t value) {
  // x0 <= x1 are already clipped; the span is [x0, x1).
  std::fill(row + x0, row + x1, value);
}

// The pixel range of the target that a [lo, hi) range of int64 coordinates covers, clipped.
bool clip_range(int64_t lo, int64_t hi, int size, int64_t& out_lo, int64_t& out_hi) {
  out_lo = std::max<int64_t>(lo, 0);
  out_hi = std::min<int64_t>(hi, size);
  return out_lo < out_hi;
}

// A double turned into an int64 that any clipping can take: NaN and the infinities included.
int64_t clamp_to_index(double v) {
  constexpr double LIMIT = 0x1.0p40;
  if (!(v > -LIMIT)) return -static_cast<int64_t>(LIMIT);
  if (!(v < LIMIT)) return static_cast<int64_t>(LIMIT);
  return static_cast<int64_t>(v);
}

// Floor division by a positive divisor.
int64_t floor_div(int64_t num, int64_t den) {
  int64_t q = num / den;
  if ((num % den != 0) && (num < 0)) --q;
  return q;
}

// Integer square root, exact for 0 <= v < 2^62.
int64_t isqrt(int64_t v) {
  int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (m > 0 && m * m > v) --m;
  while ((m + 1) * (m + 1) <= v) ++m;
  return m;
}

// -- Lines -------------------------------------------------------------------------------------

// An inclusive range of minor pixel indices within one slice; empty when lo > hi.
struct IndexRange {
  int64_t lo;
  int64_t hi;
};

// floor and ceil of a value already inside +-2^40 (no libm call, no rounding-mode games).
int64_t floor_small(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}
int64_t ceil_small(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i + (v > static_cast<double>(i) ? 1 : 0);
}
double clamp_small(double v) {
  constexpr double LIMIT = 0x1.0p40;
  if (!(v > -LIMIT)) return -LIMIT;  // NaN lands here too
  return v < LIMIT ? v : LIMIT;
}

// Narrows `range` by one half-plane in slice i.
KALEIDRA_HOT_INLINE void narrow(IndexRange& range, const raster_detail::SliceBound& sb, double i) {
  const double value = sb.a + sb.b * i;
  if (sb.slope == 0.0) {
    if (!(value > 0.0 || (value == 0.0 && sb.tie_inside))) range.hi = range.lo - 1;
    return;
  }
  const double bound = clamp_small(value);
  if (sb.slope > 0.0) {
    // Inside from the boundary on (strictly past it when a tie is outside).
    range.lo = std::max(range.lo, sb.tie_inside ? ceil_small(bound) : floor_small(bound) + 1);
  } else {
    range.hi = std::min(range.hi, sb.tie_inside ? floor_small(bound) : ceil_small(bound) - 1);
  }
}

// Moves the ends of a segment with unit direction (ux, uy) onto the box [xmin, xmax] x
// [ymin, ymax], one boundary at a time, along the segment's slope (so a horizontal or
// vertical line keeps its exact row or column however far away its ends lie). Returns false
// when the segment misses the box.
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

}  // namespace

// -- Shared with the reference -------------------------------------------------------------------

namespace raster_detail {

namespace {

HalfPlane make_half_plane(double gx, double gy, double g0) {
  // The sample moves left by e and up by e^2: on the boundary, g changes by -gx e - gy e^2.
  return HalfPlane{gx, gy, g0, gx < 0.0 || (gx == 0.0 && gy < 0.0)};
}

}  // namespace

uint32_t blend_pixel(uint32_t src, uint32_t dst, bool target_has_alpha) {
  // Four 8-bit channels spread into 16-bit lanes, blended at once. Per lane the sum is at most
  // 255 * 255 + 128, and round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8 for all such x.
  constexpr uint64_t LANES = 0x00FF00FF00FF00FFull;
  constexpr uint64_t HALF = 0x0080008000800080ull;
  const uint64_t a = src >> 24;
  // Alpha lane of the source set to 255: alpha out = (255 a + da (255 - a)) / 255.
  const uint64_t s = ((static_cast<uint64_t>(src) | (static_cast<uint64_t>(src) << 24)) & LANES) | (0xFFull << 48);
  const uint64_t d = (static_cast<uint64_t>(dst) | (static_cast<uint64_t>(dst) << 24)) & LANES;
  uint64_t t = s * a + d * (255 - a) + HALF;
  t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
  const uint32_t out = static_cast<uint32_t>(t | (t >> 24));
  return target_has_alpha ? out : (out | OPAQUE);
}

uint32_t multiply_pixel(uint32_t src, uint32_t dst, bool target_has_alpha) {
  auto mul = [](uint32_t t, uint32_t s) {
    const uint32_t v = t * s + 128;
    return (v + (v >> 8)) >> 8;
  };
  const uint32_t r = mul((dst >> 16) & 0xFF, (src >> 16) & 0xFF);
  const uint32_t g = mul((dst >> 8) & 0xFF, (src >> 8) & 0xFF);
  const uint32_t b = mul(dst & 0xFF, src & 0xFF);
  const uint32_t a = target_has_alpha ? mul(dst >> 24, src >> 24) : 0xFFu;
  return (a << 24) | (r << 16) | (g << 8) | b;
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
#else
bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out) {
  return line_geometry(target, start, end, width, out);
}
#endif

}  // namespace raster_detail

// -- Fills --------------------------------------------------------------------------------------

void fill(Surface& target, Rgba color) {
  if (target.empty()) return;
  const uint32_t v = target.pixel_value(color);
  if (target.pitch() == target.width()) {
    std::fill_n(target.data(), static_cast<std::size_t>(target.width()) * target.height(), v);
    return;
  }
  for (int y = 0; y < target.height(); ++y) std::fill_n(target.row(y), target.width(), v);
}

void fill_rect(Surface& target, Rgba color, int x, int y, int width, int height) {
  if (target.empty() || width < 1 || height < 1) return;
  int64_t x0, x1, y0, y1;
  if (!clip_range(x, static_cast<int64_t>(x) + width, target.width(), x0, x1)) return;
  if (!clip_range(y, static_cast<int64_t>(y) + height, target.height(), y0, y1)) return;
  y0 = std::max<int64_t>(y0, target.row_begin());
  y1 = std::min<int64_t>(y1, target.row_end());
  const uint32_t v = target.pixel_value(color);
#if KALEIDRA_SSE2
  // A rectangle's rows lie a screen's width apart, on pages of their own, where the hardware
  // does not look ahead; the run clears last frame's marks after an idle pause, when none of
  // them is in the cache. Asking for the rows eight ahead lets their misses overlap.
  constexpr int64_t AHEAD = 8;
  for (int64_t row = y0; row < std::min(y1, y0 + AHEAD); ++row)
    _mm_prefetch(reinterpret_cast<const char*>(target.row(static_cast<int>(row)) + x0), _MM_HINT_T0);
  for (int64_t row = y0; row < y1; ++row) {
    if (row + AHEAD < y1)
      _mm_prefetch(reinterpret_cast<const char*>(target.row(static_cast<int>(row + AHEAD)) + x0), _MM_HINT_T0);
    fill_span(target.row(static_cast<int>(row)), x0, x1, v);
  }
#else
  for (int64_t row = y0; row < y1; ++row) fill_span(target.row(static_cast<int>(row)), x0, x1, v);
#endif
}

void fill_circle(Surface& target, Rgba color, int cx, int cy, int radius) {
  if (target.empty() || radius < 1) return;
  const int64_t r = radius;
  int64_t row0, row1;
  if (!clip_range(cy - r, cy + r, target.height(), row0, row1)) return;
  if (cx + r <= 0 || cx - r >= target.width()) return;
  const uint32_t v = target.pixel_value(color);
  // Row y has t = 2 (y - cy) + 1 and covers 2dx + 1 in [-o, o], o the widest odd number with
  // o^2 <= 4r^2 - t^2: the columns cx - (o + 1) / 2 .. cx + (o - 1) / 2.
  auto fill_row = [&](int64_t y, int64_t o) {
    int64_t x0, x1;
    if (y >= row0 && y < row1 && clip_range(cx - (o + 1) / 2, cx + (o - 1) / 2 + 1, target.width(), x0, x1))
      fill_span(target.row(static_cast<int>(y)), x0, x1, v);
  };
  if (r <= 4096) {
    // Glow-sized discs: rows in pairs mirrored about the centre (t and -t), with o stepped
    // down as t grows instead of a square root per row.
    const int64_t four_r2 = 4 * r * r;
    int64_t o = 2 * r - 1;
    for (int64_t t = 1; t < 2 * r; t += 2) {
      const int64_t rem = four_r2 - t * t;
      while (o > 0 && o * o > rem) o -= 2;
      if (o < 1) break;
      fill_row(cy + (t - 1) / 2, o);   // t > 0: below the centre
      fill_row(cy - (t + 1) / 2, o);   // -t: its mirror above
    }
    return;
  }
  constexpr int64_t EXACT_LIMIT = int64_t{1} << 30;
  const int64_t four_r2 = r <= EXACT_LIMIT ? 4 * r * r : 0;  // below 2^62 on the exact path
  for (int64_t y = row0; y < row1; ++y) {
    const int64_t t = 2 * (y - cy) + 1;  // odd, |t| <= 2r - 1 on the rows in range
    int64_t o;
    if (r <= EXACT_LIMIT) {
      const int64_t rem = four_r2 - t * t;
      if (rem < 1) continue;
      o = isqrt(rem);
    } else {
      const long double rem = 4.0L * r * r - static_cast<long double>(t) * t;
      if (rem < 1.0L) continue;
      o = static_cast<int64_t>(std::sqrt(rem));
    }
    if (o % 2 == 0) --o;
    if (o < 1) continue;
    fill_row(y, o);
  }
}

// -- Lines --------------------------------------------------------------------------------------

namespace raster_detail {

bool line_slice(const LineGeometry& g, int64_t slice, int64_t minor_size, int64_t& lo, int64_t& hi) {
  const double i = static_cast<double>(slice);
  IndexRange across{INT64_MIN / 4, INT64_MAX / 4};
  narrow(across, g.bounds[0], i);
  narrow(across, g.bounds[1], i);
  // Across the line a slice spans at least `width` pixel centres (width / |n.minor| >= width):
  // rounding must not take one away, or a thin line would show gaps.
  if (g.bounds[0].slope != 0.0 && across.hi - across.lo + 1 < g.width) across.hi = across.lo + g.width - 1;
  IndexRange range{std::max<int64_t>(0, across.lo), std::min(minor_size - 1, across.hi)};
  narrow(range, g.bounds[2], i);
  narrow(range, g.bounds[3], i);
  lo = range.lo;
  hi = range.hi;
  return lo <= hi;
}

}  // namespace raster_detail

namespace {

// The per-slice work of line_slice with the decisions that are the same for the whole line (which
// half-plane bounds from below, which from above, which is a constant test, whether a tie counts)
// taken once: the same doubles, the same roundings, so the same pixels, at a fraction of the cost
// per row. Trail segments are a few rows each and a frame draws thousands of them.
class SliceStepper {
 public:
  SliceStepper(const raster_detail::LineGeometry& g, int64_t minor_size) : minor_last_(minor_size - 1), width_(g.width) {
    const raster_detail::SliceBound* b = g.bounds;
    across_constant_ = b[0].slope == 0.0;
    along_constant_ = b[2].slope == 0.0;
    // For a pair of opposite half-planes the slopes have opposite signs (or are both zero).
    set_pair(b[0], b[1], across_constant_, across_lower_, across_upper_);
    set_pair(b[2], b[3], along_constant_, along_lower_, along_upper_);
  }

  KALEIDRA_HOT_INLINE bool slice(int64_t slice_index, int64_t& lo, int64_t& hi) const {
    const double i = static_cast<double>(slice_index);
    int64_t a_lo, a_hi;
    if (across_constant_) {
      if (!(holds(across_lower_, i) && holds(across_upper_, i))) return false;
      a_lo = 0;
      a_hi = minor_last_;
    } else {
      a_lo = lower(across_lower_, i);
      a_hi = upper(across_upper_, i);
      // Across the line a slice spans at least `width` pixel centres (as in line_slice).
      a_hi = std::max(a_hi, a_lo + width_ - 1);
      a_lo = std::max<int64_t>(0, a_lo);
      a_hi = std::min(minor_last_, a_hi);
    }
    if (along_constant_) {
      if (!(holds(along_lower_, i) && holds(along_upper_, i))) return false;
    } else {
      a_lo = std::max(a_lo, lower(along_lower_, i));
      a_hi = std::min(a_hi, upper(along_upper_, i));
    }
    lo = a_lo;
    hi = a_hi;
    return lo <= hi;
  }

 private:
  struct Bound {
    double a = 0.0;
    double b = 0.0;
    bool tie_inside = false;
  };

  static void set_pair(const raster_detail::SliceBound& p, const raster_detail::SliceBound& q, bool constant,
                       Bound& lower_bound, Bound& upper_bound) {
    const raster_detail::SliceBound& lo = constant || p.slope > 0.0 ? p : q;
    const raster_detail::SliceBound& hi = constant || p.slope > 0.0 ? q : p;
    lower_bound = Bound{lo.a, lo.b, lo.tie_inside};
    upper_bound = Bound{hi.a, hi.b, hi.tie_inside};
  }
  static KALEIDRA_HOT_INLINE bool holds(const Bound& c, double i) {
    const double value = c.a + c.b * i;
    return value > 0.0 || (value == 0.0 && c.tie_inside);
  }
  // clamp_small without branches: NaN lands on the low end, as there.
  static KALEIDRA_HOT_INLINE double clamped(const Bound& c, double i) {
    constexpr double LIMIT = 0x1.0p40;
    return std::min(std::max(-LIMIT, c.a + c.b * i), LIMIT);
  }
  // ceil (tie inside) or floor + 1 (tie outside): they differ only on whole numbers.
  static KALEIDRA_HOT_INLINE int64_t lower(const Bound& c, double i) {
    const double v = clamped(c, i);
    const int64_t t = static_cast<int64_t>(v);
    const double dt = static_cast<double>(t);
    return t + static_cast<int64_t>(v > dt) + static_cast<int64_t>(!c.tie_inside & (v == dt));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  static KALEIDRA_HOT_INLINE int64_t upper(const Bound& c, double i) {
    const double v = clamped(c, i);
    const int64_t t = static_cast<int64_t>(v);
    const double dt = static_cast<double>(t);
    return t - static_cast<int64_t>(v < dt) - static_cast<int64_t>(!c.tie_inside & (v == dt));
  }

  int64_t minor_last_;
  int64_t width_;
  bool across_constant_ = false;
  bool along_constant_ = false;
  Bound across_lower_, across_upper_, along_lower_, along_upper_;
};

#if KALEIDRA_SSE2
// Two slices at a time: the same bounds, the same a + b i in doubles, the same roundings, in
// the two lanes of SSE2 registers. Only for lines whose four half-planes all cut the slices and
// targets small enough that clamping at 2^30 instead of 2^40 cannot change a clipped range.
class SlicePairStepper {
 public:
  static bool applies(const raster_detail::LineGeometry& g, int64_t minor_size) {
    constexpr int64_t SMALL = int64_t{1} << 28;
    return g.bounds[0].slope != 0.0 && g.bounds[2].slope != 0.0 && minor_size < SMALL && g.width < SMALL;
  }

  SlicePairStepper(const raster_detail::LineGeometry& g, int64_t minor_size) {
    const raster_detail::SliceBound* b = g.bounds;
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
  static void set(Bound& out, const raster_detail::SliceBound& sb) {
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
#endif

// A short run of one value: rows of trail segments are a handful of pixels, where a library
// fill's set-up costs more than the stores.
KALEIDRA_HOT_INLINE void fill_short_span(uint32_t* p, int64_t n, uint32_t v) {
#if KALEIDRA_SSE2
  if (n >= 4) {
    const __m128i vv = _mm_set1_epi32(static_cast<int>(v));
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), vv);
    // The tail as one more store that overlaps the last: it writes the same value twice.
    if (k < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), vv);
    return;
  }
#endif
  for (int64_t k = 0; k < n; ++k) p[k] = v;
}

#if KALEIDRA_AVX2_LINES
#define KALEIDRA_AVX2_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX2), always_inline))

// A line's four bounds in the wide kernels' order: across-lower, across-upper, along-lower,
// along-upper (of each pair, the one with the rising slope first). The bounds and their ties
// are taken through this one order, so a kernel never pairs a bound with another's tie.
struct KernelBounds {
  const raster_detail::SliceBound* k[4];
};
inline KernelBounds kernel_bounds(const raster_detail::LineGeometry& g) {
  const raster_detail::SliceBound* b = g.bounds;
  const bool across = b[0].slope > 0.0, along = b[2].slope > 0.0;
  return {{across ? &b[0] : &b[1], across ? &b[1] : &b[0], along ? &b[2] : &b[3], along ? &b[3] : &b[2]}};
}

// The four bounds of a line, four slices at a time in AVX2 lanes: the same a + b i (a multiply,
// then an add: no fused multiply-add is enabled here), the same clamp at 2^30 as the two-slice
// rows, the roundings by the rounding instruction. Which rounding a bound takes depends only on
// whether a tie counts as inside, so that is fixed per line (TIE_k for the bound k, in the order
// across-lower, across-upper, along-lower, along-upper) and each bound costs one rounding.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
struct Avx2Bounds {
  __m256d a[4], m[4];
  __m256d width_less_one, minor_last;

  KALEIDRA_AVX2_INLINE Avx2Bounds(const raster_detail::LineGeometry& g, int minor_size) {
    const KernelBounds bound = kernel_bounds(g);
    for (int k = 0; k < 4; ++k) {
      a[k] = _mm256_set1_pd(bound.k[k]->a);
      m[k] = _mm256_set1_pd(bound.k[k]->b);
    }
    width_less_one = _mm256_set1_pd(static_cast<double>(g.width - 1));
    minor_last = _mm256_set1_pd(static_cast<double>(minor_size - 1));
  }

  // max(v, -L) gives -L for NaN, as the clamp of the other paths does.
  static KALEIDRA_AVX2_INLINE __m256d value(__m256d a, __m256d b, __m256d i) {
    return _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(a, _mm256_mul_pd(b, i)), _mm256_set1_pd(-0x1.0p30)),
                         _mm256_set1_pd(0x1.0p30));
  }
  // ceil (tie inside) or floor + 1 (tie outside).
  template <bool TIE>
  static KALEIDRA_AVX2_INLINE __m256d lower(__m256d a, __m256d b, __m256d i) {
    const __m256d x = value(a, b, i);
    if constexpr (TIE) return _mm256_ceil_pd(x);
    return _mm256_add_pd(_mm256_floor_pd(x), _mm256_set1_pd(1.0));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  template <bool TIE>
  static KALEIDRA_AVX2_INLINE __m256d upper(__m256d a, __m256d b, __m256d i) {
    const __m256d x = value(a, b, i);
    if constexpr (TIE) return _mm256_floor_pd(x);
    return _mm256_sub_pd(_mm256_ceil_pd(x), _mm256_set1_pd(1.0));
  }

  // lo and hi of slices i (four of them); a slice is empty where lo > hi.
  KALEIDRA_AVX2_INLINE void ranges(__m256d i, __m128i& lo, __m128i& hi) const {
    __m256d a_lo = lower<TIE0>(a[0], m[0], i);
    __m256d a_hi = upper<TIE1>(a[1], m[1], i);
    // Across the line a slice spans at least `width` pixel centres.
    a_hi = _mm256_max_pd(a_hi, _mm256_add_pd(a_lo, width_less_one));
    a_lo = _mm256_max_pd(a_lo, _mm256_setzero_pd());
    a_hi = _mm256_min_pd(a_hi, minor_last);
    a_lo = _mm256_max_pd(a_lo, lower<TIE2>(a[2], m[2], i));
    a_hi = _mm256_min_pd(a_hi, upper<TIE3>(a[3], m[3], i));
    lo = _mm256_cvttpd_epi32(a_lo);
    hi = _mm256_cvttpd_epi32(a_hi);
  }
  // Where the line's lower edge across will be in slices i: for prefetching only.
  KALEIDRA_AVX2_INLINE __m128i near(__m256d i) const {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(value(a[0], m[0], i), _mm256_setzero_pd()), minor_last));
  }
};

KALEIDRA_AVX2_INLINE __m256d avx2_slice_numbers(int64_t s) {
  // Slice numbers are below 2^28 here, so they and their steps by 4 are exact doubles.
  const double d = static_cast<double>(s);
  return _mm256_add_pd(_mm256_set1_pd(d), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
}

// Eight pixels from p on, where `on` is set: a masked store, or a load, a blend and a plain store.
// Both leave the other pixels as they were. A masked store costs about twice the other on AMD's
// Zen 3 (microcoded there) and less than it on Intel's cores. The blend rewrites the pixels
// left alone with what they held, so only the thread that draws on these pixels may use it:
// the bands of a frame are whole rows each.
template <bool BLEND>
KALEIDRA_AVX2_INLINE void store_eight(uint32_t* p, __m256i on, __m256i value) {
  if constexpr (BLEND) {
    __m256i* q = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), value, on));
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), on, value);
  }
}

// Rows of a line that SlicePairStepper applies to, four at a time. A steep narrow line's runs
// change length from row to row (w or w + 1 pixels, as the edges cross pixel centres), too
// irregularly for a branch on the length to guess: runs of up to eight pixels are one store of
// eight under a mask, which writes only the run's pixels.
template <bool BLEND, bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX2))) void avx2_rows(Surface& target, const raster_detail::LineGeometry& g, int64_t s0,
                                               int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  const Avx2Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, minor_size);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i value = _mm256_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  // Rows lie a screen's width apart, too far for the hardware to guess: each group of four asks
  // for the rows AHEAD further on where the line will cross them, so the misses overlap
  // instead of queueing behind the stores.
  constexpr int64_t AHEAD = 4;
  const __m256d ahead = _mm256_set1_pd(static_cast<double>(AHEAD));
  const __m256d step = _mm256_set1_pd(4.0);
  __m256d i = avx2_slice_numbers(s0);
  alignas(16) int lo[4], n[4], at[4];
  uint32_t* row = target.row(static_cast<int>(s0));
  for (int64_t s = s0; s < s1; s += 4, i = _mm256_add_pd(i, step)) {
    __m128i l, h;
    bounds.ranges(i, l, h);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), l);
    _mm_store_si128(reinterpret_cast<__m128i*>(n), _mm_sub_epi32(_mm_add_epi32(h, _mm_set1_epi32(1)), l));
    const int rows = static_cast<int>(std::min<int64_t>(4, s1 - s));
    if (s + AHEAD < s1) {
      _mm_store_si128(reinterpret_cast<__m128i*>(at), bounds.near(_mm256_add_pd(i, ahead)));
      const int further = static_cast<int>(std::min<int64_t>(4, s1 - s - AHEAD));
      const uint32_t* p = row + AHEAD * pitch;
      for (int k = 0; k < further; ++k, p += pitch) _mm_prefetch(reinterpret_cast<const char*>(p + at[k]), _MM_HINT_T0);
    }
    for (int k = 0; k < rows; ++k, row += pitch) {
      if (static_cast<unsigned>(n[k] - 1) < 8u && lo[k] <= minor_size - 8) {
        store_eight<BLEND>(row + lo[k], _mm256_cmpgt_epi32(_mm256_set1_epi32(n[k]), lanes), value);
      } else if (n[k] > 0) {
        fill_short_span(row + lo[k], n[k], v);
      }
    }
  }
}

// The columns of a thin shallow line, eight at a time: each column covers one or two rows, so
// the group touches a few rows, and each of those is one store of eight under the mask of the
// group's columns that cover it. The group never reaches past the right edge: the last one is
// moved left to end there (its columns before the range left out), which needs a target 8 or
// more wide.
template <bool BLEND, bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX2))) void avx2_columns(Surface& target, const raster_detail::LineGeometry& g, int64_t s0,
                                                  int64_t s1, uint32_t v) {
  const Avx2Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, target.height());
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i value = _mm256_set1_epi32(static_cast<int>(v));
  const __m256i none_lo = _mm256_set1_epi32(INT32_MAX);
  const __m256i none_hi = _mm256_set1_epi32(INT32_MIN);
  const int64_t pitch = target.pitch();
  const int64_t last_base = target.width() - 8;
  const int row_begin = target.row_begin(), row_last = target.row_end() - 1;
  // Groups start on whole multiples of eight columns, not at the line's first column: on a row
  // that starts on a cache line (a window's buffer does) each store of eight then lies in one
  // line, where a group from any column splits in two about half the time (about a tenth less
  // of a core live at 1920 x 1080). The first group takes only its columns from s0 on.
  for (int64_t g8 = s0 & ~int64_t{7}; g8 < s1; g8 += 8) {
    const int64_t s = std::max(g8, s0);
    const int64_t base = std::min(g8, last_base);
    __m128i l0, h0, l1, h1;
    bounds.ranges(avx2_slice_numbers(base), l0, h0);
    bounds.ranges(avx2_slice_numbers(base + 4), l1, h1);
    __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(l0), l1, 1);
    __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(h0), h1, 1);
    // Lanes base + k in [s, s1) only.
    const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s - base)), lanes),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s1 - base)), lanes));
    lo = _mm256_blendv_epi8(none_lo, lo, in);
    hi = _mm256_blendv_epi8(none_hi, hi, in);
    __m256i top = _mm256_min_epi32(lo, _mm256_permute2x128_si256(lo, lo, 1));
    top = _mm256_min_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm256_min_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
    __m256i bottom = _mm256_max_epi32(hi, _mm256_permute2x128_si256(hi, hi, 1));
    bottom = _mm256_max_epi32(bottom, _mm256_shuffle_epi32(bottom, _MM_SHUFFLE(1, 0, 3, 2)));
    bottom = _mm256_max_epi32(bottom, _mm256_shuffle_epi32(bottom, _MM_SHUFFLE(2, 3, 0, 1)));
    // The group's rows, kept to the window: its rows outside are neither written nor touched.
    const int y0 = std::max(_mm256_cvtsi256_si32(top), row_begin);
    const int y1 = std::min(_mm256_cvtsi256_si32(bottom), row_last);
    if (y0 > y1) continue;
    // lo - 1 < y and y < hi + 1, that is lo <= y <= hi.
    const __m256i below = _mm256_sub_epi32(lo, _mm256_set1_epi32(1));
    const __m256i above = _mm256_add_epi32(hi, _mm256_set1_epi32(1));
    uint32_t* p = target.row(y0) + base;
    for (int y = y0; y <= y1; ++y, p += pitch) {
      const __m256i yy = _mm256_set1_epi32(y);
      store_eight<BLEND>(p, _mm256_and_si256(_mm256_cmpgt_epi32(yy, below), _mm256_cmpgt_epi32(above, yy)), value);
    }
  }
}

using LineKernel = void (*)(Surface&, const raster_detail::LineGeometry&, int64_t, int64_t, uint32_t);

template <bool BY_COLUMNS, bool BLEND, std::size_t... TIES>
constexpr std::array<LineKernel, 16> avx2_kernels(std::index_sequence<TIES...>) {
  if constexpr (BY_COLUMNS)
    return {&avx2_columns<BLEND, (TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
  else
    return {&avx2_rows<BLEND, (TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
}

raster_detail::EightStores line_stores = raster_detail::preferred_eight_stores();

// Which of the line's bounds count a centre on them as inside, in the order of Avx2Bounds.
unsigned line_ties(const raster_detail::LineGeometry& g) {
  const KernelBounds bound = kernel_bounds(g);
  return bound.k[0]->tie_inside | bound.k[1]->tie_inside << 1 | bound.k[2]->tie_inside << 2 |
         bound.k[3]->tie_inside << 3;
}

// The kernel for this line's ties and for the stores in use.
LineKernel avx2_kernel(const raster_detail::LineGeometry& g) {
  static constexpr std::array<LineKernel, 16> ROWS = avx2_kernels<false, false>(std::make_index_sequence<16>());
  static constexpr std::array<LineKernel, 16> COLUMNS = avx2_kernels<true, false>(std::make_index_sequence<16>());
  static constexpr std::array<LineKernel, 16> BLENDED_ROWS =
      avx2_kernels<false, true>(std::make_index_sequence<16>());
  static constexpr std::array<LineKernel, 16> BLENDED_COLUMNS =
      avx2_kernels<true, true>(std::make_index_sequence<16>());
  const unsigned ties = line_ties(g);
  if (line_stores == raster_detail::EightStores::Blended) return (g.by_columns ? BLENDED_COLUMNS : BLENDED_ROWS)[ties];
  return (g.by_columns ? COLUMNS : ROWS)[ties];
}

// The same kernels eight slices at a time in AVX-512 lanes, where the processor has them: the
// same bounds, each worked out exactly as in Avx2Bounds (a multiply, then an add: the file is
// built without contraction, so no fused multiply-add stands in for them), and runs stored
// under a 16-lane mask. AVX-512's masked stores neither touch nor fault on the lanes left out,
// so a store of sixteen never writes a pixel beyond its run, on any processor.
// GCC 12's own AVX-512 header passes an undefined vector for the lanes a mask leaves alone, and
// then warns that it may be used: with every lane on it never is.
// (Clang has no such warning, and would warn of the unknown name.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define KALEIDRA_AVX512_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX512), always_inline))

template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
struct Avx512Bounds {
  // Plain doubles, broadcast where they are used (a broadcast load is free in AVX-512): an object
  // of 64-byte vectors would need a 64-byte aligned stack, which AddressSanitizer's frames and
  // mingw-w64's do not give.
  double a[4], m[4];
  double width_less_one, minor_last;

  KALEIDRA_AVX512_INLINE Avx512Bounds(const raster_detail::LineGeometry& g, int minor_size) {
    const KernelBounds bound = kernel_bounds(g);
    for (int k = 0; k < 4; ++k) {
      a[k] = bound.k[k]->a;
      m[k] = bound.k[k]->b;
    }
    width_less_one = static_cast<double>(g.width - 1);
    minor_last = static_cast<double>(minor_size - 1);
  }

  static constexpr int FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  static constexpr int CEIL = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;

  // max(v, -L) gives -L for NaN, as in the other paths.
  static KALEIDRA_AVX512_INLINE __m512d value(double a, double b, __m512d i) {
    return _mm512_min_pd(
        _mm512_max_pd(_mm512_add_pd(_mm512_set1_pd(a), _mm512_mul_pd(_mm512_set1_pd(b), i)), _mm512_set1_pd(-0x1.0p30)),
        _mm512_set1_pd(0x1.0p30));
  }
  template <bool TIE>
  static KALEIDRA_AVX512_INLINE __m512d lower(double a, double b, __m512d i) {
    const __m512d x = value(a, b, i);
    if constexpr (TIE) return _mm512_roundscale_pd(x, CEIL);
    return _mm512_add_pd(_mm512_roundscale_pd(x, FLOOR), _mm512_set1_pd(1.0));
  }
  template <bool TIE>
  static KALEIDRA_AVX512_INLINE __m512d upper(double a, double b, __m512d i) {
    const __m512d x = value(a, b, i);
    if constexpr (TIE) return _mm512_roundscale_pd(x, FLOOR);
    return _mm512_sub_pd(_mm512_roundscale_pd(x, CEIL), _mm512_set1_pd(1.0));
  }

  KALEIDRA_AVX512_INLINE void ranges(__m512d i, __m256i& lo, __m256i& hi) const {
    __m512d a_lo = lower<TIE0>(a[0], m[0], i);
    __m512d a_hi = upper<TIE1>(a[1], m[1], i);
    a_hi = _mm512_max_pd(a_hi, _mm512_add_pd(a_lo, _mm512_set1_pd(width_less_one)));
    a_lo = _mm512_max_pd(a_lo, _mm512_setzero_pd());
    a_hi = _mm512_min_pd(a_hi, _mm512_set1_pd(minor_last));
    a_lo = _mm512_max_pd(a_lo, lower<TIE2>(a[2], m[2], i));
    a_hi = _mm512_min_pd(a_hi, upper<TIE3>(a[3], m[3], i));
    lo = _mm512_cvttpd_epi32(a_lo);
    hi = _mm512_cvttpd_epi32(a_hi);
  }
  KALEIDRA_AVX512_INLINE __m256i near(__m512d i) const {
    return _mm512_cvttpd_epi32(
        _mm512_min_pd(_mm512_max_pd(value(a[0], m[0], i), _mm512_setzero_pd()), _mm512_set1_pd(minor_last)));
  }
};

KALEIDRA_AVX512_INLINE __m512d avx512_slice_numbers(int64_t s) {
  return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(s)), _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
}

// Rows eight at a time; runs of up to sixteen pixels are one masked store.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX512))) void avx512_rows(Surface& target, const raster_detail::LineGeometry& g,
                                                                 int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  const Avx512Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, minor_size);
  const __m512i value = _mm512_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  // As in avx2_rows: the next group's rows are asked for while this group is stored.
  constexpr int64_t AHEAD = 8;
  const __m512d ahead = _mm512_set1_pd(static_cast<double>(AHEAD));
  const __m512d step = _mm512_set1_pd(8.0);
  __m512d i = avx512_slice_numbers(s0);
  // Unaligned stores: mingw-w64 cannot promise a 32-byte aligned stack.
  int lo[8], n[8], at[8];
  uint32_t* row = target.row(static_cast<int>(s0));
  for (int64_t s = s0; s < s1; s += 8, i = _mm512_add_pd(i, step)) {
    __m256i l, h;
    bounds.ranges(i, l, h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo), l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(n), _mm256_sub_epi32(_mm256_add_epi32(h, _mm256_set1_epi32(1)), l));
    const int rows = static_cast<int>(std::min<int64_t>(8, s1 - s));
    if (s + AHEAD < s1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bounds.near(_mm512_add_pd(i, ahead)));
      const int further = static_cast<int>(std::min<int64_t>(8, s1 - s - AHEAD));
      const uint32_t* p = row + AHEAD * pitch;
      for (int k = 0; k < further; ++k, p += pitch) _mm_prefetch(reinterpret_cast<const char*>(p + at[k]), _MM_HINT_T0);
    }
    for (int k = 0; k < rows; ++k, row += pitch) {
      const unsigned count = static_cast<unsigned>(n[k]);
      if (count - 1u < 16u) {
        _mm512_mask_storeu_epi32(row + lo[k], static_cast<__mmask16>(_bzhi_u32(0xFFFFu, count)), value);
      } else if (n[k] > 0) {
        fill_short_span(row + lo[k], n[k], v);
      }
    }
  }
}

// Columns of a thin shallow line sixteen at a time, each row the group covers one store under
// the mask of its columns there. As in avx2_columns the last group is moved left to end at the
// right edge, which needs a target 16 or more wide.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX512))) void avx512_columns(Surface& target,
                                                                    const raster_detail::LineGeometry& g, int64_t s0,
                                                                    int64_t s1, uint32_t v) {
  const Avx512Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, target.height());
  const __m512i value = _mm512_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  const int64_t last_base = target.width() - 16;
  const int row_begin = target.row_begin(), row_last = target.row_end() - 1;
  for (int64_t s = s0; s < s1; s += 16) {
    const int64_t base = std::min(s, last_base);
    __m256i l0, h0, l1, h1;
    bounds.ranges(avx512_slice_numbers(base), l0, h0);
    bounds.ranges(avx512_slice_numbers(base + 8), l1, h1);
    const __m512i lo = _mm512_inserti64x4(_mm512_castsi256_si512(l0), l1, 1);
    const __m512i hi = _mm512_inserti64x4(_mm512_castsi256_si512(h0), h1, 1);
    // Lanes base + k in [s, s1) only.
    const unsigned first = static_cast<unsigned>(s - base);
    const unsigned end = static_cast<unsigned>(std::min<int64_t>(16, s1 - base));
    const __mmask16 in = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, end) & ~_bzhi_u32(0xFFFFu, first));
    const int y0 = std::max(_mm512_mask_reduce_min_epi32(in, lo), row_begin);
    const int y1 = std::min(_mm512_mask_reduce_max_epi32(in, hi), row_last);
    if (y0 > y1) continue;
    uint32_t* p = target.row(y0) + base;
    for (int y = y0; y <= y1; ++y, p += pitch) {
      const __m512i yy = _mm512_set1_epi32(y);
      const __mmask16 on = _mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(in, lo, yy), yy, hi);
      _mm512_mask_storeu_epi32(p, on, value);
    }
  }
}

template <bool BY_COLUMNS, std::size_t... TIES>
constexpr std::array<LineKernel, 16> avx512_kernels(std::index_sequence<TIES...>) {
  if constexpr (BY_COLUMNS)
    return {&avx512_columns<(TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
  else
    return {&avx512_rows<(TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
}

LineKernel avx512_kernel(const raster_detail::LineGeometry& g) {
  static constexpr std::array<LineKernel, 16> ROWS = avx512_kernels<false>(std::make_index_sequence<16>());
  static constexpr std::array<LineKernel, 16> COLUMNS = avx512_kernels<true>(std::make_index_sequence<16>());
  return (g.by_columns ? COLUMNS : ROWS)[line_ties(g)];
}

#pragma GCC diagnostic pop

#endif

cpu::Isa widest_line_lanes = cpu::Isa::Avx512;

// The slice range of a line on the target, clipped; false when none is on it.
bool line_slices(const Surface& target, const raster_detail::LineGeometry& g, int64_t& s0, int64_t& s1) {
  const double major_min = g.by_columns ? g.min_x : g.min_y;
  const double major_max = g.by_columns ? g.max_x : g.max_y;
  const int major_size = g.by_columns ? target.width() : target.height();
  // floor and ceil inline (the x86-64 baseline has no rounding instruction, and these are a
  // library call each): the same clamped values as clamp_to_index of std::floor and std::ceil.
  return clip_range(floor_small(clamp_small(major_min - 0.5)), ceil_small(clamp_small(major_max - 0.5)) + 1,
                    major_size, s0, s1);
}

}  // namespace

namespace raster_detail {

bool line_lanes_available(cpu::Isa lanes) {
  // Without SSE2 the two-slice rows are the one-slice rows.
  return lanes <= cpu::Isa::Sse2 || cpu::has(lanes);
}

void limit_line_lanes(cpu::Isa widest) { widest_line_lanes = widest; }

EightStores preferred_eight_stores() {
#if KALEIDRA_AVX2_LINES
  // Intel's cores take a masked store about as fast as a plain one; AMD's microcode it.
  return cpu::is_intel() ? EightStores::Masked : EightStores::Blended;
#else
  return EightStores::Masked;
#endif
}

void use_line_stores(EightStores stores) {
#if KALEIDRA_AVX2_LINES
  line_stores = stores;
#else
  (void)stores;
#endif
}

void draw_line_by_slices(Surface& target, Rgba color, PointF start, PointF end, int width) {
  LineGeometry g;
  if (!line_geometry(target, start, end, width, g)) return;
  const uint32_t v = target.pixel_value(color);
  const int minor_size = g.by_columns ? target.height() : target.width();
  int64_t s0, s1;
  if (!line_slices(target, g, s0, s1)) return;
  const int64_t row_begin = target.row_begin(), row_end = target.row_end();
  if (!g.by_columns) {
    s0 = std::max(s0, row_begin);
    s1 = std::min(s1, row_end);
  }
  for (int64_t s = s0; s < s1; ++s) {
    int64_t lo, hi;
    if (!line_slice(g, s, minor_size, lo, hi)) continue;
    if (g.by_columns) {
      for (int64_t y = std::max(lo, row_begin); y <= std::min(hi, row_end - 1); ++y) target.row(static_cast<int>(y))[s] = v;
    } else {
      fill_span(target.row(static_cast<int>(s)), lo, hi + 1, v);
    }
  }
}

}  // namespace raster_detail

void draw_line(Surface& target, Rgba color, PointF start, PointF end, int width) {
  raster_detail::LineGeometry g;
  if (!raster_detail::line_geometry_fast(target, start, end, width, g)) return;
  const uint32_t v = target.pixel_value(color);
  const int minor_size = g.by_columns ? target.height() : target.width();
  int64_t s0, s1;
  if (!line_slices(target, g, s0, s1)) return;
  // Only the rows of the window are written; every slice's range is worked out as on the whole
  // target, so a band shows exactly its rows of the whole line.
  const int row_begin = target.row_begin(), row_end = target.row_end();
  if (row_begin >= row_end) return;
  if (g.by_columns) {
    // A column's rows are cut to the window. A thin line's pixel centres lie inside its
    // rectangle (one pixel across is never wider than the strip), so a line whose rectangle
    // keeps two rows clear of the window writes nothing in it.
    if (g.max_y + 2.0 < row_begin || g.min_y - 2.0 > row_end) return;
#if KALEIDRA_SSE2
    if (widest_line_lanes != cpu::Isa::Scalar && SlicePairStepper::applies(g, minor_size)) {
#if KALEIDRA_AVX2_LINES
      if (widest_line_lanes == cpu::Isa::Avx512 && cpu::has(cpu::Isa::Avx512) && target.width() >= 16) {
        avx512_kernel(g)(target, g, s0, s1, v);
        return;
      }
      if (widest_line_lanes >= cpu::Isa::Avx2 && cpu::has(cpu::Isa::Avx2) && target.width() >= 8) {
        avx2_kernel(g)(target, g, s0, s1, v);
        return;
      }
#endif
      const SlicePairStepper pairs(g, minor_size);
      const int row_last = row_end - 1;
      for (int64_t s = s0; s < s1; s += 2) {
        int lo0, hi0, lo1, hi1;
        pairs.pair(s, lo0, hi0, lo1, hi1);
        for (int y = std::max(lo0, row_begin); y <= std::min(hi0, row_last); ++y) target.row(y)[s] = v;
        if (s + 1 < s1)
          for (int y = std::max(lo1, row_begin); y <= std::min(hi1, row_last); ++y) target.row(y)[s + 1] = v;
      }
      return;
    }
#endif
    const SliceStepper stepper(g, minor_size);
    for (int64_t s = s0; s < s1; ++s) {
      int64_t lo, hi;
      if (!stepper.slice(s, lo, hi)) continue;
      const int64_t y1 = std::min<int64_t>(hi, row_end - 1);
      for (int64_t y = std::max<int64_t>(lo, row_begin); y <= y1; ++y) target.row(static_cast<int>(y))[s] = v;
    }
    return;
  }
  s0 = std::max<int64_t>(s0, row_begin);
  s1 = std::min<int64_t>(s1, row_end);
  if (s0 >= s1) return;
  [[maybe_unused]] constexpr int64_t AHEAD = 3;
#if KALEIDRA_SSE2
  if (widest_line_lanes != cpu::Isa::Scalar && SlicePairStepper::applies(g, minor_size)) {
#if KALEIDRA_AVX2_LINES
    if (widest_line_lanes == cpu::Isa::Avx512 && cpu::has(cpu::Isa::Avx512)) {
      avx512_kernel(g)(target, g, s0, s1, v);
      return;
    }
    if (widest_line_lanes >= cpu::Isa::Avx2 && cpu::has(cpu::Isa::Avx2)) {
      avx2_kernel(g)(target, g, s0, s1, v);
      return;
    }
#endif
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
    return;
  }
#endif
  const SliceStepper stepper(g, minor_size);
  [[maybe_unused]] int64_t prev_lo = 0;
  for (int64_t s = s0; s < s1; ++s) {
    int64_t lo, hi;
    if (!stepper.slice(s, lo, hi)) continue;
    uint32_t* row = target.row(static_cast<int>(s));
#if KALEIDRA_SSE2
    // Rows lie a screen's width apart, too far for the hardware to guess: ask a few rows ahead
    // for about where the line will be, so the misses overlap instead of queueing.
    if (s + AHEAD < s1) {
      const int64_t at = std::min<int64_t>(lo + (lo - prev_lo) * AHEAD, minor_size - 1);
      _mm_prefetch(reinterpret_cast<const char*>(row + AHEAD * target.pitch() + std::max<int64_t>(0, at)), _MM_HINT_T0);
    }
    prev_lo = lo;
#endif
    fill_short_span(row + lo, hi - lo + 1, v);
  }
}

// -- Polygons -----------------------------------------------------------------------------------

namespace {

struct Edge {
  int64_t x_top, y_top;  // the end with the smaller y
  int64_t x_bottom, y_bottom;
  int winding;  // +1 when the outline runs downwards along it
};

struct Crossing {
  int64_t first_right;  // the first pixel whose sample lies right of the edge on this row
  int winding;
};

}  // namespace

void polygon_spans(std::span<const PointI> points, int width, int height, int row_begin, int row_end,
                   void (*span)(void* context, int y, int x0, int x1), void* context) {
  if (width <= 0 || height <= 0 || points.size() < 3) return;
  // Outlines of up to INLINE_EDGES points, every shape this program draws, need no heap memory:
  // the prism fills nine polygons a frame and should not allocate for them.
  constexpr std::size_t INLINE_EDGES = 16;
  Edge inline_edges[INLINE_EDGES];
  Crossing inline_crossings[INLINE_EDGES];
  std::vector<Edge> heap_edges;
  std::vector<Crossing> heap_crossings;
  Edge* edges = inline_edges;
  Crossing* crossings = inline_crossings;
  if (points.size() > INLINE_EDGES) {
    heap_edges.resize(points.size());
    heap_crossings.resize(points.size());
    edges = heap_edges.data();
    crossings = heap_crossings.data();
  }
  std::size_t edge_count = 0;
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  bool small = width <= (1 << 28) && height <= (1 << 28);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const PointI a = points[i];
    const PointI b = points[(i + 1) % points.size()];
    ymin = std::min<int64_t>(ymin, a.y);
    ymax = std::max<int64_t>(ymax, a.y);
    constexpr int LIMIT = 1 << 28;
    small = small && a.x >= -LIMIT && a.x <= LIMIT && a.y >= -LIMIT && a.y <= LIMIT;
    if (a.y == b.y) continue;  // a row's centre never lies on a horizontal edge
    if (a.y < b.y) {
      edges[edge_count++] = Edge{a.x, a.y, b.x, b.y, +1};
    } else {
      edges[edge_count++] = Edge{b.x, b.y, a.x, a.y, -1};
    }
  }
  int64_t row0, row1;
  if (edge_count == 0 || !clip_range(ymin, ymax, height, row0, row1)) return;
  row0 = std::max<int64_t>(row0, row_begin);
  row1 = std::min<int64_t>(row1, row_end);
  for (int64_t y = row0; y < row1; ++y) {
    std::size_t crossing_count = 0;
    const int64_t twice_centre = 2 * y + 1;
    for (std::size_t i = 0; i < edge_count; ++i) {
      const Edge& e = edges[i];
      if (y < e.y_top || y >= e.y_bottom) continue;
      // Crossing c = x_top + (Y - y_top) dx / dy at the row's centre Y; the pixels right of
      // it start at floor(c - 0.5) + 1 (a centre exactly on c counts as left of it).
      const int64_t dy = e.y_bottom - e.y_top;
      const int64_t dx = e.x_bottom - e.x_top;
      int64_t first;
      if (small) {
        const int64_t num = (2 * e.x_top - 1) * dy + (twice_centre - 2 * e.y_top) * dx;  // (2c - 1) dy
        first = floor_div(num, 2 * dy) + 1;
      } else {
        const double c = static_cast<double>(e.x_top) +
                         (static_cast<double>(twice_centre - 2 * e.y_top) * 0.5) * static_cast<double>(dx) /
                             static_cast<double>(dy);
        first = clamp_to_index(std::floor(c - 0.5)) + 1;
      }
      crossings[crossing_count++] = Crossing{first, e.winding};
    }
    std::sort(crossings, crossings + crossing_count,
              [](const Crossing& a, const Crossing& b) { return a.first_right < b.first_right; });
    int winding = 0;
    int64_t span_start = 0;
    for (std::size_t i = 0; i < crossing_count; ++i) {
      const Crossing& c = crossings[i];
      const int before = winding;
      winding += c.winding;
      if (before == 0 && winding != 0) {
        span_start = c.first_right;
      } else if (before != 0 && winding == 0) {
        int64_t x0, x1;
        if (clip_range(span_start, c.first_right, width, x0, x1))
          span(context, static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1));
      }
    }
  }
}

void fill_polygon(Surface& target, Rgba color, std::span<const PointI> points) {
  if (target.empty()) return;
  const uint32_t v = target.pixel_value(color);
  polygon_spans(points, target.width(), target.height(),
                [&](int y, int x0, int x1) { fill_span(target.row(y), x0, x1, v); });
}

// -- Blits --------------------------------------------------------------------------------------

namespace {

// The overlap of a source placed at (x, y) with the target, in both surfaces' coordinates.
struct BlitArea {
  int src_x, src_y, dst_x, dst_y, width, height;
};

bool blit_area(const Surface& target, const Surface& source, int64_t x, int64_t y, BlitArea& area) {
  if (target.empty() || source.empty()) return false;
  int64_t dx0, dx1, dy0, dy1;
  if (!clip_range(x, x + source.width(), target.width(), dx0, dx1)) return false;
  if (!clip_range(y, y + source.height(), target.height(), dy0, dy1)) return false;
  area = BlitArea{static_cast<int>(dx0 - x), static_cast<int>(dy0 - y), static_cast<int>(dx0),
                  static_cast<int>(dy0),     static_cast<int>(dx1 - dx0), static_cast<int>(dy1 - dy0)};
  return true;
}

bool shares_pixels(const Surface& a, const Surface& b) {
  if (a.empty() || b.empty()) return false;
  const uint32_t* a0 = a.data();
  const uint32_t* a1 = a.row(a.height() - 1) + a.width();
  const uint32_t* b0 = b.data();
  const uint32_t* b1 = b.row(b.height() - 1) + b.width();
  return std::less<>()(a0, b1) && std::less<>()(b0, a1);
}

}  // namespace

namespace {

#if KALEIDRA_SSE2
// Four pixels at once, each channel in a 16-bit lane; the same exact arithmetic as
// blend_pixel and multiply_pixel, checked against the reference for every input.
inline __m128i div255_round(__m128i v) {
  // v + 128 <= 65153 fits a lane: round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8.
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

inline __m128i blend_half(__m128i s, __m128i d) {
  // Lanes B, G, R, A of two pixels; the weight is each pixel's alpha, and the source's own
  // alpha lane counts as 255 so that alpha out = a + da (255 - a) / 255.
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i alpha_lane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const __m128i s255 = _mm_or_si128(s, alpha_lane);
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return div255_round(_mm_add_epi16(_mm_mullo_epi16(s255, a), _mm_mullo_epi16(d, inv)));
}

inline __m128i blend4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = blend_half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
  const __m128i hi = blend_half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
  return _mm_packus_epi16(lo, hi);
}

inline __m128i multiply4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = div255_round(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)));
  const __m128i hi = div255_round(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
  return _mm_packus_epi16(lo, hi);
}
#endif

void blend_row(uint32_t* d, const uint32_t* s, int n, bool target_alpha) {
  int i = 0;
#if KALEIDRA_SSE2
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(OPAQUE));
  const __m128i force = target_alpha ? _mm_setzero_si128() : alpha_mask;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alphas = _mm_and_si128(sv, alpha_mask);
    // Glows are mostly clear at their corners and faces are runs of opaque blocks.
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_setzero_si128()));
    if (clear == 0xFFFF) continue;
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alpha_mask));
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    if (opaque == 0xFFFF) {
      _mm_storeu_si128(dp, sv);
    } else {
      _mm_storeu_si128(dp, _mm_or_si128(blend4(sv, _mm_loadu_si128(dp)), force));
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    if (p < 0x01000000u) continue;  // fully transparent: the target stays exactly as it was
    d[i] = p >= OPAQUE ? p : raster_detail::blend_pixel(p, d[i], target_alpha);
  }
}

void multiply_row(uint32_t* d, const uint32_t* s, int n, bool target_alpha, uint32_t force_source) {
  int i = 0;
#if KALEIDRA_SSE2
  const __m128i fs = _mm_set1_epi32(static_cast<int>(force_source));
  const __m128i fd = _mm_set1_epi32(static_cast<int>(target_alpha ? 0u : OPAQUE));
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fs);
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(dp, _mm_or_si128(multiply4(sv, _mm_loadu_si128(dp)), fd));
  }
#endif
  for (; i < n; ++i) d[i] = raster_detail::multiply_pixel(s[i] | force_source, d[i], target_alpha);
}

}  // namespace

void blit_alpha(Surface& target, const Surface& source, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (shares_pixels(target, source)) {
    const Surface copy(source);
    blit_alpha(target, copy, x, y);
    return;
  }
  BlitArea area;
  if (!blit_area(target, source, clamp_to_index(std::floor(x)), clamp_to_index(std::floor(y)), area)) return;
  for (int row = 0; row < area.height; ++row) {
    const uint32_t* s = source.row(area.src_y + row) + area.src_x;
    uint32_t* d = target.row(area.dst_y + row) + area.dst_x;
    if (!source.has_alpha()) {
      for (int i = 0; i < area.width; ++i) d[i] = s[i] | OPAQUE;
    } else {
      blend_row(d, s, area.width, target.has_alpha());
    }
  }
}

void blit_multiply(Surface& target, const Surface& source, int x, int y) {
  if (shares_pixels(target, source)) {
    const Surface copy(source);
    blit_multiply(target, copy, x, y);
    return;
  }
  BlitArea area;
  if (!blit_area(target, source, x, y, area)) return;
  const uint32_t force = source.has_alpha() ? 0u : OPAQUE;
  for (int row = 0; row < area.height; ++row) {
    multiply_row(target.row(area.dst_y + row) + area.dst_x, source.row(area.src_y + row) + area.src_x, area.width,
                 target.has_alpha(), force);
  }
}

}  // namespace kaleidra
