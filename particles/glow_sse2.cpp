// The SSE2 glow blenders: four pixels at a time.
#include "core/cpu.h"

#if KALEIDRA_SSE2

#include <emmintrin.h>

#include "particles/glow_rows.h"

namespace kaleidra::glow_detail {

namespace {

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

  KALEIDRA_FORCE_INLINE __m128i half(__m128i v) const {
    const __m128i t = _mm_add_epi16(source_part, _mm_mullo_epi16(v, keep));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
  KALEIDRA_FORCE_INLINE __m128i over4(__m128i v) const {
    const __m128i zero = _mm_setzero_si128();
    return _mm_or_si128(_mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero))), force);
  }
  KALEIDRA_FORCE_INLINE void run(uint32_t* row, int64_t a, int64_t b) const {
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

void blend_disc_sse2(Surface& target, const DiscPlan& plan) { blend_disc_plan<Sse2Painter>(target, plan); }
void blend_plan_sse2(Surface& target, const GlowPlan& plan) { blend_plan<Sse2Painter>(target, plan); }

}  // namespace

const GlowBlenders SSE2_GLOW_BLENDERS = {&blend_plan_sse2, &blend_disc_sse2};

}  // namespace kaleidra::glow_detail

#endif
