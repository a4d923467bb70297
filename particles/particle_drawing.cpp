#include "particles/particle_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/raster.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALEIDRA_PARTICLES_SSE2 1
#endif

namespace kaleidra {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

constexpr uint32_t OPAQUE = 0xFF000000u;

// Segment constants shared by every figure.
constexpr double SEGMENT_SIZE_FACTOR = 0.8;
constexpr double MIN_SEGMENT_SIZE = 0.3;
constexpr double GLOW_SIZE_FACTOR = 0.8;
constexpr double MIN_GLOW_SIZE = 0.5;
constexpr double GLOW_ALPHA_FACTOR = 0.3;
constexpr int HEAD_RING_COUNT = 3;

// The trail's common length; the three lists only ever grow and shrink together, but a
// mismatch must not read past the end of one.
std::size_t trail_length(const MagicParticle& p) {
  return std::min({p.trail_positions.size(), p.trail_sizes.size(), p.trail_colors.size()});
}

// Integer square root, exact for 0 <= v < 2^62.
int64_t isqrt(int64_t v) {
  int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (m > 0 && m * m > v) --m;
  while ((m + 1) * (m + 1) <= v) ++m;
  return m;
}

// The pixels [lo, hi) that fill_circle covers on row offset t = 2 (y - cy) + 1, as offsets
// from cx: those with (2 dx + 1)^2 + t^2 <= 4 r^2. Empty (lo == hi) when the row misses.
void circle_row(int64_t r, int64_t t, int64_t& lo, int64_t& hi) {
  lo = hi = 0;
  if (t > 2 * r || -t > 2 * r) return;
  const int64_t rem = 4 * r * r - t * t;
  if (rem < 1) return;
  int64_t o = isqrt(rem);
  if (o % 2 == 0) --o;  // 2 dx + 1 is odd
  if (o < 1) return;
  lo = -(o + 1) / 2;
  hi = (o - 1) / 2 + 1;
}

// One circle's colour and alpha set up for source-over onto packed pixels, in the same
// arithmetic as the alpha blit: each channel x = s a + d (255 - a) rounded by
// (x + 128 + ((x + 128) >> 8)) >> 8, the source's alpha channel counting as 255.
struct BlendTerm {
  static constexpr uint64_t LANES = 0x00FF00FF00FF00FFull;
  static constexpr uint64_t HALF = 0x0080008000800080ull;

  uint64_t source_part = 0;  // source lanes times alpha, plus the rounding half
  uint64_t keep = 0;         // 255 - alpha
  bool visible = false;
#if KALEIDRA_PARTICLES_SSE2
  __m128i source_part4 = _mm_setzero_si128();  // the same per 16-bit lane, B G R A twice
  __m128i keep4 = _mm_setzero_si128();
#endif

  BlendTerm() = default;
  BlendTerm(Rgb color, int alpha) {
    const int a = Surface::clamp_channel(alpha);
    const int r = Surface::clamp_channel(color.r), g = Surface::clamp_channel(color.g),
              b = Surface::clamp_channel(color.b);
    visible = a > 0;
    const uint64_t src = pack_pixel(r, g, b, a);
    // Lanes B, R, G, A of a 64-bit word; the alpha lane holds 255.
    const uint64_t lanes = ((src | (src << 24)) & LANES) | (0xFFull << 48);
    source_part = lanes * static_cast<uint64_t>(a) + HALF;
    keep = static_cast<uint64_t>(255 - a);
#if KALEIDRA_PARTICLES_SSE2
    const auto lane = [a](int channel) { return static_cast<short>(channel * a + 128); };
    source_part4 = _mm_setr_epi16(lane(b), lane(g), lane(r), lane(255), lane(b), lane(g), lane(r), lane(255));
    keep4 = _mm_set1_epi16(static_cast<short>(255 - a));
#endif
  }

  uint32_t over(uint32_t dst, bool target_has_alpha) const {
    const uint64_t d = (static_cast<uint64_t>(dst) | (static_cast<uint64_t>(dst) << 24)) & LANES;
    uint64_t t = source_part + d * keep;
    t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
    const uint32_t out = static_cast<uint32_t>(t | (t >> 24));
    return target_has_alpha ? out : (out | OPAQUE);
  }

  // Source-over onto the n pixels at d.
  void over_run(uint32_t* d, int64_t n, bool target_has_alpha) const {
    int64_t i = 0;
#if KALEIDRA_PARTICLES_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i force = target_has_alpha ? zero : _mm_set1_epi32(static_cast<int>(OPAQUE));
    const auto half = [this](__m128i v) {
      // Lanes at most 255 * 255 + 128 + 254: no 16-bit lane overflows.
      const __m128i t = _mm_add_epi16(source_part4, _mm_mullo_epi16(v, keep4));
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(d + i);
      const __m128i v = _mm_loadu_si128(p);
      const __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
      _mm_storeu_si128(p, _mm_or_si128(out, force));
    }
#endif
    for (; i < n; ++i) d[i] = over(d[i], target_has_alpha);
  }
};

// Radii are clamped to this so that 4 r^2 fits 64 bits; no glow comes anywhere near it.
constexpr int64_t MAX_RADIUS = int64_t{1} << 30;

}  // namespace

