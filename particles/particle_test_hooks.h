// Switches for the tests of the particles' drawing, not for the program: how many pixels
// blend_glow and draw() blend at once, capped so that each narrower path is held to the plain one.
#pragma once

#include "core/cpu.h"

namespace kaleidra::particle_detail {

// The widest lanes this processor offers: one pixel (Scalar), 4 (SSE2), 8 (AVX2), 16 (AVX-512).
cpu::Isa widest_blend_lanes();
// The lanes in use from now on: the narrower of `cap` and the widest. Returns the cap before.
// Not meant to be switched while glows are being blended.
cpu::Isa limit_blend_lanes(cpu::Isa cap);
// The lanes the next glow is blended with.
cpu::Isa blend_lanes_in_use();

}  // namespace kaleidra::particle_detail
