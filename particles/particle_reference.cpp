#include "particles/particle_reference.h"

#include <cstddef>

#include "gfx/raster.h"
#include "particles/particle_drawing.h"

namespace kaleidra {

void draw_reference(const MagicParticle& particle, Surface& screen) {
  // One per thread: tests may hold two threads' drawing to the plain path at once.
  thread_local Surface scratch(0, 0, true);
  // trail_segment gives nothing past the trail's common length.
  for (std::size_t i = 0; i + 1 < particle.trail_positions.size(); ++i) {
    const auto seg = trail_segment(particle, i);
    if (!seg) continue;
    draw_line(screen, seg->color, seg->start, seg->end, seg->line_width);
    if (seg->glow) {
      make_glow_surface(scratch, *seg->glow);
      blit_alpha(screen, scratch, seg->glow->blit_position.x, seg->glow->blit_position.y);
    }
  }
  const Glow head = head_glow(particle);
  make_glow_surface(scratch, head);
  blit_alpha(screen, scratch, head.blit_position.x, head.blit_position.y);
}

}  // namespace kaleidra
