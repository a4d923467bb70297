// One of the twenty-five glowing particles of the full-screen run: its state, its five figures
// with their own perspective, its per-frame step with the bounded trail, its colours and its
// drawing. Plain C++ drawing through the raster layer.
#pragma once

#include <cstddef>
#include <optional>

#include "core/color.h"
#include "core/geometry.h"
#include "gfx/surface.h"
#include "particles/trail_list.h"

namespace kaleidra {

// The figures, by the value of choreography_phase.
inline constexpr int PHASE_SWAY = 0;
inline constexpr int PHASE_RING = 1;
inline constexpr int PHASE_ROSE = 2;
inline constexpr int PHASE_TORUS_KNOT = 3;
inline constexpr int PHASE_SPHERE = 4;
inline constexpr int PHASE_COUNT = 5;

// Seconds each figure is flown before the next one begins.
inline constexpr double FIGURE_SECONDS = 25.0;

// The longest trail of any figure (the rose's); the others keep 100 entries.
inline constexpr std::size_t MAX_TRAIL_LENGTH = 120;
// A step appends before it trims, so a list holds one entry more for a moment; the buffer's
// room beyond that is how many steps go by between two moves of a full trail.
static_assert(TRAIL_BUFFER_LENGTH >= 2 * (MAX_TRAIL_LENGTH + 1));

class MagicParticle {
 public:
  // Reads WIDTH and HEIGHT, which must already hold the primary display's size.
  MagicParticle();

  PointF calculate_orbit_position(double time_offset) const;
  void update(double global_time);
  // Trail segments with their glows, then the head glow. Changes nothing in the particle.
  void draw(Surface& screen) const;

  // No colour for phase 0; phases other than 0..3 take the phase-4 palette.
  static std::optional<Rgb> get_phase_palette(int phase);
  Rgb generate_magic_color() const;
  static Rgb shift_color_hue(Rgb color, double hue_shift);

  // Fields in the order construction sets them (and makes its random draws).
  TrailList<PointF> trail_positions;
  TrailList<double> trail_sizes;
  TrailList<Rgba> trail_colors;
  Rgb base_color;
  double size = 0.0;
  int choreography_phase = PHASE_SWAY;
  PointI orbit_center;
  double max_radius = 0.0;
  double orbit_angle = 0.0;
  double orbit_speed = 0.0;
  double phase_offset = 0.0;
  double radius_variation = 1.0;
  double height_variation = 1.0;
  int particle_id = 0;
  PointF pos;
};

// The figure flown at an elapsed time: 25 seconds each, the cycle repeating every 125 seconds,
// also before the start (-1 s is the sphere).
int figure_at(double global_time);

// The particles' own perspective at depth z: 1000 SCALE / (|z| + 800 SCALE), which
// multiplies a figure point's absolute screen coordinates.
double projection_scale(double z);

// The entries a trail keeps in a figure: 120 in the rose, 100 in the others.
std::size_t trail_limit(int phase);

}  // namespace kaleidra
