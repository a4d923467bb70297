// blend_glow, and the choice of the blenders: made once for this processor, switched only by
// the tests' cap.
#include <algorithm>

#include "core/cpu.h"
#include "particles/glow_blend.h"
#include "particles/glow_rows.h"
#include "particles/particle_drawing.h"
#include "particles/particle_test_hooks.h"

namespace kaleidra {

namespace glow_detail {

constinit const HalfWidthTable HALF_WIDTHS{};

namespace {

const GlowBlenders* blenders_for(cpu::Isa lanes) {
  switch (lanes) {
#if KALEIDRA_X86_VECTORS
    case cpu::Isa::Avx512: return &AVX512_GLOW_BLENDERS;
    case cpu::Isa::Avx2: return &AVX2_GLOW_BLENDERS;
#endif
#if KALEIDRA_SSE2
    case cpu::Isa::Sse2: return &SSE2_GLOW_BLENDERS;
#endif
    default: return &SCALAR_GLOW_BLENDERS;
  }
}

cpu::Isa lanes_cap = cpu::Isa::Avx512;

cpu::Isa lanes_in_use() { return cpu::narrower(lanes_cap, cpu::best_isa()); }

}  // namespace

const GlowBlenders* glow_blenders = blenders_for(lanes_in_use());

}  // namespace glow_detail

namespace particle_detail {

cpu::Isa widest_blend_lanes() { return cpu::best_isa(); }

cpu::Isa limit_blend_lanes(cpu::Isa cap) {
  const cpu::Isa before = glow_detail::lanes_cap;
  glow_detail::lanes_cap = cap;
  glow_detail::glow_blenders = glow_detail::blenders_for(glow_detail::lanes_in_use());
  return before;
}

cpu::Isa blend_lanes_in_use() { return glow_detail::lanes_in_use(); }

}  // namespace particle_detail

void blend_glow(Surface& target, const Glow& glow) {
  using namespace glow_detail;
  GlowPlan plan;
  plan.count = std::clamp(glow.circle_count, 0, static_cast<int>(glow.circles.size()));
  if (plan.count == 0 || !place(target, glow.side, glow.blit_position.x, glow.blit_position.y, plan.at)) return;
  plan.centre = glow.center;
  bool any = false;
  for (int k = 0; k < plan.count; ++k) {
    const auto ku = static_cast<std::size_t>(k);
    const GlowCircle& c = glow.circles[ku];
    plan.radii[ku] = usable_radius(c.radius);
    plan.tints[ku] = Tint(glow.color, c.alpha);
    plan.visible[ku] = plan.tints[ku].visible();
    if (k > 0 && plan.radii[ku] > plan.radii[ku - 1]) plan.nested = false;
    any = any || (plan.visible[ku] && plan.radii[ku] > 0);
  }
  if (!any) return;
  glow_blenders->plan(target, plan);
}

}  // namespace kaleidra
