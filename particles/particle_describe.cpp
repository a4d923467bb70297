// A particle's frame as a renderer-neutral description: the same segments and glows draw()
// paints, from the same segment plans and head glow, for a renderer other than the software one.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "particles/particle_drawing.h"
#include "particles/segment_plan.h"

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
  // The segments trail_segment gives, planned in place, and their records written in place (as
  // DrawList::add_line and add_glow would make them): a frame has thousands of them.
  using namespace segment_detail;
  const std::size_t n = trail_length(particle);
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  DrawQuad* const room = out.quad_room(2 * n);
  DrawQuad* q = room;
  SegmentPlan seg;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!plan_segment(particle, i, n, rose, seg)) continue;
    const auto r = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.r));
    const auto g = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.g));
    const auto b = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.b));
    const PointF& from = particle.trail_positions[i];
    const PointF& to = particle.trail_positions[i + 1];
    if (seg.line_width >= 1 && std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) &&
        std::isfinite(to.y)) {
      *q++ = DrawQuad{{static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(to.x),
                       static_cast<float>(to.y)},
                      {r, g, b, QUAD_LINE},
                      {static_cast<std::uint16_t>(std::min(seg.line_width, 0xFFFF)), 0, 0, 0},
                      {0, 0, 0, 0}};
    }
    if (!seg.glow || seg.glow_side < 1 || !std::isfinite(seg.glow_at.x) || !std::isfinite(seg.glow_at.y) ||
        !(std::abs(seg.glow_at.x) < 1e9) || !(std::abs(seg.glow_at.y) < 1e9))
      continue;
    // A glow of one circle; one that shows nothing is left out.
    const int radius = std::min(seg.glow_radius, 1 << 14);
    const auto alpha = static_cast<std::uint8_t>(Surface::clamp_channel(seg.glow_alpha));
    if (radius < 1 || alpha == 0) continue;
    *q++ = DrawQuad{{static_cast<float>(static_cast<int>(std::floor(seg.glow_at.x))),
                     static_cast<float>(static_cast<int>(std::floor(seg.glow_at.y))),
                     static_cast<float>(seg.glow_side), static_cast<float>(seg.glow_radius)},
                    {r, g, b, QUAD_GLOW},
                    {static_cast<std::uint16_t>(radius), 0, 0, 0},
                    {alpha, 0, 0, 0}};
  }
  out.add_quads(static_cast<std::size_t>(q - room));
  describe(head_glow(particle), out);
}

void describe(const Glow& glow, DrawList& out) {
  if (drawable(glow)) out.add_glow(draw_glow(glow));
}

}  // namespace kaleidra
