// draw_line: the set-up, the slices on the target and the window, then the kernel of the
// instruction set the kernel start-up chose (line_kernels.h).
#include <algorithm>
#include <cstdint>

#include "core/cpu.h"
#include "gfx/line_kernels.h"
#include "gfx/raster.h"
#include "gfx/raster_math.h"

namespace kaleidra {

using std::int64_t;
using std::uint32_t;

namespace raster_detail {

namespace {

// The kernel tables in use, widest first and the scalar one last: a target too narrow for a
// table's column groups takes the next table's.
struct LineKernelChoice {
  const LineKernels* tables[4] = {};
};

// The portable kernels until the kernel start-up chooses.
constinit LineKernelChoice line_kernels{{&SCALAR_LINE_KERNELS}};

}  // namespace

cpu::Isa choose_line_kernels(cpu::Isa isa, EightStores stores) {
  LineKernelChoice choice;
  int count = 0;
#if KALEIDRA_X86_VECTORS
  if (isa >= cpu::Isa::Avx512) choice.tables[count++] = &AVX512_LINE_KERNELS;
  if (isa >= cpu::Isa::Avx2)
    choice.tables[count++] = stores == EightStores::Blended ? &AVX2_BLENDED_LINE_KERNELS : &AVX2_MASKED_LINE_KERNELS;
#else
  (void)stores;
#endif
#if KALEIDRA_SSE2
  if (isa >= cpu::Isa::Sse2) choice.tables[count++] = &SSE2_LINE_KERNELS;
#endif
  choice.tables[count] = &SCALAR_LINE_KERNELS;
  line_kernels = choice;
  // Every set the build and the processor have has its table.
  return isa;
}

LineKernelsInUse line_kernels_in_use() {
  const LineKernels* widest = line_kernels.tables[0];
#if KALEIDRA_X86_VECTORS
  if (widest == &AVX512_LINE_KERNELS) widest = line_kernels.tables[1];
  const EightStores stores = widest == &AVX2_BLENDED_LINE_KERNELS ? EightStores::Blended : EightStores::Masked;
  if (line_kernels.tables[0] == &AVX512_LINE_KERNELS) return {cpu::Isa::Avx512, stores};
  if (widest == &AVX2_MASKED_LINE_KERNELS || widest == &AVX2_BLENDED_LINE_KERNELS) return {cpu::Isa::Avx2, stores};
#endif
#if KALEIDRA_SSE2
  if (widest == &SSE2_LINE_KERNELS) return {cpu::Isa::Sse2, EightStores::Masked};
#endif
  return {cpu::Isa::Scalar, EightStores::Masked};
}

}  // namespace raster_detail

void draw_line(Surface& target, Rgba color, PointF start, PointF end, int width) {
  using namespace raster_detail;
  LineGeometry g;
  if (!line_geometry_fast(target, start, end, width, g)) return;
  const uint32_t v = target.pixel_value(color);
  const int minor_size = g.by_columns ? target.height() : target.width();
  int64_t s0, s1;
  if (!line_slices(target, g, s0, s1)) return;
  // Only the rows of the window are written; every slice's range is worked out as on the whole
  // target, so a band shows exactly its rows of the whole line.
  const int row_begin = target.row_begin(), row_end = target.row_end();
  if (row_begin >= row_end) return;
  const bool lanes = lanes_apply(g, minor_size);
  if (g.by_columns) {
    // A column's rows are cut to the window. A thin line's pixel centres lie inside its
    // rectangle (one pixel across is never wider than the strip), so a line whose rectangle
    // keeps two rows clear of the window writes nothing in it.
    if (g.max_y + 2.0 < row_begin || g.min_y - 2.0 > row_end) return;
    const LineKernels* const* table = line_kernels.tables;
    if (lanes) {
      while (target.width() < (*table)->columns_min_width) ++table;
    }
    (lanes ? **table : SCALAR_LINE_KERNELS).columns[line_ties(g)](target, g, s0, s1, v);
    return;
  }
  s0 = std::max<int64_t>(s0, row_begin);
  s1 = std::min<int64_t>(s1, row_end);
  if (s0 >= s1) return;
  (lanes ? *line_kernels.tables[0] : SCALAR_LINE_KERNELS).rows[line_ties(g)](target, g, s0, s1, v);
}

}  // namespace kaleidra
