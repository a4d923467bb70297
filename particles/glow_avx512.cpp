// The AVX-512 glow blenders: sixteen pixels at a time.
#include "core/cpu.h"

#if KALEIDRA_X86_VECTORS

#include <immintrin.h>

#include "particles/glow_rows.h"

#define KALEIDRA_GLOW_AVX512_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX512)))

namespace kaleidra::glow_detail {

namespace {

// Sixteen pixels at a time, where the processor has AVX-512 (with its byte and word lanes): a
// row's last 1 to 15 pixels are one masked load and store, which neither read nor write the
// pixels left out, so no window has to lie on the row.
struct Avx512Painter {
  // Kept as unaligned vectors: a painter may live in a frame that gives it less than 64 bytes
  // of alignment (AddressSanitizer's stack for use-after-return detection does), and an aligned
  // spill there faults. In registers, where the blending keeps them, it makes no difference.
  __m512i_u source_part, keep, force;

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

// Flattened, as the AVX2 blenders are.
__attribute__((target(KALEIDRA_TARGET_AVX512), flatten)) void blend_plan_avx512(Surface& target,
                                                                              const GlowPlan& plan) {
  blend_plan<Avx512Painter>(target, plan);
}
__attribute__((target(KALEIDRA_TARGET_AVX512), flatten)) void blend_disc_avx512(Surface& target,
                                                                              const DiscPlan& plan) {
  blend_disc_plan<Avx512Painter>(target, plan);
}

}  // namespace

const GlowBlenders AVX512_GLOW_BLENDERS = {&blend_plan_avx512, &blend_disc_avx512};

}  // namespace kaleidra::glow_detail

#endif
