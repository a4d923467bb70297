// Fills: the whole surface, rectangles and discs, row spans straight into the target's rows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/cpu.h"
#include "gfx/raster.h"
#include "gfx/raster_math.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra {

using std::int64_t;
using std::uint32_t;
using raster_math::clip_range;
using raster_math::fill_span;
using raster_math::isqrt;

void fill(Surface& target, Rgba color) {
  if (target.empty()) return;
  const uint32_t v = target.pixel_value(color);
  if (target.pitch() == target.width()) {
    std::fill_n(target.data(), static_cast<std::size_t>(target.width()) * target.height(), v);
    return;
  }
  for (int y = 0; y < target.height(); ++y) std::fill_n(target.row(y), target.width(), v);
}

void fill_rect(Surface& target, Rgba color, int x, int y, int width, int height) {
  if (target.empty() || width < 1 || height < 1) return;
  int64_t x0, x1, y0, y1;
  if (!clip_range(x, static_cast<int64_t>(x) + width, target.width(), x0, x1)) return;
  if (!clip_range(y, static_cast<int64_t>(y) + height, target.height(), y0, y1)) return;
  y0 = std::max<int64_t>(y0, target.row_begin());
  y1 = std::min<int64_t>(y1, target.row_end());
  const uint32_t v = target.pixel_value(color);
#if KALEIDRA_SSE2
  // A rectangle's rows lie a screen's width apart, on pages of their own, where the hardware
  // does not look ahead; the run clears last frame's marks after an idle pause, when none of
  // them is in the cache. Asking for the rows eight ahead lets their misses overlap.
  constexpr int64_t AHEAD = 8;
  for (int64_t row = y0; row < std::min(y1, y0 + AHEAD); ++row)
    _mm_prefetch(reinterpret_cast<const char*>(target.row(static_cast<int>(row)) + x0), _MM_HINT_T0);
  for (int64_t row = y0; row < y1; ++row) {
    if (row + AHEAD < y1)
      _mm_prefetch(reinterpret_cast<const char*>(target.row(static_cast<int>(row + AHEAD)) + x0), _MM_HINT_T0);
    fill_span(target.row(static_cast<int>(row)), x0, x1, v);
  }
#else
  for (int64_t row = y0; row < y1; ++row) fill_span(target.row(static_cast<int>(row)), x0, x1, v);
#endif
}

void fill_circle(Surface& target, Rgba color, int cx, int cy, int radius) {
  if (target.empty() || radius < 1) return;
  const int64_t r = radius;
  int64_t row0, row1;
  if (!clip_range(cy - r, cy + r, target.height(), row0, row1)) return;
  if (cx + r <= 0 || cx - r >= target.width()) return;
  const uint32_t v = target.pixel_value(color);
  // Row y has t = 2 (y - cy) + 1 and covers 2dx + 1 in [-o, o], o the widest odd number with
  // o^2 <= 4r^2 - t^2: the columns cx - (o + 1) / 2 .. cx + (o - 1) / 2.
  auto fill_row = [&](int64_t y, int64_t o) {
    int64_t x0, x1;
    if (y >= row0 && y < row1 && clip_range(cx - (o + 1) / 2, cx + (o - 1) / 2 + 1, target.width(), x0, x1))
      fill_span(target.row(static_cast<int>(y)), x0, x1, v);
  };
  if (r <= 4096) {
    // Glow-sized discs: rows in pairs mirrored about the centre (t and -t), with o stepped
    // down as t grows instead of a square root per row.
    const int64_t four_r2 = 4 * r * r;
    int64_t o = 2 * r - 1;
    for (int64_t t = 1; t < 2 * r; t += 2) {
      const int64_t rem = four_r2 - t * t;
      while (o > 0 && o * o > rem) o -= 2;
      if (o < 1) break;
      fill_row(cy + (t - 1) / 2, o);   // t > 0: below the centre
      fill_row(cy - (t + 1) / 2, o);   // -t: its mirror above
    }
    return;
  }
  constexpr int64_t EXACT_LIMIT = int64_t{1} << 30;
  const int64_t four_r2 = r <= EXACT_LIMIT ? 4 * r * r : 0;  // below 2^62 on the exact path
  for (int64_t y = row0; y < row1; ++y) {
    const int64_t t = 2 * (y - cy) + 1;  // odd, |t| <= 2r - 1 on the rows in range
    int64_t o;
    if (r <= EXACT_LIMIT) {
      const int64_t rem = four_r2 - t * t;
      if (rem < 1) continue;
      o = isqrt(rem);
    } else {
      const long double rem = 4.0L * r * r - static_cast<long double>(t) * t;
      if (rem < 1.0L) continue;
      o = static_cast<int64_t>(std::sqrt(rem));
    }
    if (o % 2 == 0) --o;
    if (o < 1) continue;
    fill_row(y, o);
  }
}

}  // namespace kaleidra
