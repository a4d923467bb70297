// What a particle marks as drawn covers every pixel its drawing changed: lines with their caps,
// segment glows and the head glow at fractional positions, in every figure and with no trail.
#include <gtest/gtest.h>

#include <vector>

#include "core/color.h"
#include "gfx/damage.h"
#include "gfx/raster.h"
#include "particle_test_util.h"
#include "particles/particle_drawing.h"
#include "tests/support/damage_cover.h"

namespace kaleidra {
namespace {

class DamageMarks : public testing::ParticleTest {};

// Draws the particle alone on a background screen and counts changed pixels outside the marks.
int uncovered(const MagicParticle& p, Surface& screen) {
  fill(screen, BACKGROUND);
  // Pixel tiles: the marks themselves must cover, not the slack of a coarse grid.
  DamageMap d(screen.width(), screen.height(), 1);
  draw_marking(p, screen, d);
  int n = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (screen.get_pixel(x, y) != Rgba(BACKGROUND) && !testing::covers_pixel(d, x, y)) ++n;
  return n;
}

TEST_F(DamageMarks, EveryChangedPixelIsMarkedInEveryFigure) {
  use_display(1280, 720);
  Surface screen(1280, 720, false);
  std::vector<MagicParticle> particles(6);
  for (const double time : {10.0, 30.0, 60.0, 80.0, 110.0}) {
    SCOPED_TRACE(time);
    for (int frame = 0; frame < 125; ++frame) {
      for (MagicParticle& p : particles) p.update(time);
      // The first frames of a figure (no segment yet, or only thin ones) and full trails.
      if (frame < 4 || frame % 40 == 0) {
        for (const MagicParticle& p : particles) ASSERT_EQ(uncovered(p, screen), 0) << "frame " << frame;
      }
    }
  }
}

TEST_F(DamageMarks, DrawingMarkedIsTheSamePictureAsDraw) {
  use_display(640, 360);
  std::vector<MagicParticle> particles(4);
  for (int frame = 0; frame < 130; ++frame)
    for (MagicParticle& p : particles) p.update(60.0);
  Surface plain(640, 360, false), marked(640, 360, false);
  fill(plain, BACKGROUND);
  fill(marked, BACKGROUND);
  DamageMap d(640, 360);
  for (const MagicParticle& p : particles) {
    p.draw(plain);
    draw_marking(p, marked, d);
  }
  EXPECT_EQ(testing::difference(marked, plain), "");
}

}  // namespace
}  // namespace kaleidra
