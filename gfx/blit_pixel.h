// The exact blend and multiply of one packed pixel: the blits' vector rows finish with them, and
// the tests check them against the channel rules of gfx/raster.h.
#pragma once

#include <cstdint>

namespace kaleidra::raster_detail {

// Source-over of one packed pixel (source alpha in its top byte) onto another.
std::uint32_t blend_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);
// Channel-wise product / 255 of two packed pixels; on a target without alpha the result is opaque.
std::uint32_t multiply_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);

}  // namespace kaleidra::raster_detail
