// The AVX-512 path of lines: eight slices at a time, runs of up to sixteen pixels as one store
// under a mask.
#include "core/cpu.h"

#if KALEIDRA_X86_VECTORS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "gfx/line_kernels.h"

namespace kaleidra::raster_detail {

namespace {

using std::int64_t;
using std::uint32_t;

// The same kernels eight slices at a time in AVX-512 lanes, where the processor has them: the
// same bounds, each worked out exactly as in Avx2Bounds (a multiply, then an add: the file is
// built without contraction, so no fused multiply-add stands in for them), and runs stored
// under a 16-lane mask. AVX-512's masked stores neither touch nor fault on the lanes left out,
// so a store of sixteen never writes a pixel beyond its run, on any processor.
// GCC 12's own AVX-512 header passes an undefined vector for the lanes a mask leaves alone, and
// then warns that it may be used: with every lane on it never is.
// (Clang has no such warning, and would warn of the unknown name.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
struct Avx512Bounds {
  // Plain doubles, broadcast where they are used (a broadcast load is free in AVX-512): an object
  // of 64-byte vectors would need a 64-byte aligned stack, which AddressSanitizer's frames and
  // mingw-w64's do not give.
  double a[4], m[4];
  double width_less_one, minor_last;

  KALEIDRA_AVX512_INLINE Avx512Bounds(const LineGeometry& g, int minor_size) {
    const KernelBounds bound = kernel_bounds(g);
    for (int k = 0; k < 4; ++k) {
      a[k] = bound.k[k]->a;
      m[k] = bound.k[k]->b;
    }
    width_less_one = static_cast<double>(g.width - 1);
    minor_last = static_cast<double>(minor_size - 1);
  }

  static constexpr int FLOOR = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  static constexpr int CEIL = _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC;

  // max(v, -L) gives -L for NaN, as in the other paths.
  static KALEIDRA_AVX512_INLINE __m512d value(double a, double b, __m512d i) {
    return _mm512_min_pd(
        _mm512_max_pd(_mm512_add_pd(_mm512_set1_pd(a), _mm512_mul_pd(_mm512_set1_pd(b), i)), _mm512_set1_pd(-0x1.0p30)),
        _mm512_set1_pd(0x1.0p30));
  }
  template <bool TIE>
  static KALEIDRA_AVX512_INLINE __m512d lower(double a, double b, __m512d i) {
    const __m512d x = value(a, b, i);
    if constexpr (TIE) return _mm512_roundscale_pd(x, CEIL);
    return _mm512_add_pd(_mm512_roundscale_pd(x, FLOOR), _mm512_set1_pd(1.0));
  }
  template <bool TIE>
  static KALEIDRA_AVX512_INLINE __m512d upper(double a, double b, __m512d i) {
    const __m512d x = value(a, b, i);
    if constexpr (TIE) return _mm512_roundscale_pd(x, FLOOR);
    return _mm512_sub_pd(_mm512_roundscale_pd(x, CEIL), _mm512_set1_pd(1.0));
  }

