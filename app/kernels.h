// The one start-up of every layer's kernel tables: the random generator's block refill, the line
// kernels and the glow blenders, each chosen for the widest instruction set this processor has,
// or for a narrower cap. Every program calls it once at the top of main, before any thread; the
// tests call it again with each cap, so that every narrower path stays held to the same results.
// Until it runs, every table holds the portable kernels: correct, only slower. A Scene built
// while none has run makes the choice itself, so the program never draws a frame on them.
#pragma once

#include "core/cpu.h"

namespace kaleidra {

struct KernelCap {
  // Narrowed to cpu::best_isa().
  cpu::Isa widest = cpu::Isa::Avx512;
  // How the AVX2 line kernels write part of a group of eight pixels.
  cpu::EightStores eight_stores = cpu::preferred_eight_stores();
};

// What each layer took. A layer without a kernel of some set would take the next narrower one;
// today every layer has one of each.
struct KernelChoice {
  cpu::Isa random = cpu::Isa::Scalar;
  cpu::Isa lines = cpu::Isa::Scalar;
  cpu::Isa glows = cpu::Isa::Scalar;
  cpu::EightStores eight_stores = cpu::EightStores::Masked;
  bool operator==(const KernelChoice&) const = default;
};

// Chooses every table from now on; not while anything is drawn or drawing random numbers.
KernelChoice init_kernels(const KernelCap& cap = {});
// Whether init_kernels has run in this process.
bool kernels_chosen();
// The tables each layer holds now, read from the layers themselves: all portable before
// init_kernels.
KernelChoice kernels_in_use();

}  // namespace kaleidra
