// A particle's frame as a renderer-neutral description: the same segments and glows draw()
// paints, from the same segment plans and head glow, for a renderer other than the software one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
  // The segments trail_segment gives, planned in place: a frame has thousands of them.
  using namespace segment_detail;
  const std::size_t n = trail_length(particle);
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  SegmentPlan seg;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!plan_segment(particle, i, n, rose, seg)) continue;
    const struct {
      std::uint8_t r, g, b;
    } color{static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.r)),
            static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.g)),
            static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.b))};
    const PointF& from = particle.trail_positions[i];
    if (seg.line_width >= 1 && std::isfinite(from.x) && std::isfinite(from.y)) {
      const PointF& to = particle.trail_positions[i + 1];
      if (std::isfinite(to.x) && std::isfinite(to.y)) {
        // DrawList::add_line's record, written in place.
        DrawQuad& line = out.add_quad();
        line.place[0] = static_cast<float>(from.x);
        line.place[1] = static_cast<float>(from.y);
        line.place[2] = static_cast<float>(to.x);
        line.place[3] = static_cast<float>(to.y);
        line.color[0] = color.r;
        line.color[1] = color.g;
        line.color[2] = color.b;
        line.color[3] = QUAD_LINE;
        line.sizes[0] = static_cast<std::uint16_t>(std::min(seg.line_width, 0xFFFF));
        line.sizes[1] = line.sizes[2] = line.sizes[3] = 0;
        std::memset(line.alphas, 0, sizeof line.alphas);
      }
    }
    if (!seg.glow || seg.glow_side < 1 || !std::isfinite(seg.glow_at.x) || !std::isfinite(seg.glow_at.y) ||
        !(std::abs(seg.glow_at.x) < 1e9) || !(std::abs(seg.glow_at.y) < 1e9))
      continue;
    // DrawList::add_glow's record of a glow of one circle, written in place.
    const int radius = std::min(seg.glow_radius, 1 << 14);
    const std::uint8_t alpha = static_cast<std::uint8_t>(Surface::clamp_channel(seg.glow_alpha));
    if (radius < 1 || alpha == 0) continue;
    DrawQuad& glow = out.add_quad();
    glow.place[0] = static_cast<float>(static_cast<int>(std::floor(seg.glow_at.x)));
    glow.place[1] = static_cast<float>(static_cast<int>(std::floor(seg.glow_at.y)));
    glow.place[2] = static_cast<float>(seg.glow_side);
    glow.place[3] = static_cast<float>(seg.glow_radius);
    glow.color[0] = color.r;
    glow.color[1] = color.g;
    glow.color[2] = color.b;
    glow.color[3] = QUAD_GLOW;
    glow.sizes[0] = static_cast<std::uint16_t>(radius);
    glow.sizes[1] = glow.sizes[2] = glow.sizes[3] = 0;
    glow.alphas[0] = alpha;
    glow.alphas[1] = glow.alphas[2] = glow.alphas[3] = 0;
  }
  describe(head_glow(particle), out);
}

void describe(const Glow& glow, DrawList& out) {
  if (drawable(glow)) out.add_glow(draw_glow(glow));
}

}  // namespace kaleidra
