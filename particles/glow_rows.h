// The row loops of glow blending, shared by every instruction set's blenders: which columns of
// each row every circle covers, cut where the circles meet, and handed to a painter that blends
// one tint onto a run of pixels. Each glow_<set>.cpp instantiates them with its own painter; the
// portable painter is here, since the wider ones finish short rows with it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cpu.h"
#include "gfx/raster_math.h"
#include "gfx/surface.h"
#include "particles/glow_blend.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra::glow_detail {

using std::uint64_t;
using std::uint8_t;

// fill_circle covers, on row offset t = 2 (y - cy) + 1, the pixels with (2 dx + 1)^2 + t^2 <= 4 r^2:
// dx + 1/2 within +-o/2, o the widest odd number with o^2 <= 4 r^2 - t^2. Those are the columns
// [cx - h, cx + h) with h = (o + 1) / 2, the same for t and -t. Row k below the centre
// (y = cy + k) and its mirror above (y = cy - 1 - k) both have |t| = 2 k + 1; every row with
// k < r has h >= 1 and every other row none.
inline int64_t half_width_exact(int64_t r, int64_t k) {
  const int64_t t = 2 * k + 1;
  int64_t o = raster_math::isqrt(4 * r * r - t * t);
  if (o % 2 == 0) --o;
  return (o + 1) / 2;
}

// The half widths of every circle up to TABLE_RADIUS, built at compile time: rows 0 .. r - 1
// of radius r start at entry r (r - 1) / 2. Glows are small, so a row costs a lookup instead
// of a square root; larger circles take half_width_exact.
constexpr int TABLE_RADIUS = 255;
struct HalfWidthTable {
  uint8_t h[TABLE_RADIUS * (TABLE_RADIUS + 1) / 2] = {};
  constexpr HalfWidthTable() {
    for (int64_t r = 1; r <= TABLE_RADIUS; ++r) {
      // o stepped down as the row moves out, as fill_circle does for glow-sized discs.
      int64_t o = 2 * r - 1;
      for (int64_t k = 0; k < r; ++k) {
        const int64_t t = 2 * k + 1;
        while (o > 0 && o * o > 4 * r * r - t * t) o -= 2;
        h[r * (r - 1) / 2 + k] = static_cast<uint8_t>((o + 1) / 2);
      }
    }
  }
};
// Made at compile time, in glow_blend.cpp.
extern const HalfWidthTable HALF_WIDTHS;

// One circle's half widths, row by row.
struct CircleRows {
  int64_t radius = 0;  // 0: draws nothing
  const uint8_t* table = nullptr;

  explicit CircleRows(int64_t r = 0) : radius(r) {
    if (r >= 1 && r <= TABLE_RADIUS) table = HALF_WIDTHS.h + r * (r - 1) / 2;
  }
  KALEIDRA_FORCE_INLINE int64_t half(int64_t k) const {
    if (k >= radius) return 0;
    return table != nullptr ? table[k] : half_width_exact(radius, k);
  }
};

// Source-over of one tint onto runs of packed pixels, in the arithmetic of the alpha blit: each
// channel x = s a + d (255 - a) rounded by (x + 128 + ((x + 128) >> 8)) >> 8, the source's
// alpha channel counting as 255. Per 16-bit lane that sum stays below 2^16. A painter's run
// takes a target row and the columns [a, b) of it.
struct ScalarPainter {
  static constexpr uint64_t LANES = 0x00FF00FF00FF00FFull;
  uint64_t source_part = 0;  // lanes B, R, G, A times alpha, plus the rounding half
  uint64_t keep = 0;         // 255 - alpha
  uint32_t force = 0;

  ScalarPainter() = default;
  ScalarPainter(const Tint& t, const Surface& target) {
    const uint64_t src = pack_pixel(t.r, t.g, t.b, t.a);
    const uint64_t lanes = ((src | (src << 24)) & LANES) | (0xFFull << 48);
    source_part = lanes * static_cast<uint64_t>(t.a) + 0x0080008000800080ull;
    keep = static_cast<uint64_t>(255 - t.a);
    force = target.has_alpha() ? 0u : OPAQUE;
  }
  KALEIDRA_FORCE_INLINE uint32_t over(uint32_t dst) const {
    const uint64_t d = (static_cast<uint64_t>(dst) | (static_cast<uint64_t>(dst) << 24)) & LANES;
    uint64_t t = source_part + d * keep;
    t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
    return static_cast<uint32_t>(t | (t >> 24)) | force;
  }
  KALEIDRA_FORCE_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
    for (int64_t x = a; x < b; ++x) row[x] = over(row[x]);
  }
};