std::optional<TrailSegment> trail_segment(const MagicParticle& particle, std::size_t i) {
  const std::size_t n = trail_length(particle);
  if (i + 1 >= n) return std::nullopt;
  TrailSegment seg;
  seg.start = particle.trail_positions[i];
  seg.end = particle.trail_positions[i + 1];
  // Over n, not n - 1: the oldest segment has progress 0 and the newest (n - 2) / n.
  seg.progress = static_cast<double>(i) / static_cast<double>(n);
  seg.size = particle.trail_sizes[i] * seg.progress * SEGMENT_SIZE_FACTOR;
  const Rgba& recorded = particle.trail_colors[i];
  seg.color = Rgba(recorded.r, recorded.g, recorded.b, static_cast<int>(recorded.a * seg.progress));
  if (!(seg.size > MIN_SEGMENT_SIZE)) return std::nullopt;
  seg.line_width = particle.choreography_phase == PHASE_ROSE ? std::max(2, static_cast<int>(seg.size * 1.1))
                                                             : std::max(1, static_cast<int>(seg.size));
  const double g = seg.size * GLOW_SIZE_FACTOR;
  if (g > MIN_GLOW_SIZE) {
    Glow glow;
    glow.side = static_cast<int>(g * 4.0);
    glow.center = static_cast<int>(g * 2.0);
    glow.color = Rgb{seg.color.r, seg.color.g, seg.color.b};
    glow.circles[0] = GlowCircle{static_cast<int>(g * 2.0), static_cast<int>(seg.color.a * GLOW_ALPHA_FACTOR)};
    glow.circle_count = 1;
    // Centred (within a pixel) on the segment's start, not its middle.
    glow.blit_position = PointF{seg.start.x - g * 2.0, seg.start.y - g * 2.0};
    seg.glow = glow;
  }
  return seg;
}

Glow head_glow(const MagicParticle& particle) {
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  const double main_size = particle.trail_sizes.empty() ? particle.size : particle.trail_sizes.back();
  const double m = rose ? 7.0 : 6.0;
  const int core_alpha = rose ? 240 : 220;
  Glow glow;
  glow.side = static_cast<int>(main_size * m);
  glow.center = static_cast<int>(main_size * m / 2.0);
  glow.color = particle.base_color;
  // Largest first: each ring replaces the middle of the one before, so the alpha falls in
  // bands toward the centre until the bright core.
  for (int k = 0; k < HEAD_RING_COUNT; ++k)
    glow.circles[static_cast<std::size_t>(k)] =
        GlowCircle{static_cast<int>(main_size * (m / 2.0 - k)), 100 - 30 * k};
  glow.circles[HEAD_RING_COUNT] = GlowCircle{static_cast<int>(main_size), core_alpha};
  glow.circle_count = HEAD_RING_COUNT + 1;
  glow.blit_position = PointF{particle.pos.x - main_size * m / 2.0, particle.pos.y - main_size * m / 2.0};
  return glow;
}

void make_glow_surface(Surface& scratch, const Glow& glow) {
  scratch.reset(glow.side, glow.side);
  const int count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  for (int k = 0; k < count; ++k) {
    const GlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
    fill_circle(scratch, Rgba(glow.color.r, glow.color.g, glow.color.b, c.alpha), glow.center, glow.center, c.radius);
  }
}

