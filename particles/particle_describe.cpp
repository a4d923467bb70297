// A particle's frame as a renderer-neutral description: the same segments and glows draw()
// paints, from the same segment plans and head glow, for a renderer other than the software one.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cpu.h"
#include "gfx/draw_list.h"
#include "gfx/surface.h"
#include "particles/particle_drawing.h"
#include "particles/segment_plan.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra {

namespace {

using namespace segment_detail;

DrawGlow draw_glow(const Glow& glow) {
  DrawGlow out;
  // The blit's own rounding of its position: down, also for negative positions.
  out.origin = PointI{static_cast<int>(std::floor(glow.blit_position.x)), static_cast<int>(std::floor(glow.blit_position.y))};
  out.side = glow.side;
  out.center = glow.center;
  out.color = Rgb{Surface::clamp_channel(glow.color.r), Surface::clamp_channel(glow.color.g),
                  Surface::clamp_channel(glow.color.b)};
  out.circle_count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  for (int k = 0; k < out.circle_count; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    out.circles[ku] = DrawGlowCircle{glow.circles[ku].radius, Surface::clamp_channel(glow.circles[ku].alpha)};
  }
  return out;
}

bool drawable(const Glow& glow) {
  return glow.side >= 1 && glow.circle_count > 0 && std::isfinite(glow.blit_position.x) &&
         std::isfinite(glow.blit_position.y) && std::abs(glow.blit_position.x) < 1e9 &&
         std::abs(glow.blit_position.y) < 1e9;
}

// Any trail: the segments trail_segment gives, planned in place, and their records written in
// place as DrawList::add_line and add_glow would make them, every check made for each segment.
DrawQuad* describe_segments(const MagicParticle& particle, std::size_t n, bool rose, DrawQuad* q) {
  const TrailView trail = trail_view(particle);
  SegmentPlan seg;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!plan_segment(trail, i, rose, seg)) continue;
    const auto r = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.r));
    const auto g = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.g));
    const auto b = static_cast<std::uint8_t>(Surface::clamp_channel(seg.color.b));
    const PointF& from = trail.positions[i];
    const PointF& to = trail.positions[i + 1];
    if (seg.line_width >= 1 && std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) &&
        std::isfinite(to.y)) {
      *q++ = DrawQuad{{static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(to.x),
                       static_cast<float>(to.y)},
                      {r, g, b, QUAD_LINE},
                      {static_cast<std::uint16_t>(std::min(seg.line_width, 0xFFFF)), 0, 0, 0},
                      {0, 0, 0, 0}};
    }
    if (!seg.glow || seg.glow_side < 1 || !std::isfinite(seg.glow_at.x) || !std::isfinite(seg.glow_at.y) ||
        !(std::abs(seg.glow_at.x) < 1e9) || !(std::abs(seg.glow_at.y) < 1e9))
      continue;
    // A glow of one circle; one that shows nothing is left out.
    const int radius = std::min(seg.glow_radius, 1 << 14);
    const auto alpha = static_cast<std::uint8_t>(Surface::clamp_channel(seg.glow_alpha));
    if (radius < 1 || alpha == 0) continue;
    *q++ = DrawQuad{{static_cast<float>(static_cast<int>(std::floor(seg.glow_at.x))),
                     static_cast<float>(static_cast<int>(std::floor(seg.glow_at.y))),
                     static_cast<float>(seg.glow_side), static_cast<float>(seg.glow_radius)},
                    {r, g, b, QUAD_GLOW},
                    {static_cast<std::uint16_t>(radius), 0, 0, 0},
                    {alpha, 0, 0, 0}};
  }
  return q;
}

// Bounds within which those checks cannot fail: a point this near the screen is finite, and so
// is a glow's corner, at most 2.6 sizes from it, still well inside 1e9 and an int; a size this
// small gives widths and radii far below the records' caps.
constexpr double ORDINARY_POSITION = 0x1.0p29;
constexpr double ORDINARY_SIZE = 1000.0;

