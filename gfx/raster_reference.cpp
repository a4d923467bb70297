#include "gfx/raster_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

}  // namespace kaleidra::reference
