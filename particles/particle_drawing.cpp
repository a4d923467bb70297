#include "particles/particle_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gfx/raster.h"

#if defined(__GNUC__)
#define KALEIDRA_GLOW_INLINE inline __attribute__((always_inline))
#else
#define KALEIDRA_GLOW_INLINE inline
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KALEIDRA_PARTICLES_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define KALEIDRA_PARTICLES_AVX2 1
// Not forced inline: the row loops are shared templates, and only once flattened into an AVX2
// function may these be inlined into them.
#define KALEIDRA_GLOW_AVX2_INLINE inline __attribute__((target("avx2")))
#define KALEIDRA_GLOW_AVX512_TARGET "avx2,avx512f,avx512vl,avx512bw,bmi,bmi2"
#define KALEIDRA_GLOW_AVX512_INLINE inline __attribute__((target(KALEIDRA_GLOW_AVX512_TARGET)))
#endif
#endif

namespace kaleidra {

namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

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

// floor of a value strictly inside +-2^52, without the libm call that plain x86-64 makes of
// std::floor.
KALEIDRA_GLOW_INLINE int64_t floor_small(double v) {
  const int64_t i = static_cast<int64_t>(v);
  return i - (v < static_cast<double>(i) ? 1 : 0);
}

// Integer square root, exact for 0 <= v < 2^62.
int64_t isqrt(int64_t v) {
  int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (m > 0 && m * m > v) --m;
  while ((m + 1) * (m + 1) <= v) ++m;
  return m;
}

// fill_circle covers, on row offset t = 2 (y - cy) + 1, the pixels with (2 dx + 1)^2 + t^2 <= 4 r^2:
// dx + 1/2 within +-o/2, o the widest odd number with o^2 <= 4 r^2 - t^2. Those are the columns
// [cx - h, cx + h) with h = (o + 1) / 2, the same for t and -t. Row k below the centre
// (y = cy + k) and its mirror above (y = cy - 1 - k) both have |t| = 2 k + 1; every row with
// k < r has h >= 1 and every other row none.
int64_t half_width_exact(int64_t r, int64_t k) {
  const int64_t t = 2 * k + 1;
  int64_t o = isqrt(4 * r * r - t * t);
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
constexpr HalfWidthTable HALF_WIDTHS{};

// One circle's half widths, row by row.
struct CircleRows {
  int64_t radius = 0;  // 0: draws nothing
  const uint8_t* table = nullptr;

  explicit CircleRows(int64_t r = 0) : radius(r) {
    if (r >= 1 && r <= TABLE_RADIUS) table = HALF_WIDTHS.h + r * (r - 1) / 2;
  }
  KALEIDRA_GLOW_INLINE int64_t half(int64_t k) const {
    if (k >= radius) return 0;
    return table != nullptr ? table[k] : half_width_exact(radius, k);
  }
};

// Radii are clamped to this so that 4 r^2 fits 64 bits; no glow comes anywhere near it.
constexpr int64_t MAX_RADIUS = int64_t{1} << 30;

int64_t usable_radius(int radius) { return radius < 1 ? 0 : std::min<int64_t>(radius, MAX_RADIUS); }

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
  KALEIDRA_GLOW_INLINE uint32_t over(uint32_t dst) const {
    const uint64_t d = (static_cast<uint64_t>(dst) | (static_cast<uint64_t>(dst) << 24)) & LANES;
    uint64_t t = source_part + d * keep;
    t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
    return static_cast<uint32_t>(t | (t >> 24)) | force;
  }
  KALEIDRA_GLOW_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
    for (int64_t x = a; x < b; ++x) row[x] = over(row[x]);
  }
};

#if KALEIDRA_PARTICLES_SSE2
// The same per 16-bit lane, B G R A twice.
KALEIDRA_GLOW_INLINE __m128i source_lanes(const Tint& t) {
  const auto lane = [&t](int channel) { return static_cast<short>(channel * t.a + 128); };
  return _mm_setr_epi16(lane(t.b), lane(t.g), lane(t.r), lane(255), lane(t.b), lane(t.g), lane(t.r), lane(255));
}

struct Sse2Painter {
  __m128i source_part, keep, force;
  int64_t width = 0;  // of the target: a short run's 4-pixel window must lie on its row
  ScalarPainter tail;

