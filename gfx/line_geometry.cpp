// The portable set-up of a line: its half-planes and slice bounds, with far-away ends cut back
// to the target first.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/cpu.h"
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

#if !KALEIDRA_SSE2
bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out) {
  return line_geometry(target, start, end, width, out);
}
#endif

}  // namespace kaleidra::raster_detail
