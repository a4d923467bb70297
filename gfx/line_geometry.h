// The geometry of a wide line as draw_line cuts it: the rectangle it covers as four half-planes,
// seen slice by slice (rows, or columns for a thin shallow line), and the range of slices on the
// target. The line kernels and the slice-by-slice reference (raster_reference.h) start from here.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "gfx/raster_math.h"
#include "gfx/surface.h"

namespace kaleidra::raster_detail {

// A closed half-plane gx (X - ox) + gy (Y - oy) + g0 >= 0 in pixel-centre coordinates.
struct HalfPlane {
  double gx = 0.0;
  double gy = 0.0;
  double g0 = 0.0;
  bool tie_inside = false;  // whether a centre exactly on the boundary counts as inside
};

// One half-plane seen along the slices: where `slope` (its coefficient of the coordinate
// that runs along a slice) is non-zero, its boundary in slice i lies at a + b i, in pixel
// index units (the centre of index j is j + 0.5, hence j >= a + b i - 0.5 etc. already
// folded in); where it is zero, a + b i is the half-plane's value, the same along the slice.
struct SliceBound {
  double slope = 0.0;
  double a = 0.0;
  double b = 0.0;
  bool tie_inside = false;
};

// The rectangle a line covers, as four half-planes around the origin (ox, oy), plus the
// extent of the rectangle and how it is cut into slices.
struct LineGeometry {
  double ox = 0.0;
  double oy = 0.0;
  int width = 1;
  HalfPlane planes[4];  // two across the segment, then two along it
  SliceBound bounds[4];
  double min_x = 0.0, max_x = 0.0, min_y = 0.0, max_y = 0.0;
  bool by_columns = false;
};

// False when the line draws nothing on the target. The portable set-up.
bool line_geometry(const Surface& target, PointF start, PointF end, int width, LineGeometry& out);
// line_geometry with fewer divisions, for draw_line: the same result and, when true, the same
// LineGeometry bit for bit (SSE2 where the build has it, line_geometry itself elsewhere).
bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out);
// The slice range [s0, s1) of a line on the target, clipped; false when none is on it.
inline bool line_slices(const Surface& target, const LineGeometry& g, std::int64_t& s0, std::int64_t& s1) {
  using namespace raster_math;
  const double major_min = g.by_columns ? g.min_x : g.min_y;
  const double major_max = g.by_columns ? g.max_x : g.max_y;
  const int major_size = g.by_columns ? target.width() : target.height();
  // floor and ceil inline (the x86-64 baseline has no rounding instruction, and these are a
  // library call each): the same clamped values as clamp_to_index of std::floor and std::ceil.
  return clip_range(floor_small(clamp_small(major_min - 0.5)), ceil_small(clamp_small(major_max - 0.5)) + 1,
                    major_size, s0, s1);
}

// Moves the ends of a segment with unit direction (ux, uy) onto the box [xmin, xmax] x
// [ymin, ymax], one boundary at a time, along the segment's slope (so a horizontal or
// vertical line keeps its exact row or column however far away its ends lie). Returns false
// when the segment misses the box.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double ux, double uy, double xmin, double ymin,
                  double xmax, double ymax);

}  // namespace kaleidra::raster_detail