  Sse2Painter() : source_part(_mm_setzero_si128()), keep(source_part), force(source_part) {}
  Sse2Painter(const Tint& t, const Surface& target)
      : source_part(source_lanes(t)),
        keep(_mm_set1_epi16(static_cast<short>(255 - t.a))),
        force(_mm_set1_epi32(static_cast<int>(target.has_alpha() ? 0u : OPAQUE))),
        width(target.width()),
        tail(t, target) {}

  KALEIDRA_GLOW_INLINE __m128i half(__m128i v) const {
    const __m128i t = _mm_add_epi16(source_part, _mm_mullo_epi16(v, keep));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
  KALEIDRA_GLOW_INLINE __m128i over4(__m128i v) const {
    const __m128i zero = _mm_setzero_si128();
    return _mm_or_si128(_mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero))), force);
  }
  KALEIDRA_GLOW_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
    int64_t x = a;
    for (; x + 4 <= b; x += 4) {
      __m128i* p = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(p, over4(_mm_loadu_si128(p)));
    }
    if (x == b) return;
    if (width < 4) {
      tail.run(row, x, b);
      return;
    }
    // The last 1 to 3 pixels in a 4-pixel window that lies on the row; the window's other
    // pixels are written back as they were read.
    const int64_t s = std::min(x, width - 4);
    __m128i* p = reinterpret_cast<__m128i*>(row + s);
    const __m128i v = _mm_loadu_si128(p);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i mask = _mm_andnot_si128(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(x - s))),
                                          _mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(b - s))));
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(mask, over4(v)), _mm_andnot_si128(mask, v)));
  }
};
#endif

#if KALEIDRA_PARTICLES_AVX2
struct Avx2Painter {
  __m256i source_part, keep, force;
  int64_t width = 0;  // of the target: a short run's 8-pixel window must lie on its row

  KALEIDRA_GLOW_AVX2_INLINE Avx2Painter() : source_part(_mm256_setzero_si256()), keep(source_part), force(source_part) {}
  KALEIDRA_GLOW_AVX2_INLINE Avx2Painter(const Tint& t, const Surface& target)
      : source_part(_mm256_broadcastsi128_si256(source_lanes(t))),
        keep(_mm256_set1_epi16(static_cast<short>(255 - t.a))),
        force(_mm256_set1_epi32(static_cast<int>(target.has_alpha() ? 0u : OPAQUE))),
        width(target.width()) {}

  KALEIDRA_GLOW_AVX2_INLINE __m256i half(__m256i v) const {
    const __m256i t = _mm256_add_epi16(source_part, _mm256_mullo_epi16(v, keep));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
  }
  KALEIDRA_GLOW_AVX2_INLINE __m256i over8(__m256i v) const {
    const __m256i zero = _mm256_setzero_si256();
    // Unpacking and packing both work within each 128-bit half, so the pixels keep their order.
    return _mm256_or_si256(
        _mm256_packus_epi16(half(_mm256_unpacklo_epi8(v, zero)), half(_mm256_unpackhi_epi8(v, zero))), force);
  }
  KALEIDRA_GLOW_AVX2_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
    int64_t x = a;
    for (; x + 8 <= b; x += 8) {
      __m256i* p = reinterpret_cast<__m256i*>(row + x);
      _mm256_storeu_si256(p, over8(_mm256_loadu_si256(p)));
    }
    if (x == b) return;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    if (width < 8) {
      // The rest as one masked load and store: pixels past the run are not touched.
      int* p = reinterpret_cast<int*>(row + x);
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(b - x)), lane);
      _mm256_maskstore_epi32(p, mask, over8(_mm256_maskload_epi32(p, mask)));
      return;
    }
    // The last 1 to 7 pixels in an 8-pixel window that lies on the row, its other pixels
    // written back as they were read: a masked store is microcoded on some processors (AMD's
    // Zen 3), where it costs more than the blend.
    const int64_t s = std::min(x, width - 8);
    __m256i* p = reinterpret_cast<__m256i*>(row + s);
    const __m256i v = _mm256_loadu_si256(p);
    const __m256i mask = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(x - s)), lane),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(b - s)), lane));
    _mm256_storeu_si256(p, _mm256_blendv_epi8(v, over8(v), mask));
  }
};

// Sixteen pixels at a time, where the processor has AVX-512 (with its byte and word lanes): a
// row's last 1 to 15 pixels are one masked load and store, which neither read nor write the
// pixels left out, so no window has to lie on the row.
struct Avx512Painter {
  __m512i source_part, keep, force;

