// The particles' plain drawing path, which the tests and benchmarks hold draw() against: every
// glow made on a scratch surface and alpha-blitted. In kaleidra_reference, not in the program.
#pragma once

#include "gfx/surface.h"
#include "particles/magic_particle.h"

namespace kaleidra {

// draw() by the plain path: every glow made on a (reused, cleared) scratch surface of the
// calling thread's own, and blitted.
void draw_reference(const MagicParticle& particle, Surface& screen);

}  // namespace kaleidra