void blend_glow(Surface& target, const Glow& glow) {
  const int count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  if (target.empty() || glow.side < 1 || count == 0) return;
  const double bx = std::floor(glow.blit_position.x);
  const double by = std::floor(glow.blit_position.y);
  // Rounded down, as the blit places a surface; this far out nothing can reach the target.
  constexpr double FAR = 0x1.0p40;
  if (!(bx > -FAR && bx < FAR && by > -FAR && by < FAR)) return;
  const int64_t ox = static_cast<int64_t>(bx);
  const int64_t oy = static_cast<int64_t>(by);
  const int64_t side = glow.side;
  // The part of the glow surface that lies on the target, in surface coordinates.
  const int64_t col0 = std::max<int64_t>(0, -ox);
  const int64_t col1 = std::min<int64_t>(side, target.width() - ox);
  const int64_t row0 = std::max<int64_t>(0, -oy);
  const int64_t row1 = std::min<int64_t>(side, target.height() - oy);
  if (col0 >= col1 || row0 >= row1) return;

  std::array<BlendTerm, 4> terms;
  std::array<int64_t, 4> radii{};
  for (int k = 0; k < count; ++k) {
    const GlowCircle& c = glow.circles[static_cast<std::size_t>(k)];
    terms[static_cast<std::size_t>(k)] = BlendTerm(glow.color, c.alpha);
    radii[static_cast<std::size_t>(k)] = std::min<int64_t>(c.radius, MAX_RADIUS);
  }
  const bool target_alpha = target.has_alpha();
  const int64_t centre = glow.center;

  for (int64_t sy = row0; sy < row1; ++sy) {
    const int64_t t = 2 * (sy - centre) + 1;
    // Each circle's span on this row, clipped to the visible columns; the last circle that
    // covers a pixel sets it.
    std::array<int64_t, 4> lo{}, hi{};
    int64_t first = col1, last = col0;
    for (int k = 0; k < count; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      int64_t a = 0, b = 0;
      if (radii[ku] >= 1) circle_row(radii[ku], t, a, b);
      lo[ku] = std::max(col0, centre + a);
      hi[ku] = std::min(col1, centre + b);
      if (lo[ku] < hi[ku]) {
        first = std::min(first, lo[ku]);
        last = std::max(last, hi[ku]);
      }
    }
    if (first >= last) continue;
    uint32_t* row = target.row(static_cast<int>(oy + sy)) + (ox + first);
#if KALEIDRA_PARTICLES_SSE2
    // Rows of a glow lie a screen's width apart, too far for the hardware to guess: ask for
    // the next row's pixels while this one blends.
    if (sy + 1 < row1) {
      const char* next = reinterpret_cast<const char*>(target.row(static_cast<int>(oy + sy + 1)) + (ox + first));
      _mm_prefetch(next, _MM_HINT_T0);
      _mm_prefetch(next + 4 * (last - first - 1), _MM_HINT_T0);
    }
#endif
    if (count == 1) {
      if (terms[0].visible) terms[0].over_run(row, last - first, target_alpha);
      continue;
    }
    // Cut the row where any circle's span begins or ends; within each piece one circle, the
    // last drawn of those covering it, sets every pixel.
    std::array<int64_t, 10> cuts{};
    std::size_t ncuts = 0;
    cuts[ncuts++] = first;
    cuts[ncuts++] = last;
    for (int k = 0; k < count; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      if (lo[ku] >= hi[ku]) continue;
      cuts[ncuts++] = lo[ku];
      cuts[ncuts++] = hi[ku];
    }
    std::sort(cuts.begin(), cuts.begin() + static_cast<std::ptrdiff_t>(ncuts));
    for (std::size_t c = 0; c + 1 < ncuts; ++c) {
      const int64_t a = cuts[c], b = cuts[c + 1];
      if (a == b) continue;
      int which = -1;
      for (int k = count - 1; k >= 0; --k) {
        const auto ku = static_cast<std::size_t>(k);
        if (a >= lo[ku] && a < hi[ku]) {
          which = k;
          break;
        }
      }
      if (which < 0) continue;
      const BlendTerm& term = terms[static_cast<std::size_t>(which)];
      if (term.visible) term.over_run(row + (a - first), b - a, target_alpha);
    }
  }
}

namespace {

// The pixels a glow can change: its surface where the blit puts it.
Rect glow_box(const Glow& glow) {
  constexpr double FAR = 0x1.0p30;
  const double bx = std::clamp(std::floor(glow.blit_position.x), -FAR, FAR);
  const double by = std::clamp(std::floor(glow.blit_position.y), -FAR, FAR);
  // NaN positions draw nothing (clamp passes NaN on: such a box is dropped below).
  if (std::isnan(bx) || std::isnan(by)) return Rect{0, 0, 0, 0};
  return Rect{static_cast<int>(bx), static_cast<int>(by), glow.side, glow.side};
}

void draw_particle(const MagicParticle& particle, Surface& screen, DamageMap* damage) {
  const std::size_t n = trail_length(particle);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto seg = trail_segment(particle, i);
    if (!seg) continue;
    // On the screen the line is opaque; its alpha only ever shows in the glow.
    draw_line(screen, seg->color, seg->start, seg->end, seg->line_width);
    if (damage != nullptr) damage->mark_line(seg->start, seg->end, seg->line_width);
    if (seg->glow) {
      blend_glow(screen, *seg->glow);
      if (damage != nullptr) damage->mark(glow_box(*seg->glow));
    }
  }
  const Glow head = head_glow(particle);
  blend_glow(screen, head);
  if (damage != nullptr) damage->mark(glow_box(head));
}

}  // namespace

void MagicParticle::draw(Surface& screen) const { draw_particle(*this, screen, nullptr); }

void draw_marking(const MagicParticle& particle, Surface& screen, DamageMap& damage) {
  draw_particle(particle, screen, &damage);
}

void draw_reference(const MagicParticle& particle, Surface& screen) {
  static Surface scratch(0, 0, true);
  const std::size_t n = trail_length(particle);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto seg = trail_segment(particle, i);
    if (!seg) continue;
    draw_line(screen, seg->color, seg->start, seg->end, seg->line_width);
    if (seg->glow) {
      make_glow_surface(scratch, *seg->glow);
      blit_alpha(screen, scratch, seg->glow->blit_position.x, seg->glow->blit_position.y);
    }
  }
  const Glow head = head_glow(particle);
  make_glow_surface(scratch, head);
  blit_alpha(screen, scratch, head.blit_position.x, head.blit_position.y);
}

}  // namespace kaleidra
