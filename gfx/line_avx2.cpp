// The AVX2 path of lines: four slices at a time, runs of up to eight pixels as one store of
// eight, in two tables that differ in how such a store leaves the pixels it does not set.
#include "core/cpu.h"

#if KALEIDRA_X86_VECTORS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <utility>

#include "gfx/line_kernels.h"

namespace kaleidra::raster_detail {

namespace {

using std::int64_t;
using std::uint32_t;

// The four bounds of a line, four slices at a time in AVX2 lanes: the same a + b i (a multiply,
// then an add: no fused multiply-add is enabled here), the same clamp at 2^30 as the two-slice
// rows, the roundings by the rounding instruction. Which rounding a bound takes depends only on
// whether a tie counts as inside, so that is fixed per line (TIE_k for the bound k, in the order
// across-lower, across-upper, along-lower, along-upper) and each bound costs one rounding.
template <bool TIE0, bool TIE1, bool TIE2, bool TIE3>
struct Avx2Bounds {
  __m256d a[4], m[4];
  __m256d width_less_one, minor_last;

  KALEIDRA_AVX2_INLINE Avx2Bounds(const LineGeometry& g, int minor_size) {
    const KernelBounds bound = kernel_bounds(g);
    for (int k = 0; k < 4; ++k) {
      a[k] = _mm256_set1_pd(bound.k[k]->a);
      m[k] = _mm256_set1_pd(bound.k[k]->b);
    }
    width_less_one = _mm256_set1_pd(static_cast<double>(g.width - 1));
    minor_last = _mm256_set1_pd(static_cast<double>(minor_size - 1));
  }

  // max(v, -L) gives -L for NaN, as the clamp of the other paths does.
  static KALEIDRA_AVX2_INLINE __m256d value(__m256d a, __m256d b, __m256d i) {
    return _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(a, _mm256_mul_pd(b, i)), _mm256_set1_pd(-0x1.0p30)),
                         _mm256_set1_pd(0x1.0p30));
  }
  // ceil (tie inside) or floor + 1 (tie outside).
  template <bool TIE>
  static KALEIDRA_AVX2_INLINE __m256d lower(__m256d a, __m256d b, __m256d i) {
    const __m256d x = value(a, b, i);
    if constexpr (TIE) return _mm256_ceil_pd(x);
    return _mm256_add_pd(_mm256_floor_pd(x), _mm256_set1_pd(1.0));
  }
  // floor (tie inside) or ceil - 1 (tie outside).
  template <bool TIE>
  static KALEIDRA_AVX2_INLINE __m256d upper(__m256d a, __m256d b, __m256d i) {
    const __m256d x = value(a, b, i);
    if constexpr (TIE) return _mm256_floor_pd(x);
    return _mm256_sub_pd(_mm256_ceil_pd(x), _mm256_set1_pd(1.0));
  }

  // lo and hi of slices i (four of them); a slice is empty where lo > hi.
  KALEIDRA_AVX2_INLINE void ranges(__m256d i, __m128i& lo, __m128i& hi) const {
    __m256d a_lo = lower<TIE0>(a[0], m[0], i);
    __m256d a_hi = upper<TIE1>(a[1], m[1], i);
    // Across the line a slice spans at least `width` pixel centres.
    a_hi = _mm256_max_pd(a_hi, _mm256_add_pd(a_lo, width_less_one));
    a_lo = _mm256_max_pd(a_lo, _mm256_setzero_pd());
    a_hi = _mm256_min_pd(a_hi, minor_last);
    a_lo = _mm256_max_pd(a_lo, lower<TIE2>(a[2], m[2], i));
    a_hi = _mm256_min_pd(a_hi, upper<TIE3>(a[3], m[3], i));
    lo = _mm256_cvttpd_epi32(a_lo);
    hi = _mm256_cvttpd_epi32(a_hi);
  }
  // Where the line's lower edge across will be in slices i: for prefetching only.
  KALEIDRA_AVX2_INLINE __m128i near(__m256d i) const {
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(value(a[0], m[0], i), _mm256_setzero_pd()), minor_last));
  }
};

