// Blits: the alpha blend and the multiply, four pixels at a time in SSE2 lanes where the build has
// them, and the exact one-pixel blend and multiply they are held to.
#include <cmath>
#include <cstdint>
#include <functional>

#include "core/cpu.h"
#include "gfx/raster.h"
#include "gfx/blit_pixel.h"
#include "gfx/raster_math.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;
using raster_math::clamp_to_index;
using raster_math::clip_range;
using raster_math::OPAQUE;

namespace raster_detail {

uint32_t blend_pixel(uint32_t src, uint32_t dst, bool target_has_alpha) {
  // Four 8-bit channels spread into 16-bit lanes, blended at once. Per lane the sum is at most
  // 255 * 255 + 128, and round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8 for all such x.
  constexpr uint64_t LANES = 0x00FF00FF00FF00FFull;
  constexpr uint64_t HALF = 0x0080008000800080ull;
  const uint64_t a = src >> 24;
  // Alpha lane of the source set to 255: alpha out = (255 a + da (255 - a)) / 255.
  const uint64_t s = ((static_cast<uint64_t>(src) | (static_cast<uint64_t>(src) << 24)) & LANES) | (0xFFull << 48);
  const uint64_t d = (static_cast<uint64_t>(dst) | (static_cast<uint64_t>(dst) << 24)) & LANES;
  uint64_t t = s * a + d * (255 - a) + HALF;
  t = ((t + ((t >> 8) & LANES)) >> 8) & LANES;
  const uint32_t out = static_cast<uint32_t>(t | (t >> 24));
  return target_has_alpha ? out : (out | OPAQUE);
}

uint32_t multiply_pixel(uint32_t src, uint32_t dst, bool target_has_alpha) {
  auto mul = [](uint32_t t, uint32_t s) {
    const uint32_t v = t * s + 128;
    return (v + (v >> 8)) >> 8;
  };
  const uint32_t r = mul((dst >> 16) & 0xFF, (src >> 16) & 0xFF);
  const uint32_t g = mul((dst >> 8) & 0xFF, (src >> 8) & 0xFF);
  const uint32_t b = mul(dst & 0xFF, src & 0xFF);
  const uint32_t a = target_has_alpha ? mul(dst >> 24, src >> 24) : 0xFFu;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace raster_detail

namespace {

// The overlap of a source placed at (x, y) with the target, in both surfaces' coordinates.
struct BlitArea {
  int src_x, src_y, dst_x, dst_y, width, height;
};

bool blit_area(const Surface& target, const Surface& source, int64_t x, int64_t y, BlitArea& area) {
  if (target.empty() || source.empty()) return false;
  int64_t dx0, dx1, dy0, dy1;
  if (!clip_range(x, x + source.width(), target.width(), dx0, dx1)) return false;
  if (!clip_range(y, y + source.height(), target.height(), dy0, dy1)) return false;
  area = BlitArea{static_cast<int>(dx0 - x), static_cast<int>(dy0 - y), static_cast<int>(dx0),
                  static_cast<int>(dy0),     static_cast<int>(dx1 - dx0), static_cast<int>(dy1 - dy0)};
  return true;
}

bool shares_pixels(const Surface& a, const Surface& b) {
  if (a.empty() || b.empty()) return false;
  const uint32_t* a0 = a.data();
  const uint32_t* a1 = a.row(a.height() - 1) + a.width();
  const uint32_t* b0 = b.data();
  const uint32_t* b1 = b.row(b.height() - 1) + b.width();
  return std::less<>()(a0, b1) && std::less<>()(b0, a1);
}

}  // namespace

namespace {

#if KALEIDRA_SSE2
// Four pixels at once, each channel in a 16-bit lane; the same exact arithmetic as
// blend_pixel and multiply_pixel, checked against the reference for every input.
inline __m128i div255_round(__m128i v) {
  // v + 128 <= 65153 fits a lane: round(x / 255) = (x + 128 + ((x + 128) >> 8)) >> 8.
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

inline __m128i blend_half(__m128i s, __m128i d) {
  // Lanes B, G, R, A of two pixels; the weight is each pixel's alpha, and the source's own
  // alpha lane counts as 255 so that alpha out = a + da (255 - a) / 255.
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  const __m128i alpha_lane = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  const __m128i s255 = _mm_or_si128(s, alpha_lane);
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return div255_round(_mm_add_epi16(_mm_mullo_epi16(s255, a), _mm_mullo_epi16(d, inv)));
}

inline __m128i blend4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = blend_half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
  const __m128i hi = blend_half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
  return _mm_packus_epi16(lo, hi);
}

inline __m128i multiply4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = div255_round(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)));
  const __m128i hi = div255_round(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
  return _mm_packus_epi16(lo, hi);
}
#endif

void blend_row(uint32_t* d, const uint32_t* s, int n, bool target_alpha) {
  int i = 0;
#if KALEIDRA_SSE2
  const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(OPAQUE));
  const __m128i force = target_alpha ? _mm_setzero_si128() : alpha_mask;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i alphas = _mm_and_si128(sv, alpha_mask);
    // Glows are mostly clear at their corners and faces are runs of opaque blocks.
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, _mm_setzero_si128()));
    if (clear == 0xFFFF) continue;
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alpha_mask));
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    if (opaque == 0xFFFF) {
      _mm_storeu_si128(dp, sv);
    } else {
      _mm_storeu_si128(dp, _mm_or_si128(blend4(sv, _mm_loadu_si128(dp)), force));
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = s[i];
    if (p < 0x01000000u) continue;  // fully transparent: the target stays exactly as it was
    d[i] = p >= OPAQUE ? p : raster_detail::blend_pixel(p, d[i], target_alpha);
  }
}

