/*
 * Paints the prism from one plan: each drawn face is built in surfaces the size of its box and
 * blitted in plan order, so later faces land over earlier ones and the outline over them all.
 */
#include "prism/prism_reference.h"

#include "core/color.h"
#include "gfx/raster.h"

namespace kaleidra {

void draw_reference(const HeptagonalPrism& prism, Surface& screen, const Vec3& camera_pos, const Vec3& camera_angle,
                    double time_value) {
  const PrismPlan plan = prism.plan_draw(camera_pos, camera_angle);
  for (const PlannedFace& face : plan.faces) {
    if (!face.drawn) continue;
    Surface texture = prism.create_pixel_texture(face.box.w, face.box.h, time_value, face.face_index);
    Surface mask(face.box.w, face.box.h, true);
    fill(mask, Rgba(0, 0, 0, 0));
    // The points count from the box's corner, not the screen's. In the multiply, white keeps the
    // texture's values and zero clears them outside the polygon.
    fill_polygon(mask, Rgba(255, 255, 255, 255), face.mask_points);
    blit_multiply(texture, mask, 0, 0);
    blit_alpha(screen, texture, face.box.x, face.box.y);
  }
  for (const auto& [from, to] : plan.outline) draw_line(screen, OUTLINE_COLOR, from, to, OUTLINE_WIDTH);
}

}  // namespace kaleidra
