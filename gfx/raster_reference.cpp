#include "gfx/raster_reference.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include "gfx/line_geometry.h"
#include "gfx/raster_math.h"

namespace kaleidra::reference {

int blend_channel(int s, int d, int a) {
  return static_cast<int>(std::lround((s * a + d * (255 - a)) / 255.0));
}

int multiply_channel(int t, int s) { return static_cast<int>(std::lround(t * s / 255.0)); }

void fill_circle(Surface& target, Rgba color, int cx, int cy, int radius) {
  if (radius < 1) return;
  const std::int64_t r = radius;
  for (int y = 0; y < target.height(); ++y) {
    const std::int64_t ty = 2 * (static_cast<std::int64_t>(y) - cy) + 1;
    if (ty * ty > 4 * r * r) continue;
    for (int x = 0; x < target.width(); ++x) {
      const std::int64_t tx = 2 * (static_cast<std::int64_t>(x) - cx) + 1;
      if (tx * tx + ty * ty <= 4 * r * r) target.set_pixel(x, y, color);
    }
  }
}

namespace {

// Whether the sample of a pixel, its centre nudged left by e and up by e^2, satisfies
// g >= 0 for a half-plane with value `g` at the centre and gradient (gx, gy).
bool inside(double g, double gx, double gy) {
  if (g != 0.0) return g > 0.0;
  return gx < 0.0 || (gx == 0.0 && gy < 0.0);
}

}  // namespace

void draw_line(Surface& target, Rgba color, PointF start, PointF end, int width) {
  if (width < 1) return;
  if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y)) return;
  const double h = width / 2.0;
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  const double length = std::hypot(dx, dy);
  const double ux = length > 0.0 ? dx / length : 1.0;
  const double uy = length > 0.0 ? dy / length : 0.0;
  const double nx = -uy, ny = ux;
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const double px = x + 0.5 - start.x;
      const double py = y + 0.5 - start.y;
      const double t = nx * px + ny * py;  // across
      const double s = ux * px + uy * py;  // along
      if (inside(t + h, nx, ny) && inside(h - t, -nx, -ny) && inside(s + h, ux, uy) &&
          inside(length + h - s, -ux, -uy))
        target.set_pixel(x, y, color);
    }
  }
}

void fill_polygon(Surface& target, Rgba color, std::span<const PointI> points) {
  const std::size_t n = points.size();
  if (n < 3) return;
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      // Winding number of the sample (x + 0.5 - e, y + 0.5): edges crossing the row whose
      // crossing lies strictly left of the centre (a centre on an edge is left of it).
      int winding = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x0 = points[i].x, y0 = points[i].y;
        const std::int64_t x1 = points[(i + 1) % n].x, y1 = points[(i + 1) % n].y;
        const std::int64_t Y2 = 2 * static_cast<std::int64_t>(y) + 1;
        const std::int64_t X2 = 2 * static_cast<std::int64_t>(x) + 1;
        if (!((2 * y0 < Y2 && Y2 < 2 * y1) || (2 * y1 < Y2 && Y2 < 2 * y0))) continue;
        // Centre right of the edge's crossing c: (X - x0) (y1 - y0) > (Y - y0) (x1 - x0),
        // sign-corrected for edges that run upwards.
        const std::int64_t lhs = (X2 - 2 * x0) * (y1 - y0);
        const std::int64_t rhs = (Y2 - 2 * y0) * (x1 - x0);
        const bool right = y1 > y0 ? lhs > rhs : lhs < rhs;
        if (right) winding += y1 > y0 ? 1 : -1;
      }
      if (winding != 0) target.set_pixel(x, y, color);
    }
  }
}

void blit_alpha(Surface& target, const Surface& source, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const double fx = std::floor(x), fy = std::floor(y);
  for (int sy = 0; sy < source.height(); ++sy) {
    for (int sx = 0; sx < source.width(); ++sx) {
      const double tx = fx + sx, ty = fy + sy;
      if (tx < 0 || ty < 0 || tx >= target.width() || ty >= target.height()) continue;
      const Rgba s = source.get_pixel(sx, sy);
      const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
      const Rgba d = target.get_pixel(ix, iy);
      const int a = s.a;
      Rgba out(blend_channel(s.r, d.r, a), blend_channel(s.g, d.g, a), blend_channel(s.b, d.b, a),
               a + multiply_channel(d.a, 255 - a));
      target.set_pixel(ix, iy, out);
    }
  }
}

void blit_multiply(Surface& target, const Surface& source, int x, int y) {
  for (int sy = 0; sy < source.height(); ++sy) {
    for (int sx = 0; sx < source.width(); ++sx) {
      const std::int64_t tx = static_cast<std::int64_t>(x) + sx, ty = static_cast<std::int64_t>(y) + sy;
      if (tx < 0 || ty < 0 || tx >= target.width() || ty >= target.height()) continue;
      const Rgba s = source.get_pixel(sx, sy);
      const int ix = static_cast<int>(tx), iy = static_cast<int>(ty);
      const Rgba d = target.get_pixel(ix, iy);
      target.set_pixel(ix, iy,
                       Rgba(multiply_channel(d.r, s.r), multiply_channel(d.g, s.g), multiply_channel(d.b, s.b),
                            multiply_channel(d.a, s.a)));
    }
  }
}

namespace {

using std::int64_t;
using std::uint32_t;
using raster_math::ceil_small;
using raster_math::clamp_small;
using raster_math::floor_small;

// An inclusive range of minor pixel indices within one slice; empty when lo > hi.
struct IndexRange {
  int64_t lo;
  int64_t hi;
};

// Narrows `range` by one half-plane in slice i.
void narrow(IndexRange& range, const raster_detail::SliceBound& sb, double i) {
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

}  // namespace

bool line_slice(const raster_detail::LineGeometry& g, int64_t slice, int64_t minor_size, int64_t& lo, int64_t& hi) {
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

void draw_line_by_slices(Surface& target, Rgba color, PointF start, PointF end, int width) {
  raster_detail::LineGeometry g;
  if (!raster_detail::line_geometry(target, start, end, width, g)) return;
  const uint32_t v = target.pixel_value(color);
  const int minor_size = g.by_columns ? target.height() : target.width();
  int64_t s0, s1;
  if (!raster_detail::line_slices(target, g, s0, s1)) return;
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
      raster_math::fill_span(target.row(static_cast<int>(s)), lo, hi + 1, v);
    }
  }
}

}  // namespace kaleidra::reference
