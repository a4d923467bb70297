// The AVX2 glow blenders: eight pixels at a time.
#include "core/cpu.h"

#if KALEIDRA_X86_VECTORS

#include <immintrin.h>

#include "particles/glow_rows.h"

// Not forced inline: the row loops are shared templates, and only once flattened into an AVX2
// function may these be inlined into them.
#define KALEIDRA_GLOW_AVX2_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX2)))

namespace kaleidra::glow_detail {

namespace {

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

// Flattened: the shared row loops and the painter's AVX2 code end up in one function.
__attribute__((target(KALEIDRA_TARGET_AVX2), flatten)) void blend_plan_avx2(Surface& target, const GlowPlan& plan) {
  blend_plan<Avx2Painter>(target, plan);
}
__attribute__((target(KALEIDRA_TARGET_AVX2), flatten)) void blend_disc_avx2(Surface& target, const DiscPlan& plan) {
  blend_disc_plan<Avx2Painter>(target, plan);
}

}  // namespace

const GlowBlenders AVX2_GLOW_BLENDERS = {&blend_plan_avx2, &blend_disc_avx2};

}  // namespace kaleidra::glow_detail

#endif
