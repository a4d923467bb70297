// The pieces of a block's colour, shared by get_artistic_color and the block painter so that
// both compute every value by the same expressions: the painter hoists the per-face, per-column
// and per-row parts out of its loops and must still land on the very same colours.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/color.h"
#include "prism/heptagonal_prism.h"

namespace kaleidra::face_colors {

// A remainder in 0..n-1, also for negative operands.
constexpr int floor_mod(std::int64_t value, int n) {
  const std::int64_t r = value % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

// The palette a face shows at a time: it moves on every 10/3 seconds.
inline int palette_index(double time_value, int face_index) {
  // The cast truncates toward zero, so -1 s still counts as 0 palette steps.
  return floor_mod(face_index + static_cast<std::int64_t>(time_value * 0.3), 5);
}

inline double pulse(double time_value, int face_index) {
  return (std::sin(time_value * 1.2 + face_index) + 1.0) * 0.3;
}

inline int colour_index(double x_ratio, double y_ratio, double pulse_value) {
  return floor_mod(static_cast<std::int64_t>((x_ratio + y_ratio + pulse_value) * 2.0), 5);
}

inline int red_wave(double x_ratio, double time_value) {
  return static_cast<int>(50.0 * std::sin(x_ratio * 4.0 + time_value));
}

inline int green_wave(double y_ratio, double time_value) {
  return static_cast<int>(50.0 * std::cos(y_ratio * 4.0 + time_value));
}

inline double blue_angle(double x_ratio, double y_ratio, double time_value) {
  return (x_ratio + y_ratio) * 3.0 + time_value * 1.5;
}

inline int blue_wave(double x_ratio, double y_ratio, double time_value) {
  return static_cast<int>(50.0 * std::sin(blue_angle(x_ratio, y_ratio, time_value)));
}

// int(50 × std::sin(angle)) for a run of angles, the same whole numbers, without the library
// call for almost every angle. The sine comes from a reduction by π/2 in four parts and Taylor
// polynomials on |r| <= π/4; for |angle| < 2^30 that is off from the true sine by well under
// 1e-12, and std::sin by less than one unit in the last place. So wherever 50 × the estimate
// lies more than 1e-9 from a whole number (which also covers the rounding of the multiply), the
// truncation comes out the same either way; only the angles that land nearer than that, one in
// hundreds of millions, and huge or non-finite angles, are given to std::sin itself. Two
// lanes at a time with SSE2, one at a time elsewhere.
void sine_waves_50(const double* angles, int* out, int n);

constexpr int clamp_channel(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

inline Rgb shade(const Rgb& base, int red, int green, int blue) {
  return Rgb{clamp_channel(base.r + red), clamp_channel(base.g + green), clamp_channel(base.b + blue)};
}

}  // namespace kaleidra::face_colors
