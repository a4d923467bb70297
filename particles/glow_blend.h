// Blending a glow straight onto its target, without the glow's own surface: where it lands, its
// circles' tints, and the blenders of each instruction set (glow_scalar.cpp, glow_sse2.cpp,
// glow_avx2.cpp, glow_avx512.cpp), one of which the kernel start-up chooses for this processor.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/color.h"
#include "core/cpu.h"
#include "core/geometry.h"
#include "gfx/raster_math.h"
#include "gfx/surface.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra::glow_detail {

using std::int64_t;
using std::uint32_t;
using raster_math::OPAQUE;

// Radii are clamped to this so that 4 r^2 fits 64 bits; no glow comes anywhere near it.
constexpr int64_t MAX_RADIUS = int64_t{1} << 30;

inline std::int64_t usable_radius(int radius) { return radius < 1 ? 0 : std::min<int64_t>(radius, MAX_RADIUS); }

// A circle's colour and alpha as the blit sees its pixels: channels clamped to 0..255.
struct Tint {
  int r = 0, g = 0, b = 0, a = 0;
  Tint() = default;
  Tint(Rgb color, int alpha)
      : r(Surface::clamp_channel(color.r)),
        g(Surface::clamp_channel(color.g)),
        b(Surface::clamp_channel(color.b)),
        a(Surface::clamp_channel(alpha)) {}
  bool visible() const { return a > 0; }  // alpha 0 leaves the target exactly as it was
};

// Where a glow surface lands on the target and which of its rows and columns lie on it.
struct Placement {
  int64_t ox = 0, oy = 0;      // the surface's top-left pixel on the target
  int64_t col0 = 0, col1 = 0;  // visible columns of the surface, [col0, col1)
  int64_t row0 = 0, row1 = 0;  // visible rows
};

// Rounded down, as the blit places a surface. False when nothing of the surface can show,
// also for NaN and positions so far out that no surface could reach the target.
KALEIDRA_FORCE_INLINE bool place(const Surface& target, int side, double x, double y, Placement& pl) {
  constexpr double FAR = 0x1.0p40;
  if (target.empty() || side < 1 || !(x > -FAR && x < FAR && y > -FAR && y < FAR)) return false;
  pl.ox = raster_math::floor_small(x);
  pl.oy = raster_math::floor_small(y);
  pl.col0 = std::max<int64_t>(0, -pl.ox);
  pl.col1 = std::min<int64_t>(side, target.width() - pl.ox);
  // Only the rows of the target's window: a band of the screen gets exactly its rows of the glow.
  pl.row0 = std::max<int64_t>(0, target.row_begin() - pl.oy);
  pl.row1 = std::min<int64_t>(side, target.row_end() - pl.oy);
  return pl.col0 < pl.col1 && pl.row0 < pl.row1;
}

// Rows of a glow lie a screen's width apart, too far apart for the hardware to guess: all of a
// small circle's rows are asked for at once, so that their misses overlap.
KALEIDRA_FORCE_INLINE void prefetch_disc(const Surface& target, const Placement& pl, int64_t centre, int64_t radius) {
#if KALEIDRA_SSE2
  const int64_t first = std::max(pl.row0, centre - radius), last = std::min(pl.row1, centre + radius);
  if (last - first > 64) return;
  const int64_t x0 = pl.ox + std::max(pl.col0, centre - radius), x1 = pl.ox + std::min(pl.col1, centre + radius) - 1;
  for (int64_t sy = first; sy < last; ++sy) {
    const uint32_t* row = target.row(static_cast<int>(pl.oy + sy));
    const auto left = reinterpret_cast<std::uintptr_t>(row + x0), right = reinterpret_cast<std::uintptr_t>(row + x1);
    _mm_prefetch(reinterpret_cast<const char*>(left), _MM_HINT_T0);
    if ((left >> 6) != (right >> 6)) _mm_prefetch(reinterpret_cast<const char*>(right), _MM_HINT_T0);
  }
#else
  (void)target, (void)pl, (void)centre, (void)radius;
#endif
}

// A glow ready to blend: placed, its circles' radii and tints worked out.
struct GlowPlan {
  Placement at;
  int64_t centre = 0;
  int count = 0;
  bool nested = true;
  std::array<int64_t, 4> radii{};
  std::array<Tint, 4> tints{};
  std::array<bool, 4> visible{};
};

// A trail segment's glow: one circle, nothing to choose per row.
struct DiscPlan {
  Placement at;
  int64_t centre = 0;
  int64_t radius = 0;
  Tint tint;
};

// The blenders of one instruction set: a glow of any circles, and a trail segment's single disc.
struct GlowBlenders {
  void (*plan)(Surface& target, const GlowPlan& plan);
  void (*disc)(Surface& target, const DiscPlan& plan);
};

extern const GlowBlenders SCALAR_GLOW_BLENDERS;
#if KALEIDRA_SSE2
extern const GlowBlenders SSE2_GLOW_BLENDERS;
#endif
#if KALEIDRA_X86_VECTORS
extern const GlowBlenders AVX2_GLOW_BLENDERS;
extern const GlowBlenders AVX512_GLOW_BLENDERS;
#endif

// The blenders in use: the portable ones until the kernel start-up chooses.
extern const GlowBlenders* glow_blenders;

// For the kernel start-up (app/kernels.h): the blenders of `isa` (which the processor must have)
// from now on: one pixel at a time (Scalar), 4 (SSE2), 8 (AVX2) or 16 (AVX-512). Returns the set
// taken. Never switched while glows are being blended.
cpu::Isa choose_glow_blenders(cpu::Isa isa);
// The set of the blenders in use.
cpu::Isa glow_blenders_in_use();

// A single circle centred at (centre, centre) of a side x side surface, as a trail segment's
// glow is. False when it leaves the target as it is.
inline bool plan_disc(const Surface& target, int side, int centre, int radius, Rgb color, int alpha, PointF at,
                      DiscPlan& plan) {
  plan.tint = Tint(color, alpha);
  plan.radius = usable_radius(radius);
  plan.centre = centre;
  return plan.tint.visible() && plan.radius > 0 && place(target, side, at.x, at.y, plan.at);
}

}  // namespace kaleidra::glow_detail
