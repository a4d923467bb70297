// The prism's plain drawing path, which the tests and benchmarks hold draw() against. In
// kaleidra_reference, not in the program.
#pragma once

#include "core/geometry.h"
#include "gfx/surface.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra {

// A texture and a mask per face, the multiply blit, the alpha blit, then the outline. Slow;
// kept as the definition that HeptagonalPrism::draw is tested against.
void draw_reference(const HeptagonalPrism& prism, Surface& screen, const Vec3& camera_pos, const Vec3& camera_angle,
                    double time_value);

}  // namespace kaleidra
