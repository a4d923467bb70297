// A particle's frame as a renderer-neutral description: the same segments and glows draw()
// paints, from the same trail_segment and head_glow, for a renderer other than the software one.
#include <algorithm>
#include <cmath>

#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "particles/particle_drawing.h"

namespace kaleidra {

namespace {

DrawGlow draw_glow(const Glow& glow) {
  DrawGlow out;
  // The blit's own rounding of its position: down, also for negative positions.
  out.origin = PointI{static_cast<int>(std::floor(glow.blit_position.x)), static_cast<int>(std::floor(glow.blit_position.y))};
  out.side = glow.side;
  out.center = glow.center;
  out.color = Rgb{Surface::clamp_channel(glow.color.r), Surface::clamp_channel(glow.color.g),
                  Surface::clamp_channel(glow.color.b)};
  out.circle_count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  for (int k = 0; k < out.circle_count; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    out.circles[ku] = DrawGlowCircle{glow.circles[ku].radius, Surface::clamp_channel(glow.circles[ku].alpha)};
  }
  return out;
}

bool drawable(const Glow& glow) {
  return glow.side >= 1 && glow.circle_count > 0 && std::isfinite(glow.blit_position.x) &&
         std::isfinite(glow.blit_position.y) && std::abs(glow.blit_position.x) < 1e9 &&
         std::abs(glow.blit_position.y) < 1e9;
}

}  // namespace

void describe(const MagicParticle& particle, DrawList& out) {
  // The trail's common length, as draw() takes it: the three lists grow and shrink together.
  const std::size_t n =
      std::min({particle.trail_positions.size(), particle.trail_sizes.size(), particle.trail_colors.size()});
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto seg = trail_segment(particle, i);
    if (!seg) continue;
    if (seg->line_width >= 1)
      out.add_line(DrawLine{seg->start, seg->end,
                            Rgba(Surface::clamp_channel(seg->color.r), Surface::clamp_channel(seg->color.g),
                                 Surface::clamp_channel(seg->color.b), 255),
                            seg->line_width});
    if (seg->glow) describe(*seg->glow, out);
  }
  describe(head_glow(particle), out);
}

void describe(const Glow& glow, DrawList& out) {
  if (drawable(glow)) out.add_glow(draw_glow(glow));
}

}  // namespace kaleidra