#if KALEIDRA_SSE2
// The same per 16-bit lane, B G R A twice.
KALEIDRA_FORCE_INLINE __m128i source_lanes(const Tint& t) {
  const auto lane = [&t](int channel) { return static_cast<short>(channel * t.a + 128); };
  return _mm_setr_epi16(lane(t.b), lane(t.g), lane(t.r), lane(255), lane(t.b), lane(t.g), lane(t.r), lane(255));
}
#endif


KALEIDRA_FORCE_INLINE uint32_t* glow_row(Surface& target, const Placement& pl, int64_t sy) {
  // The whole target row: painters take target columns (surface column + ox).
  uint32_t* row = target.row(static_cast<int>(pl.oy + sy));
#if KALEIDRA_SSE2
  // Rows of a glow lie a screen's width apart, too far for the hardware to guess: ask for the
  // next row while this one blends.
  if (sy + 1 < pl.row1) _mm_prefetch(reinterpret_cast<const char*>(row + target.pitch() + pl.ox + pl.col0), _MM_HINT_T0);
#endif
  return row;
}

// The rows of the circle's centre line k (k = sy - centre below it, centre - 1 - sy above).
KALEIDRA_FORCE_INLINE int64_t row_offset(int64_t sy, int64_t centre) { return sy >= centre ? sy - centre : centre - 1 - sy; }


// One circle: each row is one run.
template <class Painter>
KALEIDRA_FORCE_INLINE void blend_disc_rows(Surface& target, const Placement& pl, int64_t centre, int64_t radius,
                                          const Painter& paint) {
  const CircleRows circle(radius);
  const int64_t first = std::max(pl.row0, centre - radius), last = std::min(pl.row1, centre + radius);
  for (int64_t sy = first; sy < last; ++sy) {
    const int64_t h = circle.half(row_offset(sy, centre));
    const int64_t lo = std::max(pl.col0, centre - h), hi = std::min(pl.col1, centre + h);
    if (lo >= hi) continue;
    paint.run(target.row(static_cast<int>(pl.oy + sy)), pl.ox + lo, pl.ox + hi);
  }
}

// Circles with non-increasing radii about one centre: each lies inside the one before, so on a
// row circle j sets the band between its own span and the next circle's, and the last circle
// its whole span.
template <class Painter>
KALEIDRA_FORCE_INLINE void blend_nested_rows(Surface& target, const Placement& pl, int64_t centre, int count,
                                            const int64_t* radii, const Painter* paints, const bool* visible) {
  std::array<CircleRows, 4> circles;
  for (int j = 0; j < count; ++j) circles[static_cast<std::size_t>(j)] = CircleRows(radii[j]);
  const int64_t first = std::max(pl.row0, centre - radii[0]), last = std::min(pl.row1, centre + radii[0]);
  const auto paint = [&](uint32_t* row, int j, int64_t a, int64_t b) {
    a = std::max(pl.col0, a);
    b = std::min(pl.col1, b);
    if (a < b && visible[j]) paints[j].run(row, pl.ox + a, pl.ox + b);
  };
  for (int64_t sy = first; sy < last; ++sy) {
    const int64_t k = row_offset(sy, centre);
#if KALEIDRA_SSE2
    // A few rows ahead, every cache line of the widest circle's span.
    if (sy + 3 < last) {
      const int64_t ahead = row_offset(sy + 3, centre);
      const int64_t reach = circles[0].half(ahead);
      const uint32_t* next = target.row(static_cast<int>(pl.oy + sy + 3)) + pl.ox;
      const int64_t a = std::max(pl.col0, centre - reach), b = std::min(pl.col1, centre + reach);
      for (int64_t x = a; x < b; x += 16) _mm_prefetch(reinterpret_cast<const char*>(next + x), _MM_HINT_T0);
      if (a < b) _mm_prefetch(reinterpret_cast<const char*>(next + b - 1), _MM_HINT_T0);
    }
#endif
    std::array<int64_t, 5> h{};
    for (int j = 0; j < count; ++j) h[static_cast<std::size_t>(j)] = circles[static_cast<std::size_t>(j)].half(k);
    uint32_t* row = target.row(static_cast<int>(pl.oy + sy));
    for (int j = 0; j + 1 < count; ++j) {
      const int64_t outer = h[static_cast<std::size_t>(j)], inner = h[static_cast<std::size_t>(j) + 1];
      if (outer == inner) continue;
      paint(row, j, centre - outer, centre - inner);
      paint(row, j, centre + inner, centre + outer);
    }
    const int64_t core = h[static_cast<std::size_t>(count) - 1];
    paint(row, count - 1, centre - core, centre + core);
  }
}