  KALEIDRA_GLOW_AVX512_INLINE Avx512Painter()
      : source_part(_mm512_setzero_si512()), keep(source_part), force(source_part) {}
  KALEIDRA_GLOW_AVX512_INLINE Avx512Painter(const Tint& t, const Surface& target)
      // The masked form: GCC 12's plain one passes its own header an undefined vector, then warns of it.
      : source_part(_mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), 0xFFFF, source_lanes(t))),
        keep(_mm512_set1_epi16(static_cast<short>(255 - t.a))),
        force(_mm512_set1_epi32(static_cast<int>(target.has_alpha() ? 0u : OPAQUE))) {}

  KALEIDRA_GLOW_AVX512_INLINE __m512i half(__m512i v) const {
    const __m512i t = _mm512_add_epi16(source_part, _mm512_mullo_epi16(v, keep));
    return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), 8);
  }
  KALEIDRA_GLOW_AVX512_INLINE __m512i over16(__m512i v) const {
    const __m512i zero = _mm512_setzero_si512();
    // Unpacking and packing both work within each 128-bit quarter, so the pixels keep their order.
    return _mm512_or_si512(
        _mm512_packus_epi16(half(_mm512_unpacklo_epi8(v, zero)), half(_mm512_unpackhi_epi8(v, zero))), force);
  }
  KALEIDRA_GLOW_AVX512_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
    int64_t x = a;
    for (; x + 16 <= b; x += 16) _mm512_storeu_si512(row + x, over16(_mm512_loadu_si512(row + x)));
    if (x == b) return;
    const __mmask16 on = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<unsigned>(b - x)));
    _mm512_mask_storeu_epi32(row + x, on, over16(_mm512_maskz_loadu_epi32(on, row + x)));
  }
};
#endif

// Where a glow surface lands on the target and which of its rows and columns lie on it.
struct Placement {
  int64_t ox = 0, oy = 0;      // the surface's top-left pixel on the target
  int64_t col0 = 0, col1 = 0;  // visible columns of the surface, [col0, col1)
  int64_t row0 = 0, row1 = 0;  // visible rows
};

// Rounded down, as the blit places a surface. False when nothing of the surface can show,
// also for NaN and positions so far out that no surface could reach the target.
KALEIDRA_GLOW_INLINE bool place(const Surface& target, int side, double x, double y, Placement& pl) {
  constexpr double FAR = 0x1.0p40;
  if (target.empty() || side < 1 || !(x > -FAR && x < FAR && y > -FAR && y < FAR)) return false;
  pl.ox = floor_small(x);
  pl.oy = floor_small(y);
  pl.col0 = std::max<int64_t>(0, -pl.ox);
  pl.col1 = std::min<int64_t>(side, target.width() - pl.ox);
  // Only the rows of the target's window: a band of the screen gets exactly its rows of the glow.
  pl.row0 = std::max<int64_t>(0, target.row_begin() - pl.oy);
  pl.row1 = std::min<int64_t>(side, target.row_end() - pl.oy);
  return pl.col0 < pl.col1 && pl.row0 < pl.row1;
}

KALEIDRA_GLOW_INLINE uint32_t* glow_row(Surface& target, const Placement& pl, int64_t sy) {
  // The whole target row: painters take target columns (surface column + ox).
  uint32_t* row = target.row(static_cast<int>(pl.oy + sy));
#if KALEIDRA_PARTICLES_SSE2
  // Rows of a glow lie a screen's width apart, too far for the hardware to guess: ask for the
  // next row while this one blends.
  if (sy + 1 < pl.row1) _mm_prefetch(reinterpret_cast<const char*>(row + target.pitch() + pl.ox + pl.col0), _MM_HINT_T0);
#endif
  return row;
}

// The rows of the circle's centre line k (k = sy - centre below it, centre - 1 - sy above).
KALEIDRA_GLOW_INLINE int64_t row_offset(int64_t sy, int64_t centre) { return sy >= centre ? sy - centre : centre - 1 - sy; }

