// Plain versions of the raster operations: each pixel tested or blended on its own, straight
// from the rules in gfx/raster.h, and lines slice by slice from their geometry. Slow; the tests,
// benchmarks and fuzzers hold the fast paths against them (library kaleidra_reference, which the
// program does not link).
#pragma once

#include <cstdint>
#include <span>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/line_geometry.h"
#include "gfx/surface.h"

namespace kaleidra::reference {

// round((s a + d (255 - a)) / 255) on one channel.
int blend_channel(int s, int d, int a);
// round(t s / 255) on one channel.
int multiply_channel(int t, int s);

void fill_circle(Surface& target, Rgba color, int cx, int cy, int radius);
// For moderate coordinates (the reference does no pre-clipping of far-away ends).
void draw_line(Surface& target, Rgba color, PointF start, PointF end, int width);
// For coordinates within +-2^20.
void fill_polygon(Surface& target, Rgba color, std::span<const PointI> points);
void blit_alpha(Surface& target, const Surface& source, double x, double y);
void blit_multiply(Surface& target, const Surface& source, int x, int y);

// The inclusive range of minor indices (within 0..minor_size-1) that slice `slice` of the line
// covers, by its half-planes alone.
bool line_slice(const raster_detail::LineGeometry& g, std::int64_t slice, std::int64_t minor_size, std::int64_t& lo,
                std::int64_t& hi);
// draw_line by line_slice, slice after slice: the plain path the line kernels are held to. Keeps
// to the target's row window as draw_line does.
void draw_line_by_slices(Surface& target, Rgba color, PointF start, PointF end, int width);

}  // namespace kaleidra::reference
