// What the prism marks as drawn covers every pixel its drawing changed: the faces' boxes and the
// outline with its width, also with the prism partly off the screen or cut by the near plane.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "gfx/damage.h"
#include "prism/heptagonal_prism.h"
#include "prism_test_support.h"
#include "tests/support/damage_cover.h"

namespace kaleidra {
namespace {

using prism_testing::marked_screen;
using prism_testing::marker_pixel;

class PrismDamage : public prism_testing::ViewMetricsTest {};

TEST_F(PrismDamage, EveryChangedPixelIsMarked) {
  use_display(800, 600);
  rng().seed(4);
  HeptagonalPrism prism;
  struct Pose {
    Vec3 pos, angle;
  };
  int poses = 0;
  for (const Pose& base : {Pose{{0, 50, 700}, {0.2, 0.5, 0}}, Pose{{0, -300, 600}, {0.8, 0.3, 0.1}},
                           Pose{{200, 100, 650}, {0.4, 1.2, 0.3}}, Pose{{0, 0, 100}, {0, 0, 0}},
                           Pose{{-520, 180, 420}, {0.1, 0.9, 2.0}}}) {
    for (int k = 0; k < 40; k += 3, ++poses) {
      SCOPED_TRACE(poses);
      const Vec3 angle{base.angle[0] + 0.014 * k * 7, base.angle[1] + 0.024 * k * 7, base.angle[2] + 0.008 * k * 7};
      Surface screen = marked_screen(800, 600);
      prism.draw(screen, base.pos, angle, 1.5 + k);
      DamageMap d(800, 600, 1);  // pixel tiles: no slack of a coarse grid
      prism.mark_drawn(d);
      int uncovered = 0, changed = 0;
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
          if (screen.row(y)[x] != marker_pixel(x, y)) {
            ++changed;
            uncovered += testing::covers_pixel(d, x, y) ? 0 : 1;
          }
      EXPECT_GT(changed, 0);
      ASSERT_EQ(uncovered, 0);
    }
  }
}

// What is marked depends on the plan only, so it is there as soon as the frame is prepared,
// before any band is painted, and it is what draw marks for the same frame.
TEST_F(PrismDamage, MarkedOnceTheFrameIsPrepared) {
  use_display(800, 600);
  HeptagonalPrism prism;
  for (const auto& [pos, angle] :
       {std::pair<Vec3, Vec3>{{0, 50, 700}, {0.2, 0.5, 0}}, std::pair<Vec3, Vec3>{{-520, 180, 420}, {0.1, 0.9, 2.0}},
        std::pair<Vec3, Vec3>{{0, 0, 100}, {0, 0, 0}}}) {
    Surface screen(800, 600, false);
    prism.draw(screen, pos, angle, 2.0);
    DamageMap drawn(800, 600, 1);
    prism.mark_drawn(drawn);
    // Another frame in between, so that the marks below cannot be left over from the draw.
    prism.prepare_draw({0, -300, 600}, {0.8, 0.3, 0.1}, 9.0);
    prism.prepare_draw(pos, angle, 2.0);
    DamageMap prepared(800, 600, 1);
    prism.mark_drawn(prepared);
    ASSERT_FALSE(drawn.empty());
    const std::vector<Rect> a(drawn.rects().begin(), drawn.rects().end());
    const std::vector<Rect> b(prepared.rects().begin(), prepared.rects().end());
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace kaleidra
