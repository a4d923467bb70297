// A trail segment's plan, shared by the software painter (particle_drawing.cpp) and the
// description for the other renderers (particle_describe.cpp): both take a segment's size,
// colour, width and glow from these very expressions, inlined where they are used. The
// description of an ordinary trail repeats them in the same order without the checks that
// cannot fail for it; a test holds its records to these.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/color.h"
#include "core/geometry.h"
#include "particles/glow_blend.h"
#include "particles/magic_particle.h"

namespace kaleidra::segment_detail {

// Segment constants shared by every figure.
inline constexpr double SEGMENT_SIZE_FACTOR = 0.8;
inline constexpr double MIN_SEGMENT_SIZE = 0.3;
inline constexpr double GLOW_SIZE_FACTOR = 0.8;
inline constexpr double MIN_GLOW_SIZE = 0.5;
inline constexpr double GLOW_ALPHA_FACTOR = 0.3;
inline constexpr int HEAD_RING_COUNT = 3;

// The trail's common length; the three lists only ever grow and shrink together, but a
// mismatch must not read past the end of one.
inline std::size_t trail_length(const MagicParticle& p) {
  return std::min({p.trail_positions.size(), p.trail_sizes.size(), p.trail_colors.size()});
}

// i / n for every 0 <= i < n <= MAX_TRAIL_LENGTH, row after row: a segment's progress looked up
// instead of divided. The compiler divides here exactly as the processor would at run time
// (both round the quotient to the nearest double).
struct ProgressTable {
  std::array<double, MAX_TRAIL_LENGTH * (MAX_TRAIL_LENGTH + 1) / 2> values{};
  constexpr ProgressTable() {
    std::size_t at = 0;
    for (std::size_t n = 1; n <= MAX_TRAIL_LENGTH; ++n)
      for (std::size_t i = 0; i < n; ++i) values[at++] = static_cast<double>(i) / static_cast<double>(n);
  }
};
inline constexpr ProgressTable PROGRESS_TABLE;

// The progress of every segment of a trail of n entries, 1 <= n <= MAX_TRAIL_LENGTH.
inline const double* trail_progress(std::size_t n) { return PROGRESS_TABLE.values.data() + n * (n - 1) / 2; }

// int(floor(v)) for v inside +-2^31, without the library's floor (plain x86-64 has no rounding
// instruction).
KALEIDRA_FORCE_INLINE int floor_int(double v) {
  const int t = static_cast<int>(v);
  return t - (v < static_cast<double>(t) ? 1 : 0);
}

// A trail's three lists where they lie, read once for all of its segments.
struct TrailView {
  const PointF* positions = nullptr;
  const double* sizes = nullptr;
  const Rgba* colors = nullptr;
  std::size_t length = 0;  // the lists' common length
};

inline TrailView trail_view(const MagicParticle& p) {
  return TrailView{p.trail_positions.data(), p.trail_sizes.data(), p.trail_colors.data(), trail_length(p)};
}

// What a drawn segment needs, worked out with the arithmetic that trail_segment reports.
struct SegmentPlan {
  double progress = 0.0;
  double size = 0.0;
  Rgba color;
  int line_width = 0;
  bool glow = false;
  int glow_side = 0;
  int glow_radius = 0;  // also the circle's centre on its surface
  int glow_alpha = 0;
  PointF glow_at;
};

KALEIDRA_FORCE_INLINE bool plan_segment(const TrailView& trail, std::size_t i, bool rose, SegmentPlan& seg) {
  // Over n, not n - 1: the oldest segment has progress 0 and the newest (n - 2) / n.
  seg.progress = static_cast<double>(i) / static_cast<double>(trail.length);
  seg.size = trail.sizes[i] * seg.progress * SEGMENT_SIZE_FACTOR;
  if (!(seg.size > MIN_SEGMENT_SIZE)) return false;
  const Rgba& recorded = trail.colors[i];
  seg.color = Rgba(recorded.r, recorded.g, recorded.b, static_cast<int>(recorded.a * seg.progress));
  seg.line_width = rose ? std::max(2, static_cast<int>(seg.size * 1.1)) : std::max(1, static_cast<int>(seg.size));
  const double g = seg.size * GLOW_SIZE_FACTOR;
  seg.glow = g > MIN_GLOW_SIZE;
  if (seg.glow) {
    seg.glow_side = static_cast<int>(g * 4.0);
    seg.glow_radius = static_cast<int>(g * 2.0);
    seg.glow_alpha = static_cast<int>(seg.color.a * GLOW_ALPHA_FACTOR);
    // Centred (within a pixel) on the segment's start, not its middle.
    const PointF& start = trail.positions[i];
    seg.glow_at = PointF{start.x - g * 2.0, start.y - g * 2.0};
  }
  return true;
}

}  // namespace kaleidra::segment_detail
