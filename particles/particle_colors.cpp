/*
 * Picks a particle's base colour and tints it for each trail entry. A figure's fixed palette
 * supplies the base if it has one, otherwise a random hue goes through the HSV conversion. Each
 * step shifts the stored base, not the previous result, so shifts do not build up.
 */
#include "particles/particle_colors.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/random.h"
#include "particles/magic_particle.h"

namespace kaleidra {

Rgb hsv_to_rgb(double hue, double saturation, double value) {
  const int h_i = static_cast<int>(hue / 60.0) % 6;
  // How far the hue lies into its sector: hue 90 gives sector 1 and f 0.5, so full saturation and
  // value yield (127, 255, 0).
  const double f = hue / 60.0 - h_i;
  const double p = value * (1.0 - saturation);
  const double q = value * (1.0 - f * saturation);
  const double t = value * (1.0 - (1.0 - f) * saturation);
  double r = value, g = t, b = p;
  switch (h_i) {
    case 0: r = value; g = t; b = p; break;
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    default: r = value; g = p; b = q; break;
  }
  return Rgb{static_cast<int>(r * 255.0), static_cast<int>(g * 255.0), static_cast<int>(b * 255.0)};
}

Rgb random_magic_color() {
  const double hue = rng().uniform(0.0, 360.0);
  const double saturation = 0.8 + rng().random() * 0.2;
  const double value = 0.8 + rng().random() * 0.2;
  return hsv_to_rgb(hue, saturation, value);
}

std::optional<Rgb> MagicParticle::get_phase_palette(int phase) {
  if (phase == PHASE_SWAY) return std::nullopt;
  // Phases 1 to 3 use rows 0 to 2; any other, negative included, uses row 3.
  const std::size_t palette = (phase >= PHASE_RING && phase <= PHASE_TORUS_KNOT) ? phase - 1 : PHASE_SPHERE - 1;
  return PHASE_PALETTES[palette][static_cast<std::size_t>(rng().randint(0, 4))];
}

Rgb MagicParticle::generate_magic_color() const {
  if (const auto color = get_phase_palette(choreography_phase)) return *color;
  return random_magic_color();
}

Rgb MagicParticle::shift_color_hue(Rgb color, double hue_shift) {
  const int r = color.r, g = color.g, b = color.b;
  if (std::max({r, g, b}) == std::min({r, g, b})) return color;
  // A linear nudge, not a true rotation: (255, 107, 107) shifted by 30 has factor 1/12 and becomes
  // (255, 94, 119).
  const double factor = hue_shift / 360.0;
  // Each channel moves by the difference of the other two, all from the unshifted values.
  const double new_r = r + (g - b) * factor;
  const double new_g = g + (b - r) * factor;
  const double new_b = b + (r - g) * factor;
  // Clamped before truncation, so results stay within 0..255.
  auto channel = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
  return Rgb{channel(new_r), channel(new_g), channel(new_b)};
}

}  // namespace kaleidra
