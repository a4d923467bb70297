#include "particles/magic_particle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/random.h"
#include "core/view.h"

namespace kaleidra {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Per-figure constants of a step. The pulse is (sin(pulse_freq a) + 1) pulse_amp + pulse_base
// and the hue shift sin(hue_freq a) hue_amp, a being orbit_angle after the step's advance.
struct StepRule {
  double advance_factor;
  double pulse_freq;
  double pulse_amp;
  double pulse_base;
  double hue_freq;
  double hue_amp;
  int trail_alpha;
  std::size_t trail_limit;
};

constexpr StepRule SWAY_RING_RULE{1.0, 4.0, 0.3, 0.7, 2.0, 30.0, 180, 100};
constexpr StepRule ROSE_RULE{1.5, 8.0, 0.5, 0.5, 3.0, 40.0, 220, MAX_TRAIL_LENGTH};
constexpr StepRule KNOT_SPHERE_RULE{1.0, 6.0, 0.4, 0.6, 2.0, 20.0, 200, 100};

const StepRule& step_rule(int phase) {
  if (phase == PHASE_SWAY || phase == PHASE_RING) return SWAY_RING_RULE;
  if (phase == PHASE_ROSE) return ROSE_RULE;
  return KNOT_SPHERE_RULE;
}

int floor_half(int v) { return static_cast<int>(std::floor(v / 2.0)); }

}  // namespace

int figure_at(double global_time) {
  // In doubles throughout: the quotient of a long run, or of a negative time, never overflows
  // an int, and the remainder is taken into 0..4.
  const double figure_index = std::trunc(global_time / FIGURE_SECONDS);
  double figure = std::fmod(figure_index, static_cast<double>(PHASE_COUNT));
  if (figure < 0.0) figure += PHASE_COUNT;
  return static_cast<int>(figure);
}

std::size_t trail_limit(int phase) { return step_rule(phase).trail_limit; }

double projection_scale(double z) { return 1000.0 * SCALE / (std::fabs(z) + 800.0 * SCALE); }

MagicParticle::MagicParticle() {
  // The phase still holds its starting 0 here, so this is always the random-hue rule.
  base_color = generate_magic_color();
  size = rng().uniform(3.0, 8.0);
  choreography_phase = PHASE_SWAY;
  orbit_center = PointI{floor_half(WIDTH), floor_half(HEIGHT)};
  max_radius = std::min(WIDTH, HEIGHT) * 0.45;
  orbit_angle = rng().uniform(0.0, TWO_PI);
  orbit_speed = rng().uniform(0.008, 0.015);
  phase_offset = rng().uniform(0.0, TWO_PI);
  radius_variation = rng().uniform(0.7, 1.3);
  height_variation = rng().uniform(0.5, 1.5);
  particle_id = rng().randint(0, 1000);
  pos = calculate_orbit_position(0.0);
}

PointF MagicParticle::calculate_orbit_position(double time_offset) const {
  const double R = max_radius;
  const double cx = orbit_center.x;
  const double cy = orbit_center.y;
  const double rv = radius_variation;
  const double hv = height_variation;
  const double t = orbit_angle + time_offset + phase_offset;
  double x = cx, y = cy, z = 0.0;

  switch (choreography_phase) {
    case PHASE_SWAY: {
      // The depth side is drawn afresh on every call, so a trail may flip between two layers.
      const double circle_side = rng().random() > 0.5 ? 1.0 : -1.0;
      const double base_height = R * 0.6 * circle_side;
      x = cx;
      y = cy + std::cos(1.5 * t) * R * 0.8 * rv;
      z = base_height + std::sin(2.0 * t) * R * 0.4 * hv;
      break;
    }
    case PHASE_RING: {
      const double radius = R * 0.9 * rv;
      x = cx + std::cos(t) * radius;
      y = cy + std::sin(t) * radius;
      z = std::sin(3.0 * t) * R * 0.2;
      break;
    }
    case PHASE_ROSE: {
      constexpr double a = 5.0, b = 4.0, k = a / b;
      const double rose_radius = R * 1.2 * (0.7 + 0.3 * std::sin(0.3 * t));
      const double angle = t * b;
      const double r = rose_radius * std::cos(k * angle);
      x = cx + r * std::cos(angle);
      y = cy + r * std::sin(angle);
      z = std::sin(6.0 * t + angle) * R * 0.4;
      break;
    }
    case PHASE_TORUS_KNOT: {
      constexpr double p = 3.0, q = 2.0;
      const double torus_radius = R * 0.8;
      const double tube_radius = R * 0.3;
      // t already holds phase_offset; the knot's u takes it a second time.
      const double u = p * t + phase_offset;
      const double v = q * t;
      x = cx + (torus_radius + tube_radius * std::cos(v)) * std::cos(u);
      y = cy + (torus_radius + tube_radius * std::cos(v)) * std::sin(u);
      z = tube_radius * std::sin(v);
      break;
    }
    default: {  // the sphere
      const double sphere_radius = R * 0.9;
      const double golden_angle = std::numbers::pi * (3.0 - std::sqrt(5.0));
      const int idx = ((particle_id % 25) + 25) % 25;
      const double theta = idx * golden_angle;
      const double y_val = sphere_radius * (1.0 - idx / 24.0 * 2.0);
      // Rounding can leave the ratio a hair above 1 only at the poles, where the radius is 0.
      const double ratio = sphere_radius > 0.0 ? (y_val * y_val) / (sphere_radius * sphere_radius) : 1.0;
      const double radius_at_y = std::sqrt(std::max(0.0, 1.0 - ratio)) * sphere_radius;
      const double x_val = std::cos(theta) * radius_at_y;
      const double z_val = std::sin(theta) * radius_at_y;
      const double turn = 0.5 * t;
      const double rot_x = x_val * std::cos(turn) - z_val * std::sin(turn);
      const double rot_z = x_val * std::sin(turn) + z_val * std::cos(turn);
      x = cx + rot_x;
      y = cy + y_val;
      z = rot_z;
      break;
    }
  }

  // The particles' own perspective: it scales the absolute screen coordinates, so depth pulls
  // a point toward the top-left corner rather than toward the centre.
  const double proj_scale = projection_scale(z);
  return PointF{x * proj_scale, y * proj_scale};
}

void MagicParticle::update(double global_time) {
  const int figure = std::isfinite(global_time) ? figure_at(global_time) : choreography_phase;
  if (figure != choreography_phase) {
    choreography_phase = figure;
    phase_offset = rng().uniform(0.0, TWO_PI);
    trail_positions.clear();
    trail_sizes.clear();
    trail_colors.clear();
    // The new figure is set first, so the colour comes from its palette.
    base_color = generate_magic_color();
  }

  const StepRule& rule = step_rule(choreography_phase);
  orbit_angle += orbit_speed * rule.advance_factor;
  const double a = orbit_angle;

  pos = calculate_orbit_position(0.0);
  trail_positions.push_back(pos);

  const double pulse = (std::sin(rule.pulse_freq * a) + 1.0) * rule.pulse_amp + rule.pulse_base;
  trail_sizes.push_back(size * pulse);

  const Rgb shifted = shift_color_hue(base_color, std::sin(rule.hue_freq * a) * rule.hue_amp);
  trail_colors.push_back(Rgba(shifted.r, shifted.g, shifted.b, rule.trail_alpha));

  if (trail_positions.size() > rule.trail_limit) {
    trail_positions.pop_front();
    trail_sizes.pop_front();
    trail_colors.pop_front();
  }
}

}  // namespace kaleidra