KALEIDRA_AVX2_INLINE __m256d avx2_slice_numbers(int64_t s) {
  // Slice numbers are below 2^28 here, so they and their steps by 4 are exact doubles.
  const double d = static_cast<double>(s);
  return _mm256_add_pd(_mm256_set1_pd(d), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
}

// Eight pixels from p on, where `on` is set: a masked store, or a load, a blend and a plain store.
// Both leave the other pixels as they were. A masked store is microcoded on AMD's Zen 3,
// where it costs more than the blend, and is the cheaper of the two on Intel's cores. The
// blend rewrites the pixels left alone with what they held, so only the thread that draws on
// these pixels may use it: the bands of a frame are whole rows each.
template <bool BLEND>
KALEIDRA_AVX2_INLINE void store_eight(uint32_t* p, __m256i on, __m256i value) {
  if constexpr (BLEND) {
    __m256i* q = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), value, on));
  } else {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), on, value);
  }
}

// Rows of a line that SlicePairStepper applies to, four at a time. A steep narrow line's runs
// change length from row to row (w or w + 1 pixels, as the edges cross pixel centres), too
// irregularly for a branch on the length to guess: runs of up to eight pixels are one store of
// eight under a mask, which writes only the run's pixels.
template <bool BLEND, bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX2))) void avx2_rows(Surface& target, const LineGeometry& g, int64_t s0,
                                               int64_t s1, uint32_t v) {
  const int minor_size = target.width();
  const Avx2Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, minor_size);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i value = _mm256_set1_epi32(static_cast<int>(v));
  const int64_t pitch = target.pitch();
  // Rows lie a screen's width apart, too far for the hardware to guess: each group of four asks
  // for the rows AHEAD further on where the line will cross them, so the misses overlap
  // instead of queueing behind the stores.
  constexpr int64_t AHEAD = 4;
  const __m256d ahead = _mm256_set1_pd(static_cast<double>(AHEAD));
  const __m256d step = _mm256_set1_pd(4.0);
  __m256d i = avx2_slice_numbers(s0);
  alignas(16) int lo[4], n[4], at[4];
  uint32_t* row = target.row(static_cast<int>(s0));
  for (int64_t s = s0; s < s1; s += 4, i = _mm256_add_pd(i, step)) {
    __m128i l, h;
    bounds.ranges(i, l, h);
    _mm_store_si128(reinterpret_cast<__m128i*>(lo), l);
    _mm_store_si128(reinterpret_cast<__m128i*>(n), _mm_sub_epi32(_mm_add_epi32(h, _mm_set1_epi32(1)), l));
    const int rows = static_cast<int>(std::min<int64_t>(4, s1 - s));
    if (s + AHEAD < s1) {
      _mm_store_si128(reinterpret_cast<__m128i*>(at), bounds.near(_mm256_add_pd(i, ahead)));
      const int further = static_cast<int>(std::min<int64_t>(4, s1 - s - AHEAD));
      const uint32_t* p = row + AHEAD * pitch;
      for (int k = 0; k < further; ++k, p += pitch) _mm_prefetch(reinterpret_cast<const char*>(p + at[k]), _MM_HINT_T0);
    }
    for (int k = 0; k < rows; ++k, row += pitch) {
      if (static_cast<unsigned>(n[k] - 1) < 8u && lo[k] <= minor_size - 8) {
        store_eight<BLEND>(row + lo[k], _mm256_cmpgt_epi32(_mm256_set1_epi32(n[k]), lanes), value);
      } else if (n[k] > 0) {
        fill_short_span(row + lo[k], n[k], v);
      }
    }
  }
}

