// The portable glow blenders: one pixel at a time, four channels in the lanes of one integer.
#include "particles/glow_rows.h"

namespace kaleidra::glow_detail {

namespace {

void blend_disc_scalar(Surface& target, const DiscPlan& plan) { blend_disc_plan<ScalarPainter>(target, plan); }
void blend_plan_scalar(Surface& target, const GlowPlan& plan) { blend_plan<ScalarPainter>(target, plan); }

}  // namespace

const GlowBlenders SCALAR_GLOW_BLENDERS = {&blend_plan_scalar, &blend_disc_scalar};

}  // namespace kaleidra::glow_detail