// Rows of a glow lie a screen's width apart, too far apart for the hardware to guess: all of a
// small circle's rows are asked for at once, so that their misses overlap.
KALEIDRA_GLOW_INLINE void prefetch_disc(const Surface& target, const Placement& pl, int64_t centre, int64_t radius) {
#if KALEIDRA_PARTICLES_SSE2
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

// One circle: each row is one run.
template <class Painter>
KALEIDRA_GLOW_INLINE void blend_disc_rows(Surface& target, const Placement& pl, int64_t centre, int64_t radius,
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
KALEIDRA_GLOW_INLINE void blend_nested_rows(Surface& target, const Placement& pl, int64_t centre, int count,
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
#if KALEIDRA_PARTICLES_SSE2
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
KALEIDRA_GLOW_INLINE void blend_any_rows(Surface& target, const Placement& pl, int64_t centre, int count,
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

template <class Painter>
KALEIDRA_GLOW_INLINE void blend_plan(Surface& target, const GlowPlan& plan) {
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

// A trail segment's glow: one circle, nothing to choose per row.
struct DiscPlan {
  Placement at;
  int64_t centre = 0;
  int64_t radius = 0;
  Tint tint;
};

template <class Painter>
KALEIDRA_GLOW_INLINE void blend_disc_plan(Surface& target, const DiscPlan& plan) {
  blend_disc_rows(target, plan.at, plan.centre, plan.radius, Painter(plan.tint, target));
}

void blend_disc_scalar(Surface& target, const DiscPlan& plan) { blend_disc_plan<ScalarPainter>(target, plan); }
#if KALEIDRA_PARTICLES_SSE2
void blend_disc_sse2(Surface& target, const DiscPlan& plan) { blend_disc_plan<Sse2Painter>(target, plan); }
#endif
#if KALEIDRA_PARTICLES_AVX2
__attribute__((target("avx2"), flatten)) void blend_disc_avx2(Surface& target, const DiscPlan& plan) {
  blend_disc_plan<Avx2Painter>(target, plan);
}
#endif

#if KALEIDRA_PARTICLES_AVX2
__attribute__((target(KALEIDRA_GLOW_AVX512_TARGET), flatten)) void blend_disc_avx512(Surface& target,
                                                                                   const DiscPlan& plan) {
  blend_disc_plan<Avx512Painter>(target, plan);
}
#endif

void blend_plan_scalar(Surface& target, const GlowPlan& plan) { blend_plan<ScalarPainter>(target, plan); }
#if KALEIDRA_PARTICLES_SSE2
void blend_plan_sse2(Surface& target, const GlowPlan& plan) { blend_plan<Sse2Painter>(target, plan); }
#endif
#if KALEIDRA_PARTICLES_AVX2
// Flattened: the shared row loops and the painter's AVX2 code end up in one function.
__attribute__((target("avx2"), flatten)) void blend_plan_avx2(Surface& target, const GlowPlan& plan) {
  blend_plan<Avx2Painter>(target, plan);
}
#endif

#if KALEIDRA_PARTICLES_AVX2
__attribute__((target(KALEIDRA_GLOW_AVX512_TARGET), flatten)) void blend_plan_avx512(Surface& target,
                                                                                   const GlowPlan& plan) {
  blend_plan<Avx512Painter>(target, plan);
}
#endif

particle_detail::BlendLanes widest_lanes() {
#if KALEIDRA_PARTICLES_AVX2
  static const particle_detail::BlendLanes widest = [] {
    __builtin_cpu_init();  // harmless if done already; needed if asked before constructors ran
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2"))
      return particle_detail::BlendLanes::avx512;
    return __builtin_cpu_supports("avx2") ? particle_detail::BlendLanes::avx2 : particle_detail::BlendLanes::sse2;
  }();
  return widest;
#endif
#if KALEIDRA_PARTICLES_SSE2
  return particle_detail::BlendLanes::sse2;
#else
  return particle_detail::BlendLanes::scalar;
#endif
}

particle_detail::BlendLanes lanes_cap = particle_detail::BlendLanes::avx512;

particle_detail::BlendLanes lanes_in_use() {
  const particle_detail::BlendLanes widest = widest_lanes();
  return static_cast<int>(lanes_cap) < static_cast<int>(widest) ? lanes_cap : widest;
}

void blend_planned(Surface& target, const GlowPlan& plan) {
  switch (lanes_in_use()) {
#if KALEIDRA_PARTICLES_AVX2
    case particle_detail::BlendLanes::avx512:
      blend_plan_avx512(target, plan);
      return;
    case particle_detail::BlendLanes::avx2:
      blend_plan_avx2(target, plan);
      return;
#endif
#if KALEIDRA_PARTICLES_SSE2
    case particle_detail::BlendLanes::sse2:
      blend_plan_sse2(target, plan);
      return;
#endif
    default:
      blend_plan_scalar(target, plan);
      return;
  }
}

// A single circle centred at (centre, centre) of a side x side surface, as a trail segment's
// glow is. False when it leaves the target as it is.
bool plan_disc(const Surface& target, int side, int centre, int radius, Rgb color, int alpha, PointF at,
               DiscPlan& plan) {
  plan.tint = Tint(color, alpha);
  plan.radius = usable_radius(radius);
  plan.centre = centre;
  return plan.tint.visible() && plan.radius > 0 && place(target, side, at.x, at.y, plan.at);
}

void blend_disc(Surface& target, const DiscPlan& plan) {
  switch (lanes_in_use()) {
#if KALEIDRA_PARTICLES_AVX2
    case particle_detail::BlendLanes::avx512:
      blend_disc_avx512(target, plan);
      return;
    case particle_detail::BlendLanes::avx2:
      blend_disc_avx2(target, plan);
      return;
#endif
#if KALEIDRA_PARTICLES_SSE2
    case particle_detail::BlendLanes::sse2:
      blend_disc_sse2(target, plan);
      return;
#endif
    default:
      blend_disc_scalar(target, plan);
      return;
  }
}

// The glow surface's left or top edge as a damage rectangle takes it: rounded down, held
// within +-2^30.
int box_coord(double v) {
  constexpr double FAR = 0x1.0p30;
  return static_cast<int>(floor_small(std::clamp(v, -FAR, FAR)));
}

// The pixels a glow can change: its surface where the blit puts it.
Rect glow_box(int side, PointF at) {
  // NaN positions draw nothing: such a box is dropped.
  if (std::isnan(at.x) || std::isnan(at.y)) return Rect{0, 0, 0, 0};
  return Rect{box_coord(at.x), box_coord(at.y), side, side};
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

KALEIDRA_GLOW_INLINE bool plan_segment(const MagicParticle& particle, std::size_t i, std::size_t n, bool rose,
                                       SegmentPlan& seg) {
  // Over n, not n - 1: the oldest segment has progress 0 and the newest (n - 2) / n.
  seg.progress = static_cast<double>(i) / static_cast<double>(n);
  seg.size = particle.trail_sizes[i] * seg.progress * SEGMENT_SIZE_FACTOR;
  if (!(seg.size > MIN_SEGMENT_SIZE)) return false;
  const Rgba& recorded = particle.trail_colors[i];
  seg.color = Rgba(recorded.r, recorded.g, recorded.b, static_cast<int>(recorded.a * seg.progress));
  seg.line_width = rose ? std::max(2, static_cast<int>(seg.size * 1.1)) : std::max(1, static_cast<int>(seg.size));
  const double g = seg.size * GLOW_SIZE_FACTOR;
  seg.glow = g > MIN_GLOW_SIZE;
  if (seg.glow) {
    seg.glow_side = static_cast<int>(g * 4.0);
    seg.glow_radius = static_cast<int>(g * 2.0);
    seg.glow_alpha = static_cast<int>(seg.color.a * GLOW_ALPHA_FACTOR);
    // Centred (within a pixel) on the segment's start, not its middle.
    const PointF& start = particle.trail_positions[i];
    seg.glow_at = PointF{start.x - g * 2.0, start.y - g * 2.0};
  }
  return true;
}

}  // namespace

namespace particle_detail {

BlendLanes widest_blend_lanes() { return widest_lanes(); }

BlendLanes limit_blend_lanes(BlendLanes cap) {
  const BlendLanes before = lanes_cap;
  lanes_cap = cap;
  return before;
}

BlendLanes blend_lanes_in_use() { return lanes_in_use(); }

}  // namespace particle_detail

std::optional<TrailSegment> trail_segment(const MagicParticle& particle, std::size_t i) {
  const std::size_t n = trail_length(particle);
  if (i + 1 >= n) return std::nullopt;
  SegmentPlan plan;
  if (!plan_segment(particle, i, n, particle.choreography_phase == PHASE_ROSE, plan)) return std::nullopt;
  TrailSegment seg;
  seg.start = particle.trail_positions[i];
  seg.end = particle.trail_positions[i + 1];
  seg.progress = plan.progress;
  seg.size = plan.size;
  seg.color = plan.color;
  seg.line_width = plan.line_width;
  if (plan.glow) {
    Glow glow;
    glow.side = plan.glow_side;
    glow.center = plan.glow_radius;
    glow.color = Rgb{plan.color.r, plan.color.g, plan.color.b};
    glow.circles[0] = GlowCircle{plan.glow_radius, plan.glow_alpha};
    glow.circle_count = 1;
    glow.blit_position = plan.glow_at;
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
  GlowPlan plan;
  plan.count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  if (plan.count == 0 || !place(target, glow.side, glow.blit_position.x, glow.blit_position.y, plan.at)) return;
  plan.centre = glow.center;
  bool any = false;
  for (int k = 0; k < plan.count; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    const GlowCircle& c = glow.circles[ku];
    plan.radii[ku] = usable_radius(c.radius);
    plan.tints[ku] = Tint(glow.color, c.alpha);
    plan.visible[ku] = plan.tints[ku].visible();
    if (k > 0 && plan.radii[ku] > plan.radii[ku - 1]) plan.nested = false;
    any = any || (plan.visible[ku] && plan.radii[ku] > 0);
  }
  if (!any) return;
  blend_planned(target, plan);
}

namespace {

// Whether a line of this width between the two points can have pixels on the window's rows:
// its square caps reach width / 2 x sqrt 2 past the points, and a pixel's centre half a pixel.
// NaN ends are left to draw_line, which draws nothing for them.
KALEIDRA_GLOW_INLINE bool line_reaches_rows(const Surface& screen, PointF a, PointF b, int width) {
  const double reach = width + 2.0;
  return !(std::max(a.y, b.y) + reach < screen.row_begin() || std::min(a.y, b.y) - reach > screen.row_end());
}

// Whether a damage rectangle has rows in the window.
KALEIDRA_GLOW_INLINE bool box_reaches_rows(const Surface& screen, const Rect& box) {
  return box.w > 0 && box.h > 0 && static_cast<std::int64_t>(box.y) + box.h > screen.row_begin() &&
         box.y < screen.row_end();
}

void draw_particle(const MagicParticle& particle, Surface& screen, DamageMap* damage) {
  // Drawn in a band of the screen, most segments lie wholly in other bands: they are dropped
  // before any planning, or skip the line's set-up (the glow's placement drops them by
  // itself), and are left to those bands to mark. Each band marks whatever of its marks lies
  // in rows of tiles that meet its rows, so that the bands' marks together are the whole
  // screen's: an element that would mark a tile marks it from the band of some row of the
  // tile that the element reaches.
  const bool banded = screen.row_begin() > 0 || screen.row_end() < screen.height();
  const std::size_t n = trail_length(particle);
  const bool rose = particle.choreography_phase == PHASE_ROSE;
  SegmentPlan seg;
  DiscPlan disc;
  const double band_top = screen.row_begin(), band_bottom = screen.row_end();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const PointF& start = particle.trail_positions[i];
    const PointF& end = particle.trail_positions[i + 1];
    if (banded) {
      // Neither the line (its width at most 1.1 x its size, plus the caps' reach) nor the glow
      // (2 x 0.8 x its size around the start) nor their marks reach further from the ends
      // than twice the trail size and a few pixels; the size here is the segment's before its
      // progress, so never smaller. NaN ends fail both tests and go on to the full planning.
      const double reach = 2.0 * std::fabs(particle.trail_sizes[i]) + 4.0;
      if (std::max(start.y, end.y) + reach < band_top || std::min(start.y, end.y) - reach > band_bottom) continue;
    }
    if (!plan_segment(particle, i, n, rose, seg)) continue;
    const bool glow_shows = seg.glow && plan_disc(screen, seg.glow_side, seg.glow_radius, seg.glow_radius,
                                                  Rgb{seg.color.r, seg.color.g, seg.color.b}, seg.glow_alpha,
                                                  seg.glow_at, disc);
    // On the screen the line is opaque; its alpha only ever shows in the glow. The reach that
    // decides whether a band draws the line also takes in all of its marks.
    if (!banded || line_reaches_rows(screen, start, end, seg.line_width)) {
      draw_line(screen, seg.color, start, end, seg.line_width);
      if (damage != nullptr) damage->mark_line(start, end, seg.line_width, screen.row_begin(), screen.row_end());
    }
    if (glow_shows) {
      prefetch_disc(screen, disc.at, disc.centre, disc.radius);
      blend_disc(screen, disc);
    }
    if (seg.glow && damage != nullptr) {
      const Rect box = glow_box(seg.glow_side, seg.glow_at);
      if (!banded || box_reaches_rows(screen, box)) damage->mark(box);
    }
  }
  const Glow head = head_glow(particle);
  blend_glow(screen, head);
  if (damage != nullptr) {
    const Rect box = glow_box(head.side, head.blit_position);
    if (!banded || box_reaches_rows(screen, box)) damage->mark(box);
  }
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