  KALEIDRA_AVX512_INLINE void ranges(__m512d i, __m256i& lo, __m256i& hi) const {
    __m512d a_lo = lower<TIE0>(a[0], m[0], i);
    __m512d a_hi = upper<TIE1>(a[1], m[1], i);
    a_hi = _mm512_max_pd(a_hi, _mm512_add_pd(a_lo, _mm512_set1_pd(width_less_one)));
    a_lo = _mm512_max_pd(a_lo, _mm512_setzero_pd());
    a_hi = _mm512_min_pd(a_hi, _mm512_set1_pd(minor_last));
    a_lo = _mm512_max_pd(a_lo, lower<TIE2>(a[2], m[2], i));
    a_hi = _mm512_min_pd(a_hi, upper<TIE3>(a[3], m[3], i));
    lo = _mm512_cvttpd_epi32(a_lo);
    hi = _mm512_cvttpd_epi32(a_hi);
  }
  KALEIDRA_AVX512_INLINE __m256i near(__m512d i) const {
    return _mm512_cvttpd_epi32(
        _mm512_min_pd(_mm512_max_pd(value(a[0], m[0], i), _mm512_setzero_pd()), _mm512_set1_pd(minor_last)));
  }
};

KALEIDRA_AVX512_INLINE __m512d avx512_slice_numbers(int64_t s) {
  return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(s)), _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
}

// Rows eight at a time; runs of up to sixteen pixels are one masked store.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX512))) void avx512_rows(Surface& target, const LineGeometry& g,
                                                                 int64_t s0, int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  const Avx512Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, minor_size);
  const __m512i value = _mm512_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  // As in avx2_rows: the next group's rows are asked for while this group is stored.
  constexpr int64_t AHEAD = 8;
  const __m512d ahead = _mm512_set1_pd(static_cast<double>(AHEAD));
  const __m512d step = _mm512_set1_pd(8.0);
  __m512d i = avx512_slice_numbers(s0);
  // Unaligned stores: mingw-w64 cannot promise a 32-byte aligned stack.
  int lo[8], n[8], at[8];
  uint32_t* row = target.row(static_cast<int>(s0));
  for (int64_t s = s0; s < s1; s += 8, i = _mm512_add_pd(i, step)) {
    __m256i l, h;
    bounds.ranges(i, l, h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo), l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(n), _mm256_sub_epi32(_mm256_add_epi32(h, _mm256_set1_epi32(1)), l));
    const int rows = static_cast<int>(std::min<int64_t>(8, s1 - s));
    if (s + AHEAD < s1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), bounds.near(_mm512_add_pd(i, ahead)));
      const int further = static_cast<int>(std::min<int64_t>(8, s1 - s - AHEAD));
      const uint32_t* p = row + AHEAD * pitch;
      for (int k = 0; k < further; ++k, p += pitch) _mm_prefetch(reinterpret_cast<const char*>(p + at[k]), _MM_HINT_T0);
    }
    for (int k = 0; k < rows; ++k, row += pitch) {
      const unsigned count = static_cast<unsigned>(n[k]);
      if (count - 1u < 16u) {
        _mm512_mask_storeu_epi32(row + lo[k], static_cast<__mmask16>(_bzhi_u32(0xFFFFu, count)), value);
      } else if (n[k] > 0) {
        fill_short_span(row + lo[k], n[k], v);
      }
    }
  }
}

// Columns of a thin shallow line sixteen at a time, each row the group covers one store under
// the mask of its columns there. As in avx2_columns the last group is moved left to end at the
// right edge, which needs a target 16 or more wide.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX512))) void avx512_columns(Surface& target,
                                                                    const LineGeometry& g, int64_t s0,
                                                                    int64_t s1, uint32_t v) {
  const Avx512Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, target.height());
  const __m512i value = _mm512_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  const int64_t last_base = target.width() - 16;
  const int row_begin = target.row_begin(), row_last = target.row_end() - 1;
  for (int64_t s = s0; s < s1; s += 16) {
    const int64_t base = std::min(s, last_base);
    __m256i l0, h0, l1, h1;
    bounds.ranges(avx512_slice_numbers(base), l0, h0);
    bounds.ranges(avx512_slice_numbers(base + 8), l1, h1);
    const __m512i lo = _mm512_inserti64x4(_mm512_castsi256_si512(l0), l1, 1);
    const __m512i hi = _mm512_inserti64x4(_mm512_castsi256_si512(h0), h1, 1);
    // Lanes base + k in [s, s1) only.
    const unsigned first = static_cast<unsigned>(s - base);
    const unsigned end = static_cast<unsigned>(std::min<int64_t>(16, s1 - base));
    const __mmask16 in = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, end) & ~_bzhi_u32(0xFFFFu, first));
    const int y0 = std::max(_mm512_mask_reduce_min_epi32(in, lo), row_begin);
    const int y1 = std::min(_mm512_mask_reduce_max_epi32(in, hi), row_last);
    if (y0 > y1) continue;
    uint32_t* p = target.row(y0) + base;
    for (int y = y0; y <= y1; ++y, p += pitch) {
      const __m512i yy = _mm512_set1_epi32(y);
      const __mmask16 on = _mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(in, lo, yy), yy, hi);
      _mm512_mask_storeu_epi32(p, on, value);
    }
  }
}

template <bool BY_COLUMNS, std::size_t... TIES>
constexpr std::array<LineKernel, 16> avx512_kernels(std::index_sequence<TIES...>) {
  if constexpr (BY_COLUMNS)
    return {&avx512_columns<(TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
  else
    return {&avx512_rows<(TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
}

}  // namespace

const LineKernels AVX512_LINE_KERNELS = {avx512_kernels<false>(std::make_index_sequence<16>()),
                                         avx512_kernels<true>(std::make_index_sequence<16>()), 16};

#pragma GCC diagnostic pop

}  // namespace kaleidra::raster_detail

#endif
