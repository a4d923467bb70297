// The glows painted straight onto the screen against the plain path (a cleared scratch
// surface, filled circles, one alpha blit), pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/raster.h"
#include "particle_test_util.h"
#include "particles/particle_drawing.h"
#include "particles/particle_reference.h"

namespace kaleidra {
namespace {

using testing::difference;
using testing::ParticleTest;

class FastDrawTest : public ParticleTest {};

// Doubling a 31-bit random number and adding a random lowest bit fills all 32 bits, so the top
// byte is noise too, even on a surface without alpha.
Surface random_surface(Random& r, int width, int height, bool has_alpha) {
  Surface s(width, height, has_alpha);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.row(y)[x] = static_cast<std::uint32_t>(r.randint(0, 0x7FFFFFFF)) * 2u + static_cast<std::uint32_t>(r.randint(0, 1));
  return s;
}

// Each round blends one glow onto two copies of the same noise picture, once with blend_glow and
// once by the plain path. The scratch surface is shared by all rounds, so make_glow_surface has to
// cope with what an earlier glow of another side left in it.
TEST_F(FastDrawTest, BlendGlowMatchesSurfaceAndBlitOnRandomGlows) {
  Random r;
  r.seed(424242);
  Surface scratch(0, 0, true);
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool target_alpha = r.randint(0, 3) == 0;
    const int width = r.randint(1, 40), height = r.randint(1, 40);
    Surface fast = random_surface(r, width, height, target_alpha);
    Surface plain = fast;
    Glow g;
    // Sides of -1 and 0 leave no box to draw in, and a centre from -6 to 36 can lie outside the
    // box, so circles are cut by the glow's own square as well as by the target.
    g.side = r.randint(-1, 34);
    g.center = r.randint(-6, 36);
    g.color = Rgb{r.randint(-20, 275), r.randint(-20, 275), r.randint(-20, 275)};
    g.circle_count = r.randint(0, 4);
    // Slots past circle_count get numbers as well, so a path that reads one circle too many can
    // show up as a difference.
    for (auto& c : g.circles) {
      c.radius = r.randint(-2, 24);
      // Mostly ordinary alphas, with 0, 255 and out-of-range values mixed in.
      const int pick = r.randint(0, 9);
      c.alpha = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? r.randint(-30, 300) : r.randint(1, 254);
    }
    // Whole, fractional and negative positions, some far off the target.
    g.blit_position = PointF{r.uniform(-45, 55), r.uniform(-45, 55)};
    if (r.randint(0, 5) == 0) g.blit_position.x = std::floor(g.blit_position.x);
    // A y of 0.4 becomes -0.5, which floors to -1 but truncates to 0, so the wrong rounding would
    // shift the glow by a row.
    if (r.randint(0, 5) == 0) g.blit_position.y = std::floor(g.blit_position.y) - 0.5;

    blend_glow(fast, g);
    make_glow_surface(scratch, g);
    blit_alpha(plain, scratch, g.blit_position.x, g.blit_position.y);
    ASSERT_EQ(difference(fast, plain), "") << "round " << round << " side " << g.side << " centre " << g.center
                                           << " circles " << g.circle_count << " at " << g.blit_position;
    ++compared;
  }
  EXPECT_EQ(compared, 4000);
}

// At an ordinary place this glow would show (radius 5, alpha 100 on a 20 x 20 screen), so an
// unchanged screen means that the position was turned away. None of the bad coordinates fits a
// 32-bit int, and converting one to it would be undefined behaviour.
TEST_F(FastDrawTest, HugeAndNonFinitePositionsDrawNothing) {
  Surface screen = testing::make_screen(20, 20, BACKGROUND);
  const Surface before = screen;
  Glow g;
  g.side = 10;
  g.center = 5;
  g.color = Rgb{255, 0, 0};
  g.circles[0] = GlowCircle{5, 100};
  g.circle_count = 1;
  for (PointF at : {PointF{NAN, 3}, PointF{3, INFINITY}, PointF{-1e300, 0}, PointF{0, 1e300}, PointF{3e9, 3e9}}) {
    g.blit_position = at;
    blend_glow(screen, g);
    EXPECT_EQ(difference(screen, before), "") << at;
  }
}

// Particles really stepped: every figure, trails of every length, glows cut by every edge.
TEST_F(FastDrawTest, DrawMatchesTheReferenceOnSteppedParticles) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    rng().seed(seed);
    // The figures overflow small screens (the perspective scales up to 1.25 from the corner).
    const int width = rng().randint(120, 400), height = rng().randint(90, 300);
    use_display(width, height);
    MagicParticle p;
    const double time = rng().uniform(-10, 140);
    const int steps = rng().randint(0, 160);
    for (int i = 0; i < steps; ++i) p.update(time);
    if (seed % 7 == 0) p.update(time + 25);  // just after a change: one entry
    // The noise has a generator of its own, so filling the background takes no numbers from the
    // shared rng().
    Random content;
    content.seed(seed);
    Surface fast = random_surface(content, width, height, false);
    Surface plain = fast;
    p.draw(fast);
    draw_reference(p, plain);
    ASSERT_EQ(difference(fast, plain), "") << "seed " << seed << " phase " << p.choreography_phase << " n "
                                           << p.trail_positions.size();
  }
}

TEST_F(FastDrawTest, AWholeFrameMatchesTheReference) {
  use_display(640, 360);
  std::vector<MagicParticle> particles(25);
  Surface fast = testing::make_screen(640, 360, BACKGROUND);
  Surface plain = fast;
  for (double time : {3.0, 30.0, 55.0, 80.0, 110.0}) {
    // The particles carry over from one time to the next, and 130 steps are more than the longest
    // trail kept, so entries from the previous time are gone before drawing.
    for (int frame = 0; frame < 130; ++frame)
      for (MagicParticle& p : particles) p.update(time);
    fast = testing::make_screen(640, 360, BACKGROUND);
    plain = fast;
    for (const MagicParticle& p : particles) {
      p.draw(fast);
      draw_reference(p, plain);
    }
    ASSERT_EQ(difference(fast, plain), "") << "at " << time;
    // Two blank screens would match as well, so this makes sure that something was painted.
    EXPECT_GT(testing::count_not(fast, BACKGROUND), 2000) << "at " << time;
  }
}

}  // namespace
}  // namespace kaleidra
