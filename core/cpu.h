// What the processor can do, asked once for the whole program: the one place that probes it.
// The vector paths of every layer choose their kernels from best_isa(), and the compiler may use
// for a vector path exactly the features its probe asks for (the target strings below).
#pragma once

namespace kaleidra::cpu {

// The instruction sets the vector paths are written for, narrowest first. Each one includes the
// ones before it.
enum class Isa { Scalar, Sse2, Avx2, Avx512 };

// The widest this build and this processor both have. Safe to call from static constructors.
Isa best_isa();

// Whether best_isa() includes `isa`.
inline bool has(Isa isa) { return static_cast<int>(isa) <= static_cast<int>(best_isa()); }

// The narrower of the two.
inline Isa narrower(Isa a, Isa b) { return static_cast<int>(a) < static_cast<int>(b) ? a : b; }

// Whether the processor is Intel's: its cores take a masked vector store about as fast as a plain
// one, where AMD's microcode it.
bool is_intel();

}  // namespace kaleidra::cpu

// The target attributes of the vector paths, for x86 builds with GCC or Clang: the features
// best_isa() checks before it names each set, and no others. AVX-512 means its foundation with
// the 128/256-bit forms (VL), the double- and quad-word forms (DQ), the byte and word lanes (BW)
// and the bit-manipulation instructions (BMI, BMI2) that build the masks; every processor with
// AVX-512 BW has the rest of these. The glows need DQ no more than the lines do, but one set
// means one probe and one answer.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALEIDRA_X86_VECTORS 1
#define KALEIDRA_TARGET_AVX2 "avx2"
#define KALEIDRA_TARGET_AVX512 "avx2,avx512f,avx512vl,avx512dq,avx512bw,bmi,bmi2"
#endif
