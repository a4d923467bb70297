// The particles' colour rules: the fixed palettes of the ring, rose, torus knot and sphere,
// and the vivid random-hue colour that the sway and every new particle take.
#pragma once

#include <array>

#include "core/color.h"

namespace kaleidra {

// Five colours for each of the phases 1 to 4, in that order; the sway has none.
inline constexpr std::array<std::array<Rgb, 5>, 4> PHASE_PALETTES{{
    {{{255, 107, 107}, {255, 159, 67}, {255, 205, 93}, {255, 230, 109}, {255, 245, 157}}},  // ring
    {{{255, 105, 180}, {255, 20, 147}, {199, 21, 133}, {219, 112, 147}, {255, 182, 193}}},  // rose
    {{{0, 255, 127}, {50, 205, 50}, {34, 139, 34}, {107, 142, 35}, {143, 188, 143}}},       // torus knot
    {{{255, 215, 0}, {255, 165, 0}, {255, 140, 0}, {218, 165, 32}, {184, 134, 11}}},        // sphere
}};

// The six-sector conversion: hue in degrees [0, 360), saturation and value in [0, 1]; each
// channel is the product with 255 truncated.
Rgb hsv_to_rgb(double hue, double saturation, double value);

// Hue uniform over the circle, saturation and value each in [0.8, 1.0): three draws from the
// process's generator, in that order.
Rgb random_magic_color();

}  // namespace kaleidra
