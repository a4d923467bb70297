// A particle's drawing: its trail segments (a line and a glow each) and the glow at its head,
// blended straight onto the screen (glow_blend.h), with the damage each may leave.
#include "particles/particle_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/raster.h"
#include "gfx/raster_math.h"
#include "particles/glow_blend.h"
#include "particles/segment_plan.h"

namespace kaleidra {

namespace {

using glow_detail::DiscPlan;
using glow_detail::plan_disc;
using glow_detail::prefetch_disc;
using segment_detail::HEAD_RING_COUNT;
using segment_detail::plan_segment;
using segment_detail::SegmentPlan;
using segment_detail::trail_view;
using segment_detail::TrailView;

// The glow surface's left or top edge as a damage rectangle takes it: rounded down, held
// within +-2^30.
int box_coord(double v) {
  constexpr double FAR = 0x1.0p30;
  return static_cast<int>(raster_math::floor_small(std::clamp(v, -FAR, FAR)));
}

// The pixels a glow can change: its surface where the blit puts it.
Rect glow_box(int side, PointF at) {
  // NaN positions draw nothing: such a box is dropped.
  if (std::isnan(at.x) || std::isnan(at.y)) return Rect{0, 0, 0, 0};
  return Rect{box_coord(at.x), box_coord(at.y), side, side};
}

}  // namespace

std::optional<TrailSegment> trail_segment(const MagicParticle& particle, std::size_t i) {
  const TrailView trail = trail_view(particle);
  if (i + 1 >= trail.length) return std::nullopt;
  SegmentPlan plan;
  if (!plan_segment(trail, i, particle.choreography_phase == PHASE_ROSE, plan)) return std::nullopt;
  TrailSegment seg;
  seg.start = trail.positions[i];
  seg.end = trail.positions[i + 1];
  seg.progress = plan.progress;
  seg.size = plan.size;
  seg.color = plan.color;
  seg.line_width = plan.line_width;
  if (plan.glow) {
    Glow glow;
    glow.side = plan.glow_side;
    glow.center = plan.glow_radius;
    glow.color = Rgb{plan.color.r, plan.color.g, plan.color.b};
    glow.circles[0] = GlowCircle{plan.glow_radius, plan.glow_alpha};
    glow.circle_count = 1;
    glow.blit_position = plan.glow_at;
    seg.glow = glow;
  }
  return seg;
}

Glow head_glow(const MagicParticle& particle) {
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  const double main_size = particle.trail_sizes.empty() ? particle.size : particle.trail_sizes.back();
  const double m = rose ? 7.0 : 6.0;
  const int core_alpha = rose ? 240 : 220;
  Glow glow;
  glow.side = static_cast<int>(main_size * m);
  glow.center = static_cast<int>(main_size * m / 2.0);
  glow.color = particle.base_color;
  // Largest first: each ring replaces the middle of the one before, so the alpha falls in
  // bands toward the centre until the bright core.
  for (int k = 0; k < HEAD_RING_COUNT; ++k)
    glow.circles[static_cast<std::size_t>(k)] =
        GlowCircle{static_cast<int>(main_size * (m / 2.0 - k)), 100 - 30 * k};
  glow.circles[HEAD_RING_COUNT] = GlowCircle{static_cast<int>(main_size), core_alpha};
  glow.circle_count = HEAD_RING_COUNT + 1;
  glow.blit_position = PointF{particle.pos.x - main_size * m / 2.0, particle.pos.y - main_size * m / 2.0};
  return glow;
}

void make_glow_surface(Surface& scratch, const Glow& glow) {
  scratch.reset(glow.side, glow.side);
  const int count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  for (int k = 0; k < count; ++k) {
    const GlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
    fill_circle(scratch, Rgba(glow.color.r, glow.color.g, glow.color.b, c.alpha), glow.center, glow.center, c.radius);
  }
}

namespace {

// Whether a line of this width between the two points can have pixels on the window's rows:
// its square caps reach width / 2 x sqrt 2 past the points, and a pixel's centre half a pixel.
// NaN ends are left to draw_line, which draws nothing for them.
KALEIDRA_FORCE_INLINE bool line_reaches_rows(const Surface& screen, PointF a, PointF b, int width) {
  const double reach = width + 2.0;
  return !(std::max(a.y, b.y) + reach < screen.row_begin() || std::min(a.y, b.y) - reach > screen.row_end());
}

// Whether a damage rectangle has rows in the window.
KALEIDRA_FORCE_INLINE bool box_reaches_rows(const Surface& screen, const Rect& box) {
  return box.w > 0 && box.h > 0 && static_cast<std::int64_t>(box.y) + box.h > screen.row_begin() &&
         box.y < screen.row_end();
}

void draw_particle(const MagicParticle& particle, Surface& screen, DamageMap* damage) {
  // Drawn in a band of the screen, most segments lie wholly in other bands: they are dropped
  // before any planning, or skip the line's set-up (the glow's placement drops them by
  // itself), and are left to those bands to mark. Each band marks whatever of its marks lies
  // in rows of tiles that meet its rows, so that the bands' marks together are the whole
  // screen's: an element that would mark a tile marks it from the band of some row of the
  // tile that the element reaches.
  const bool banded = screen.row_begin() > 0 || screen.row_end() < screen.height();
  const TrailView trail = trail_view(particle);
  const std::size_t n = trail.length;
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  SegmentPlan seg;
  DiscPlan disc;
  const double band_top = screen.row_begin(), band_bottom = screen.row_end();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const PointF& start = trail.positions[i];
    const PointF& end = trail.positions[i + 1];
    if (banded) {
      // Neither the line (its width at most 1.1 x its size, plus the caps' reach) nor the glow
      // (2 x 0.8 x its size around the start) nor their marks reach further from the ends
      // than twice the trail size and a few pixels; the size here is the segment's before its
      // progress, so never smaller. NaN ends fail both tests and go on to the full planning.
      const double reach = 2.0 * std::fabs(trail.sizes[i]) + 4.0;
      if (std::max(start.y, end.y) + reach < band_top || std::min(start.y, end.y) - reach > band_bottom) continue;
    }
    if (!plan_segment(trail, i, rose, seg)) continue;
    const bool glow_shows = seg.glow && plan_disc(screen, seg.glow_side, seg.glow_radius, seg.glow_radius,
                                                  Rgb{seg.color.r, seg.color.g, seg.color.b}, seg.glow_alpha,
                                                  seg.glow_at, disc);
    // On the screen the line is opaque; its alpha only ever shows in the glow. The reach that
    // decides whether a band draws the line also takes in all of its marks.
    if (!banded || line_reaches_rows(screen, start, end, seg.line_width)) {
      draw_line(screen, seg.color, start, end, seg.line_width);
      if (damage != nullptr) damage->mark_line(start, end, seg.line_width, screen.row_begin(), screen.row_end());
    }
    if (glow_shows) {
      prefetch_disc(screen, disc.at, disc.centre, disc.radius);
      glow_detail::glow_blenders->disc(screen, disc);
    }
    if (seg.glow && damage != nullptr) {
      const Rect box = glow_box(seg.glow_side, seg.glow_at);
      if (!banded || box_reaches_rows(screen, box)) damage->mark(box);
    }
  }
  const Glow head = head_glow(particle);
  blend_glow(screen, head);
  if (damage != nullptr) {
    const Rect box = glow_box(head.side, head.blit_position);
    if (!banded || box_reaches_rows(screen, box)) damage->mark(box);
  }
}

}  // namespace

void MagicParticle::draw(Surface& screen) const { draw_particle(*this, screen, nullptr); }

void draw_marking(const MagicParticle& particle, Surface& screen, DamageMap& damage) {
  draw_particle(particle, screen, &damage);
}

}  // namespace kaleidra
