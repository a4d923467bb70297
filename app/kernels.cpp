/*
 * Narrows one instruction set for the whole program, hands it to the random, line and glow layers
 * in turn, then reads back what each holds.
 */
#include "app/kernels.h"

#include "core/random.h"
#include "gfx/line_kernels.h"
#include "particles/glow_blend.h"

namespace kaleidra {

namespace {

constinit bool chosen = false;

}  // namespace

KernelChoice init_kernels(const KernelCap& cap) {
  const cpu::Isa isa = cpu::narrower(cap.widest, cpu::best_isa());
  random_detail::choose_lanes(isa);
  raster_detail::choose_line_kernels(isa, cap.eight_stores);
  glow_detail::choose_glow_blenders(isa);
  // Set last, so kernels_chosen() turns true only after all three layers have chosen.
  chosen = true;
  return kernels_in_use();
}

bool kernels_chosen() { return chosen; }

KernelChoice kernels_in_use() {
  const raster_detail::LineKernelsInUse lines = raster_detail::line_kernels_in_use();
  return KernelChoice{random_detail::lanes_in_use(), lines.isa, glow_detail::glow_blenders_in_use(), lines.stores};
}

}  // namespace kaleidra
