// How a particle is painted, cut into steps that can be looked at one by one: which trail
// segments are drawn and how, and the glow surfaces they and the head would make. draw() paints
// the glows straight onto the screen; draw_reference() (particle_reference.h) makes each glow
// surface and blits it, the plain path that the tests hold draw() against.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/damage.h"
#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"

namespace kaleidra {

struct GlowCircle {
  int radius = 0;
  int alpha = 0;
};

// An RGBA surface of side x side pixels, fully transparent, with filled circles around
// (center, center) drawn on it in order (each replacing what it covers, alpha included), then
// alpha-blitted onto the screen with its top-left corner at blit_position.
struct Glow {
  int side = 0;
  int center = 0;
  Rgb color;
  std::array<GlowCircle, 4> circles{};
  int circle_count = 0;
  PointF blit_position;
};

struct TrailSegment {
  PointF start;
  PointF end;
  double progress = 0.0;
  double size = 0.0;
  Rgba color;  // the trail colour, its alpha scaled by progress
  int line_width = 0;
  std::optional<Glow> glow;
};

// Segment i (from trail entry i to i + 1), or nothing when that segment is too small to draw
// or there is no such segment.
std::optional<TrailSegment> trail_segment(const MagicParticle& particle, std::size_t i);

// The glow at the particle's head, in its base colour.
Glow head_glow(const MagicParticle& particle);

// Makes the glow's surface in `scratch` (reset to side x side, fully transparent; it must be
// an RGBA surface) and draws its circles.
void make_glow_surface(Surface& scratch, const Glow& glow);

// The same pixels on `target` as make_glow_surface followed by blit_alpha at blit_position,
// without the surface: pixels that no circle covers, or that end at alpha 0, leave the target
// as it was, and the others blend in place.
void blend_glow(Surface& target, const Glow& glow);

// draw(), marking on `damage` (a map of the screen's size) every pixel it may have changed.
// On a screen held to a row window only what may reach the window's rows of tiles is marked:
// drawn band by band through windows that together cover the screen, the bands' maps together
// hold exactly the marks of the whole screen's drawing.
void draw_marking(const MagicParticle& particle, Surface& screen, DamageMap& damage);

// What draw() paints, added to `out` in draw()'s order: each segment's line then its glow, the
// head glow last. Makes no random draw and changes nothing.
void describe(const MagicParticle& particle, DrawList& out);
// One glow as blend_glow paints it; nothing when it would draw nothing.
void describe(const Glow& glow, DrawList& out);

}  // namespace kaleidra
