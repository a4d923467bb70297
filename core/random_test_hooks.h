// Switches for the tests of the random generator, not for the program: which of its ways of
// working out a block may run, so that each is held to std::mt19937_64.
#pragma once

#include "core/cpu.h"

namespace kaleidra::random_detail {

// The ways the generator can work out its blocks; all give the same numbers. The tests cap the
// lanes to hold each way against std::mt19937_64; a cap the processor can't run falls back to
// the next narrower way. Scalar, SSE2 and AVX2 ways; a cap of AVX-512 means AVX2.
bool lanes_available(cpu::Isa lanes);
void limit_lanes(cpu::Isa widest);
cpu::Isa lanes_in_use();

}  // namespace kaleidra::random_detail
