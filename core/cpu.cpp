/*
 * Finds the widest vector instruction set the processor offers and whether Intel made it, each
 * worked out on first use and then kept.
 */
#include "core/cpu.h"

namespace kaleidra::cpu {

namespace {

Isa probe() {
#if KALEIDRA_X86_VECTORS
  __builtin_cpu_init();  // needed when asked from a static constructor, harmless after
  // One missing feature rules this level out: with AVX-512F but no AVX-512VL, the AVX2 test below
  // decides.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") &&
      __builtin_cpu_supports("bmi2"))
    return Isa::Avx512;
  if (__builtin_cpu_supports("avx2")) return Isa::Avx2;
#endif
#if KALEIDRA_SSE2
  // Settled by the build, with no question to the processor.
  return Isa::Sse2;
#else
  return Isa::Scalar;
#endif
}

}  // namespace

Isa best_isa() {
  static const Isa best = probe();
  return best;
}

bool is_intel() {
#if KALEIDRA_X86_VECTORS
  static const bool intel = [] {
    __builtin_cpu_init();
    return __builtin_cpu_is("intel") != 0;
  }();
  return intel;
#else
  return false;
#endif
}

// Builds without the x86 vectors get Blended, as is_intel() is false there.
EightStores preferred_eight_stores() { return is_intel() ? EightStores::Masked : EightStores::Blended; }

}  // namespace kaleidra::cpu
