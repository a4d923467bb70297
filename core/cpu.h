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

// How a kernel of eight-pixel groups writes the few pixels of a group that a run covers: a masked
// store, or a load, a blend and a plain store. The same pixels; which is quicker depends on the
// processor. The preferred one: masked on Intel's cores, blended elsewhere.
enum class EightStores { Masked, Blended };
EightStores preferred_eight_stores();

}  // namespace kaleidra::cpu

// What the build may use. KALEIDRA_SSE2: the SSE2 paths, compiled for the whole build (every
// x86-64 processor has SSE2). KALEIDRA_X86_VECTORS: the AVX2 and AVX-512 paths, compiled only into
// functions that carry the target attributes below, run only where best_isa() names them.
// The target strings are the features best_isa() checks before it names each set, and no others.
// AVX-512 means its foundation with the 128/256-bit forms (VL), the double- and quad-word forms
// (DQ), the byte and word lanes (BW) and the bit-manipulation instructions (BMI, BMI2) that build
// the masks; every processor with AVX-512 BW has the rest of these. The glows need DQ no more than
// the lines do, but one set means one probe and one answer.
#if defined(__SSE2__) || defined(_M_X64)
#define KALEIDRA_SSE2 1
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALEIDRA_X86_VECTORS 1
#define KALEIDRA_TARGET_AVX2 "avx2"
#define KALEIDRA_TARGET_AVX512 "avx2,avx512f,avx512vl,avx512dq,avx512bw,bmi,bmi2"
#endif
#endif

// Inlining the compiler may not decline: the kernels' small steps, whose worth is in running
// inside the loop that calls them. The AVX2 and AVX-512 forms also compile the function for that
// set, so that it may be inlined into that set's kernels.
#if defined(__GNUC__)
#define KALEIDRA_FORCE_INLINE inline __attribute__((always_inline))
#else
#define KALEIDRA_FORCE_INLINE inline
#endif
#if KALEIDRA_X86_VECTORS
#define KALEIDRA_AVX2_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX2), always_inline))
#define KALEIDRA_AVX512_INLINE inline __attribute__((target(KALEIDRA_TARGET_AVX512), always_inline))
#endif

// What a thread that spins on a flag does between two looks: tells the core it is waiting, which
// frees the core's other thread and spares the pipeline a wrong guess when the flag flips.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KALEIDRA_PAUSE() __builtin_ia32_pause()
#elif defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define KALEIDRA_PAUSE() _mm_pause()
#else
#define KALEIDRA_PAUSE() ((void)0)
#endif
