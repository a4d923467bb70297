// Small exact helpers of the raster operations, for gfx and for the layers that paint pixels their
// own way beside it (the particles' glows): roundings of doubles already in range without a
// library call, an exact integer square root, index ranges clipped to a target.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kaleidra::raster_math {

// The alpha byte of a packed pixel, all set.
inline constexpr std::uint32_t OPAQUE = 0xFF000000u;

// The span [x0, x1) of a row, already clipped, set to one value.
inline void fill_span(std::uint32_t* row, std::int64_t x0, std::int64_t x1, std::uint32_t value) {
  std::fill(row + x0, row + x1, value);
}

// The pixel range of the target that a [lo, hi) range of int64 coordinates covers, clipped.
inline bool clip_range(std::int64_t lo, std::int64_t hi, int size, std::int64_t& out_lo, std::int64_t& out_hi) {
  out_lo = std::max<std::int64_t>(lo, 0);
  out_hi = std::min<std::int64_t>(hi, size);
  return out_lo < out_hi;
}

// A double turned into an int64 that any clipping can take: NaN and the infinities included.
inline std::int64_t clamp_to_index(double v) {
  constexpr double LIMIT = 0x1.0p40;
  if (!(v > -LIMIT)) return -static_cast<std::int64_t>(LIMIT);
  if (!(v < LIMIT)) return static_cast<std::int64_t>(LIMIT);
  return static_cast<std::int64_t>(v);
}

// Floor division by a positive divisor.
inline std::int64_t floor_div(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  if ((num % den != 0) && (num < 0)) --q;
  return q;
}

// Integer square root, exact for 0 <= v < 2^62.
inline std::int64_t isqrt(std::int64_t v) {
  std::int64_t m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
  while (m > 0 && m * m > v) --m;
  while ((m + 1) * (m + 1) <= v) ++m;
  return m;
}

// floor and ceil of a value already inside +-2^40 (no libm call, no rounding-mode games).
inline std::int64_t floor_small(double v) {
  const std::int64_t i = static_cast<std::int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}
inline std::int64_t ceil_small(double v) {
  const std::int64_t i = static_cast<std::int64_t>(v);
  return i + (v > static_cast<double>(i) ? 1 : 0);
}
// Into +-2^40, NaN to the low end: what floor_small and ceil_small take.
inline double clamp_small(double v) {
  constexpr double LIMIT = 0x1.0p40;
  if (!(v > -LIMIT)) return -LIMIT;  // NaN lands here too
  return v < LIMIT ? v : LIMIT;
}

}  // namespace kaleidra::raster_math