// Any circles: the row is cut where a circle's span begins or ends, and within each piece the
// last drawn of the circles covering it sets every pixel.
template <class Painter>
KALEIDRA_FORCE_INLINE void blend_any_rows(Surface& target, const Placement& pl, int64_t centre, int count,
                                         const int64_t* radii, const Painter* paints, const bool* visible) {
  std::array<CircleRows, 4> circles;
  for (int j = 0; j < count; ++j) circles[static_cast<std::size_t>(j)] = CircleRows(radii[j]);
  for (int64_t sy = pl.row0; sy < pl.row1; ++sy) {
    const int64_t k = row_offset(sy, centre);
    std::array<int64_t, 4> lo{}, hi{};
    int64_t first = pl.col1, last = pl.col0;
    std::array<int64_t, 10> cuts{};
    std::size_t ncuts = 0;
    for (int j = 0; j < count; ++j) {
      const auto ju = static_cast<std::size_t>(j);
      const int64_t h = circles[ju].half(k);
      lo[ju] = std::max(pl.col0, centre - h);
      hi[ju] = std::min(pl.col1, centre + h);
      if (lo[ju] >= hi[ju]) continue;
      first = std::min(first, lo[ju]);
      last = std::max(last, hi[ju]);
      cuts[ncuts++] = lo[ju];
      cuts[ncuts++] = hi[ju];
    }
    if (first >= last) continue;
    uint32_t* row = glow_row(target, pl, sy);
    std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(ncuts));
    for (std::size_t c = 0; c + 1 < ncuts; ++c) {
      const int64_t a = cuts[c], b = cuts[c + 1];
      if (a == b) continue;
      for (int j = count - 1; j >= 0; --j) {
        const auto ju = static_cast<std::size_t>(j);
        if (a >= lo[ju] && a < hi[ju]) {
          if (visible[j]) paints[j].run(row, pl.ox + a, pl.ox + b);
          break;
        }
      }
    }
  }
}

template <class Painter>
KALEIDRA_FORCE_INLINE void blend_plan(Surface& target, const GlowPlan& plan) {
  if (plan.count == 1) {
    if (!plan.visible[0]) return;
    prefetch_disc(target, plan.at, plan.centre, plan.radii[0]);
    blend_disc_rows(target, plan.at, plan.centre, plan.radii[0], Painter(plan.tints[0], target));
    return;
  }
  std::array<Painter, 4> paints;
  for (int j = 0; j < plan.count; ++j)
    if (plan.visible[static_cast<std::size_t>(j)])
      paints[static_cast<std::size_t>(j)] = Painter(plan.tints[static_cast<std::size_t>(j)], target);
  if (plan.nested) {
    blend_nested_rows(target, plan.at, plan.centre, plan.count, plan.radii.data(), paints.data(), plan.visible.data());
  } else {
    blend_any_rows(target, plan.at, plan.centre, plan.count, plan.radii.data(), paints.data(), plan.visible.data());
  }
}

template <class Painter>
KALEIDRA_FORCE_INLINE void blend_disc_plan(Surface& target, const DiscPlan& plan) {
  blend_disc_rows(target, plan.at, plan.centre, plan.radius, Painter(plan.tint, target));
}

}  // namespace kaleidra::glow_detail
