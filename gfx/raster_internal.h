// Pieces of the raster fast paths that the reference paths and the tests share: the exact
// per-pixel blend and multiply, and the geometry of a wide line.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "gfx/line_geometry.h"
#include "gfx/surface.h"

namespace kaleidra::raster_detail {

// Source-over of one packed pixel (source alpha in its top byte) onto another.
std::uint32_t blend_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);
// Channel-wise product / 255 of two packed pixels; on a target without alpha the result is opaque.
std::uint32_t multiply_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);

// draw_line by line_slice, slice after slice: the plain path the line's fast stepping is held to.
void draw_line_by_slices(Surface& target, Rgba color, PointF start, PointF end, int width);

}  // namespace kaleidra::raster_detail
