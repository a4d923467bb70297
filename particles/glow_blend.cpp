// blend_glow, and the choice of the blenders, which the kernel start-up makes.
#include <algorithm>

#include "core/cpu.h"
#include "particles/glow_blend.h"
#include "particles/glow_rows.h"
#include "particles/particle_drawing.h"

namespace kaleidra {

namespace glow_detail {

constinit const HalfWidthTable HALF_WIDTHS{};

constinit const GlowBlenders* glow_blenders = &SCALAR_GLOW_BLENDERS;

// An instruction set this build has no blenders for falls through to the scalar ones, so the
// returned set can differ from the one asked for.
cpu::Isa choose_glow_blenders(cpu::Isa isa) {
  switch (isa) {
#if KALEIDRA_X86_VECTORS
    case cpu::Isa::Avx512: glow_blenders = &AVX512_GLOW_BLENDERS; return isa;
    case cpu::Isa::Avx2: glow_blenders = &AVX2_GLOW_BLENDERS; return isa;
#endif
#if KALEIDRA_SSE2
    case cpu::Isa::Sse2: glow_blenders = &SSE2_GLOW_BLENDERS; return isa;
#endif
    default: glow_blenders = &SCALAR_GLOW_BLENDERS; return cpu::Isa::Scalar;
  }
}

cpu::Isa glow_blenders_in_use() {
#if KALEIDRA_X86_VECTORS
  if (glow_blenders == &AVX512_GLOW_BLENDERS) return cpu::Isa::Avx512;
  if (glow_blenders == &AVX2_GLOW_BLENDERS) return cpu::Isa::Avx2;
#endif
#if KALEIDRA_SSE2
  if (glow_blenders == &SSE2_GLOW_BLENDERS) return cpu::Isa::Sse2;
#endif
  return cpu::Isa::Scalar;
}

}  // namespace glow_detail

void blend_glow(Surface& target, const Glow& glow) {
  using namespace glow_detail;
  GlowPlan plan;
  // A negative count becomes 0 and draws nothing; one too large stops at the circles the glow
  // holds.
  plan.count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  if (plan.count == 0 || !place(target, glow.side, glow.blit_position.x, glow.blit_position.y, plan.at)) return;
  plan.centre = glow.center;
  bool any = false;
  for (int k = 0; k < plan.count; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    const GlowCircle& c = glow.circles[ku];
    plan.radii[ku] = usable_radius(c.radius);
    plan.tints[ku] = Tint(glow.color, c.alpha);
    // An invisible circle stays in the plan: where it is the last drawn over a pixel, the row
    // loops leave that pixel untouched instead of showing the circle beneath.
    plan.visible[ku] = plan.tints[ku].visible();
    // Equal radii still count as nested. Radii 9, 5, 7 do not, because the third reaches outside
    // the second, so blend_plan then cuts each row at every span's ends.
    if (k > 0 && plan.radii[ku] > plan.radii[ku - 1]) plan.nested = false;
    any = any || (plan.visible[ku] && plan.radii[ku] > 0);
  }
  if (!any) return;
  glow_blenders->plan(target, plan);
}

}  // namespace kaleidra
