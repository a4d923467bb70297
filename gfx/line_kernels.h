// The kernels that write a line's pixels, one table per instruction set: line_scalar.cpp,
// line_sse2.cpp, line_avx2.cpp and line_avx512.cpp each only fill theirs, and draw_line
// (line.cpp) takes the tables the kernel start-up chose for this processor.
#pragma once

#include <array>
#include <cstdint>

#include "core/cpu.h"
#include "gfx/line_geometry.h"
#include "gfx/surface.h"

#if KALEIDRA_SSE2
#include <emmintrin.h>
#endif

namespace kaleidra::raster_detail {

// Writes value v on slices [s0, s1) of line g. Rows: the slices are already cut to the target's
// row window. Columns (a thin shallow line): every slice on the target, and the kernel keeps to
// the window's rows.
using LineKernel = void (*)(Surface& target, const LineGeometry& g, std::int64_t s0, std::int64_t s1,
                            std::uint32_t v);

// One instruction set's kernels, by the line's ties (line_ties). The vector kernels take only
// lines that lanes_apply to; the scalar ones take any.
struct LineKernels {
  std::array<LineKernel, 16> rows;
  std::array<LineKernel, 16> columns;
  // The column kernels need a target at least this wide; a narrower one takes the next table's.
  int columns_min_width;
};

// How the AVX2 kernels write a few pixels of a group of eight (cpu::EightStores). The AVX-512
// kernels always take their masked stores, which are quick wherever AVX-512 is.
using cpu::EightStores;
using cpu::preferred_eight_stores;

// For the kernel start-up (app/kernels.h): draw_line's kernels from now on, the widest within
// `isa` (which the processor must have): eight slices at a time (AVX-512), four (AVX2, with
// `stores`), two (SSE2) or one (Scalar: the path of processors without SSE2). Returns the set
// taken. Before any choice draw_line takes the one-slice kernels; never switched while lines
// are being drawn.
cpu::Isa choose_line_kernels(cpu::Isa isa, EightStores stores);
// The kernels draw_line takes now: their set, and the AVX2 kernels' stores (Masked where no AVX2
// kernel is in use).
struct LineKernelsInUse {
  cpu::Isa isa;
  EightStores stores;
};
LineKernelsInUse line_kernels_in_use();

extern const LineKernels SCALAR_LINE_KERNELS;
#if KALEIDRA_SSE2
extern const LineKernels SSE2_LINE_KERNELS;
#endif
#if KALEIDRA_X86_VECTORS
// Two ways of writing a few pixels of a group of eight (see EightStores).
extern const LineKernels AVX2_MASKED_LINE_KERNELS;
extern const LineKernels AVX2_BLENDED_LINE_KERNELS;
extern const LineKernels AVX512_LINE_KERNELS;
#endif

// The same kernel for every combination of ties.
constexpr std::array<LineKernel, 16> for_all_ties(LineKernel kernel) {
  std::array<LineKernel, 16> all{};
  for (LineKernel& k : all) k = kernel;
  return all;
}

// Whether the vector kernels take the line: its four half-planes all cut the slices, and the
// target is small enough that clamping at 2^30 instead of 2^40 cannot change a clipped range.
inline bool lanes_apply(const LineGeometry& g, std::int64_t minor_size) {
  constexpr std::int64_t SMALL = std::int64_t{1} << 28;
  return g.bounds[0].slope != 0.0 && g.bounds[2].slope != 0.0 && minor_size < SMALL && g.width < SMALL;
}

// A line's four bounds in the wide kernels' order: across-lower, across-upper, along-lower,
// along-upper (of each pair, the one with the rising slope first). The bounds and their ties
// are taken through this one order, so a kernel never pairs a bound with another's tie.
struct KernelBounds {
  const SliceBound* k[4];
};
inline KernelBounds kernel_bounds(const LineGeometry& g) {
  const SliceBound* b = g.bounds;
  const bool across = b[0].slope > 0.0, along = b[2].slope > 0.0;
  return {{across ? &b[0] : &b[1], across ? &b[1] : &b[0], along ? &b[2] : &b[3], along ? &b[3] : &b[2]}};
}

// Which of the line's bounds count a centre on them as inside, in the order of kernel_bounds.
inline unsigned line_ties(const LineGeometry& g) {
  const KernelBounds bound = kernel_bounds(g);
  return bound.k[0]->tie_inside | bound.k[1]->tie_inside << 1 | bound.k[2]->tie_inside << 2 |
         bound.k[3]->tie_inside << 3;
}

// A short run of one value: rows of trail segments are a handful of pixels, where a library
// fill's set-up costs more than the stores.
KALEIDRA_FORCE_INLINE void fill_short_span(std::uint32_t* p, std::int64_t n, std::uint32_t v) {
#if KALEIDRA_SSE2
  if (n >= 4) {
    const __m128i vv = _mm_set1_epi32(static_cast<int>(v));
    std::int64_t k = 0;
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), vv);
    // The tail as one more store that overlaps the last: it writes the same value twice.
    if (k < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), vv);
    return;
  }
#endif
  for (std::int64_t k = 0; k < n; ++k) p[k] = v;
}

}  // namespace kaleidra::raster_detail
