// Plain per-pixel versions of the raster operations: each pixel tested or blended on its own,
// straight from the rules in gfx/raster.h. Slow; the tests hold the fast paths against them.
#pragma once

#include <span>

#include "core/color.h"
#include "core/geometry.h"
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

}  // namespace kaleidra::reference