void multiply_row(uint32_t* d, const uint32_t* s, int n, bool target_alpha, uint32_t force_source) {
  int i = 0;
#if KALEIDRA_SSE2
  const __m128i fs = _mm_set1_epi32(static_cast<int>(force_source));
  const __m128i fd = _mm_set1_epi32(static_cast<int>(target_alpha ? 0u : OPAQUE));
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), fs);
    __m128i* dp = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(dp, _mm_or_si128(multiply4(sv, _mm_loadu_si128(dp)), fd));
  }
#endif
  for (; i < n; ++i) d[i] = raster_detail::multiply_pixel(s[i] | force_source, d[i], target_alpha);
}

}  // namespace

void blit_alpha(Surface& target, const Surface& source, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (shares_pixels(target, source)) {
    const Surface copy(source);
    blit_alpha(target, copy, x, y);
    return;
  }
  BlitArea area;
  if (!blit_area(target, source, clamp_to_index(std::floor(x)), clamp_to_index(std::floor(y)), area)) return;
  for (int row = 0; row < area.height; ++row) {
    const uint32_t* s = source.row(area.src_y + row) + area.src_x;
    uint32_t* d = target.row(area.dst_y + row) + area.dst_x;
    if (!source.has_alpha()) {
      for (int i = 0; i < area.width; ++i) d[i] = s[i] | OPAQUE;
    } else {
      blend_row(d, s, area.width, target.has_alpha());
    }
  }
}

void blit_multiply(Surface& target, const Surface& source, int x, int y) {
  if (shares_pixels(target, source)) {
    const Surface copy(source);
    blit_multiply(target, copy, x, y);
    return;
  }
  BlitArea area;
  if (!blit_area(target, source, x, y, area)) return;
  const uint32_t force = source.has_alpha() ? 0u : OPAQUE;
  for (int row = 0; row < area.height; ++row) {
    multiply_row(target.row(area.dst_y + row) + area.dst_x, source.row(area.src_y + row) + area.src_x, area.width,
                 target.has_alpha(), force);
  }
}

}  // namespace kaleidra
