// Pieces of the raster fast paths that the reference paths and the tests share: the exact
// per-pixel blend and multiply, and the geometry of a wide line.
#pragma once

#include <cstdint>

#include "core/cpu.h"
#include "core/geometry.h"
#include "gfx/surface.h"

namespace kaleidra::raster_detail {

// Source-over of one packed pixel (source alpha in its top byte) onto another.
std::uint32_t blend_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);
// Channel-wise product / 255 of two packed pixels; on a target without alpha the result is opaque.
std::uint32_t multiply_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);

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

// False when the line draws nothing on the target.
bool line_geometry(const Surface& target, PointF start, PointF end, int width, LineGeometry& out);
// line_geometry with fewer divisions, for draw_line: the same result and, when true, the same
// LineGeometry bit for bit.
bool line_geometry_fast(const Surface& target, PointF start, PointF end, int width, LineGeometry& out);
// The inclusive range of minor indices (within 0..minor_size-1) that slice `slice` covers.
bool line_slice(const LineGeometry& g, std::int64_t slice, std::int64_t minor_size, std::int64_t& lo,
                std::int64_t& hi);

// The widest rows draw_line may take: one slice at a time (Scalar: the path of processors
// without SSE2), two (SSE2), four (AVX2) or eight (AVX-512), each only where the processor has
// it, and whether it has them. The tests limit draw_line to each in turn to hold them all to the
// same pixels; not meant to be switched while lines are being drawn.
bool line_lanes_available(cpu::Isa lanes);
void limit_line_lanes(cpu::Isa widest);

// How the AVX2 paths write a few pixels of a group of eight: a masked store, or a load, a blend
// and a plain store (the same pixels; which is quicker depends on the processor). The preferred
// one is taken unless the tests switch it, never while lines are being drawn. The AVX-512 paths
// always take their masked stores, which are quick wherever AVX-512 is.
enum class EightStores { Masked, Blended };
EightStores preferred_eight_stores();
void use_line_stores(EightStores stores);

// draw_line by line_slice, slice after slice: the plain path the line's fast stepping is held to.
void draw_line_by_slices(Surface& target, Rgba color, PointF start, PointF end, int width);

}  // namespace kaleidra::raster_detail
