// Pieces of the raster fast paths that the reference paths and the tests share: the exact
// per-pixel blend and multiply, the geometry of a wide line, the switches of the line kernels.
#pragma once

#include <cstdint>

#include "core/cpu.h"
#include "core/geometry.h"
#include "gfx/line_geometry.h"
#include "gfx/surface.h"

namespace kaleidra::raster_detail {

// Source-over of one packed pixel (source alpha in its top byte) onto another.
std::uint32_t blend_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);
// Channel-wise product / 255 of two packed pixels; on a target without alpha the result is opaque.
std::uint32_t multiply_pixel(std::uint32_t src, std::uint32_t dst, bool target_has_alpha);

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
