// Colours shared by every layer: RGB and RGBA as plain integer tuples (0..255 each).
#pragma once

#include <cstdint>
#include <ostream>

namespace kaleidra {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The last channel is opacity: 255 opaque, 0 fully transparent.
struct Rgba {
  int r = 0;
  int g = 0;
  int b = 0;
  int a = 255;
  constexpr Rgba() = default;
  constexpr Rgba(int r_, int g_, int b_, int a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  // An RGB colour drawn where alpha counts is written opaque.
  constexpr Rgba(const Rgb& c) : r(c.r), g(c.g), b(c.b), a(255) {}  // NOLINT(google-explicit-constructor)
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// The background of the picture and of the preview.
inline constexpr Rgb BACKGROUND{8, 12, 24};

}  // namespace kaleidra