// The columns of a thin shallow line, eight at a time: each column covers one or two rows, so
// the group touches a few rows, and each of those is one store of eight under the mask of the
// group's columns that cover it. The group never reaches past the right edge: the last one is
// moved left to end there (its columns before the range left out), which needs a target 8 or
// more wide.
template <bool BLEND, bool TIE0, bool TIE1, bool TIE2, bool TIE3>
__attribute__((target(KALEIDRA_TARGET_AVX2))) void avx2_columns(Surface& target, const LineGeometry& g, int64_t s0,
                                                  int64_t s1, uint32_t v) {
  const Avx2Bounds<TIE0, TIE1, TIE2, TIE3> bounds(g, target.height());
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i value = _mm256_set1_epi32(static_cast<int>(v));
  const __m256i none_lo = _mm256_set1_epi32(INT32_MAX);
  const __m256i none_hi = _mm256_set1_epi32(INT32_MIN);
  const int64_t pitch = target.pitch();
  const int64_t last_base = target.width() - 8;
  const int row_begin = target.row_begin(), row_last = target.row_end() - 1;
  // Groups start on whole multiples of eight columns, not at the line's first column: on a row
  // that starts on a cache line (a window's buffer does) each store of eight then lies in one
  // line, where a group from any column splits in two about half the time, and the split
  // stores showed in the live run's CPU. The first group takes only its columns from s0 on.
  for (int64_t g8 = s0 & ~int64_t{7}; g8 < s1; g8 += 8) {
    const int64_t s = std::max(g8, s0);
    const int64_t base = std::min(g8, last_base);
    __m128i l0, h0, l1, h1;
    bounds.ranges(avx2_slice_numbers(base), l0, h0);
    bounds.ranges(avx2_slice_numbers(base + 4), l1, h1);
    __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(l0), l1, 1);
    __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(h0), h1, 1);
    // Lanes base + k in [s, s1) only.
    const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s - base)), lanes),
                                           _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(s1 - base)), lanes));
    lo = _mm256_blendv_epi8(none_lo, lo, in);
    hi = _mm256_blendv_epi8(none_hi, hi, in);
    __m256i top = _mm256_min_epi32(lo, _mm256_permute2x128_si256(lo, lo, 1));
    top = _mm256_min_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(1, 0, 3, 2)));
    top = _mm256_min_epi32(top, _mm256_shuffle_epi32(top, _MM_SHUFFLE(2, 3, 0, 1)));
    __m256i bottom = _mm256_max_epi32(hi, _mm256_permute2x128_si256(hi, hi, 1));
    bottom = _mm256_max_epi32(bottom, _mm256_shuffle_epi32(bottom, _MM_SHUFFLE(1, 0, 3, 2)));
    bottom = _mm256_max_epi32(bottom, _mm256_shuffle_epi32(bottom, _MM_SHUFFLE(2, 3, 0, 1)));
    // The group's rows, kept to the window: its rows outside are neither written nor touched.
    const int y0 = std::max(_mm256_cvtsi256_si32(top), row_begin);
    const int y1 = std::min(_mm256_cvtsi256_si32(bottom), row_last);
    if (y0 > y1) continue;
    // lo - 1 < y and y < hi + 1, that is lo <= y <= hi.
    const __m256i below = _mm256_sub_epi32(lo, _mm256_set1_epi32(1));
    const __m256i above = _mm256_add_epi32(hi, _mm256_set1_epi32(1));
    uint32_t* p = target.row(y0) + base;
    for (int y = y0; y <= y1; ++y, p += pitch) {
      const __m256i yy = _mm256_set1_epi32(y);
      store_eight<BLEND>(p, _mm256_and_si256(_mm256_cmpgt_epi32(yy, below), _mm256_cmpgt_epi32(above, yy)), value);
    }
  }
}

template <bool BY_COLUMNS, bool BLEND, std::size_t... TIES>
constexpr std::array<LineKernel, 16> avx2_kernels(std::index_sequence<TIES...>) {
  if constexpr (BY_COLUMNS)
    return {&avx2_columns<BLEND, (TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
  else
    return {&avx2_rows<BLEND, (TIES & 1) != 0, (TIES & 2) != 0, (TIES & 4) != 0, (TIES & 8) != 0>...};
}

}  // namespace

const LineKernels AVX2_MASKED_LINE_KERNELS = {avx2_kernels<false, false>(std::make_index_sequence<16>()),
                                              avx2_kernels<true, false>(std::make_index_sequence<16>()), 8};
const LineKernels AVX2_BLENDED_LINE_KERNELS = {avx2_kernels<false, true>(std::make_index_sequence<16>()),
                                               avx2_kernels<true, true>(std::make_index_sequence<16>()), 8};

}  // namespace kaleidra::raster_detail

#endif