// Whether a trail's numbers all lie within those bounds (a NaN does not). The trails the step
// records always do: points near the screen, sizes of 1.5 to 12.
bool ordinary_trail(const MagicParticle& particle, std::size_t n) {
  if (n > MAX_TRAIL_LENGTH) return false;
  const PointF* const at = particle.trail_positions.data();
  const double* const sizes = particle.trail_sizes.data();
#if KALEIDRA_SSE2
  // A point a vector, the sizes two at a time; "not below" holds for a NaN.
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d position_bound = _mm_set1_pd(ORDINARY_POSITION);
  __m128d outside = _mm_setzero_pd();
  for (std::size_t i = 0; i < n; ++i)
    outside = _mm_or_pd(outside, _mm_cmpnlt_pd(_mm_and_pd(_mm_loadu_pd(&at[i].x), magnitude), position_bound));
  const __m128d size_bound = _mm_set1_pd(ORDINARY_SIZE);
  std::size_t i = 0;
  for (; i + 2 < n; i += 2)
    outside = _mm_or_pd(outside, _mm_cmpnle_pd(_mm_and_pd(_mm_loadu_pd(sizes + i), magnitude), size_bound));
  if (i + 1 < n) outside = _mm_or_pd(outside, _mm_cmpnle_sd(_mm_and_pd(_mm_load_sd(sizes + i), magnitude), size_bound));
  return _mm_movemask_pd(outside) == 0;
#else
  bool ordinary = true;
  for (std::size_t i = 0; i < n; ++i)
    ordinary = ordinary && std::fabs(at[i].x) < ORDINARY_POSITION && std::fabs(at[i].y) < ORDINARY_POSITION;
  for (std::size_t i = 0; i + 1 < n; ++i) ordinary = ordinary && std::fabs(sizes[i]) <= ORDINARY_SIZE;
  return ordinary;
#endif
}

// The colour bytes of a record, each channel clamped to 0..255, the fourth byte 0.
KALEIDRA_FORCE_INLINE std::uint64_t record_rgb(const Rgba& c) {
#if KALEIDRA_SSE2
  // Saturated to 16 bits, then to unsigned 8: exactly a clamp to 0..255 for every int.
  static_assert(sizeof(Rgba) == 16);
  __m128i v;
  std::memcpy(&v, &c, sizeof v);
  v = _mm_packs_epi32(v, v);
  v = _mm_packus_epi16(v, v);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)) & 0x00FFFFFFu;
#else
  return static_cast<std::uint64_t>(Surface::clamp_channel(c.r)) |
         static_cast<std::uint64_t>(Surface::clamp_channel(c.g)) << 8 |
         static_cast<std::uint64_t>(Surface::clamp_channel(c.b)) << 16;
#endif
}

// A record's last sixteen bytes as two words: the colour with the kind in its fourth byte and
// the first two sizes, then the last two sizes and the alphas.
KALEIDRA_FORCE_INLINE void put_rest(DrawQuad* q, std::uint64_t low, std::uint64_t high) {
  static_assert(offsetof(DrawQuad, color) == 16 && offsetof(DrawQuad, sizes) == 20 &&
                offsetof(DrawQuad, alphas) == 28 && sizeof(DrawQuad) == 32);
  unsigned char* const rest = reinterpret_cast<unsigned char*>(q) + 16;
  std::memcpy(rest, &low, 8);
  std::memcpy(rest + 8, &high, 8);
}

// A line's place: its ends in single precision.
KALEIDRA_FORCE_INLINE void put_line_place(DrawQuad* q, const PointF& from, const PointF& to) {
#if KALEIDRA_SSE2
  const __m128 place = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&from.x)), _mm_cvtpd_ps(_mm_loadu_pd(&to.x)));
  _mm_storeu_ps(q->place, place);
#else
  q->place[0] = static_cast<float>(from.x);
  q->place[1] = static_cast<float>(from.y);
  q->place[2] = static_cast<float>(to.x);
  q->place[3] = static_cast<float>(to.y);
