// Switches for the tests of the raster operations, not for the program: which of draw_line's
// kernels may run, so that every path is held to the same pixels on a processor that would
// take only the widest.
#pragma once

#include "core/cpu.h"
#include "gfx/line_kernels.h"

namespace kaleidra::raster_detail {

// The widest rows draw_line may take: one slice at a time (Scalar: the path of processors
// without SSE2), two (SSE2), four (AVX2) or eight (AVX-512), each only where the processor has
// it, and whether it has them. The tests limit draw_line to each in turn to hold them all to the
// same pixels; not meant to be switched while lines are being drawn.
bool line_lanes_available(cpu::Isa lanes);
void limit_line_lanes(cpu::Isa widest);

// The AVX2 kernels' stores (EightStores, line_kernels.h) from now on; never while lines are
// being drawn.
void use_line_stores(EightStores stores);

}  // namespace kaleidra::raster_detail