#endif
}

// A glow's place: its surface's corner, the point less the reach rounded down (the corner lies
// well inside an int), then its side and radius, each as a float.
KALEIDRA_FORCE_INLINE void put_glow_place(DrawQuad* q, const PointF& from, double reach, int side, int radius) {
#if KALEIDRA_SSE2
  const __m128d corner = _mm_sub_pd(_mm_loadu_pd(&from.x), _mm_set1_pd(reach));
  const __m128i truncated = _mm_cvttpd_epi32(corner);
  // Where truncation went up (a negative fraction) the compare's all-ones is -1.
  const __m128d above = _mm_cmplt_pd(corner, _mm_cvtepi32_pd(truncated));
  const __m128i down = _mm_add_epi32(truncated, _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(3, 3, 2, 0)));
  const __m128i all = _mm_unpacklo_epi64(down, _mm_unpacklo_epi32(_mm_cvtsi32_si128(side), _mm_cvtsi32_si128(radius)));
  _mm_storeu_ps(q->place, _mm_cvtepi32_ps(all));
#else
  q->place[0] = static_cast<float>(floor_int(from.x - reach));
  q->place[1] = static_cast<float>(floor_int(from.y - reach));
  q->place[2] = static_cast<float>(side);
  q->place[3] = static_cast<float>(radius);
#endif
}

// The records describe_segments gives an ordinary trail, without the checks that cannot fail
// for it: the same expressions in the same order, each progress i / n from the table.
template <bool ROSE>
DrawQuad* describe_ordinary_segments(const MagicParticle& particle, std::size_t n, DrawQuad* q) {
  const PointF* const at = particle.trail_positions.data();
  const double* const sizes = particle.trail_sizes.data();
  const Rgba* const colors = particle.trail_colors.data();
  const double* const progress_of = trail_progress(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double progress = progress_of[i];
    const double size = sizes[i] * progress * SEGMENT_SIZE_FACTOR;
    if (!(size > MIN_SEGMENT_SIZE)) continue;
    const std::uint64_t rgb = record_rgb(colors[i]);
    const int line_width = ROSE ? std::max(2, static_cast<int>(size * 1.1)) : std::max(1, static_cast<int>(size));
    put_line_place(q, at[i], at[i + 1]);
    put_rest(q++, rgb | std::uint64_t{QUAD_LINE} << 24 | static_cast<std::uint64_t>(line_width) << 32, 0);
    const double glow = size * GLOW_SIZE_FACTOR;
    if (!(glow > MIN_GLOW_SIZE)) continue;
    const int faded = static_cast<int>(colors[i].a * progress);
    const int alpha = Surface::clamp_channel(static_cast<int>(faded * GLOW_ALPHA_FACTOR));
    if (alpha == 0) continue;
    const double reach = glow * 2.0;
    const int radius = static_cast<int>(reach);
    put_glow_place(q, at[i], reach, static_cast<int>(glow * 4.0), radius);
    put_rest(q++, rgb | std::uint64_t{QUAD_GLOW} << 24 | static_cast<std::uint64_t>(radius) << 32,
             static_cast<std::uint64_t>(alpha) << 32);
  }
  return q;
}

}  // namespace

void describe(const MagicParticle& particle, DrawList& out) {
  // Written in place into room the list hands out: a frame has thousands of records.
  const std::size_t n = trail_length(particle);
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  DrawQuad* const room = out.quad_room(2 * n);
  DrawQuad* q = room;
  if (n >= 2) {
    if (!ordinary_trail(particle, n))
      q = describe_segments(particle, n, rose, q);
    else if (rose)
      q = describe_ordinary_segments<true>(particle, n, q);
    else
      q = describe_ordinary_segments<false>(particle, n, q);
  }
  out.add_quads(static_cast<std::size_t>(q - room));
  describe(head_glow(particle), out);
}

void describe(const Glow& glow, DrawList& out) {
  if (drawable(glow)) out.add_glow(draw_glow(glow));
}

}  // namespace kaleidra
