// Glows blended straight onto the target at every lane width this machine has (one pixel at a
// time, four, eight), each held to the plain path (a scratch surface, filled circles, one
// alpha blit) pixel for pixel: every radius of a small glow and some large ones, glows cut by
// each screen edge, every alpha, targets with and without alpha, nested and crossing circles.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/kernels.h"
#include "gfx/raster.h"
#include "particle_test_util.h"
#include "particles/glow_blend.h"
#include "particles/particle_drawing.h"
#include "particles/particle_reference.h"

namespace kaleidra {
namespace {

using cpu::Isa;
using testing::difference;

Surface noise_surface(Random& r, int width, int height, bool has_alpha) {
  Surface s(width, height, has_alpha);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.row(y)[x] = static_cast<std::uint32_t>(r.randint(0, 0x7FFFFFFF)) * 2u + static_cast<std::uint32_t>(r.randint(0, 1));
  return s;
}

// blend_glow on one copy, make_glow_surface + blit_alpha on the other; "" when they agree.
std::string compare_glow(const Surface& start, const Glow& g) {
  static Surface scratch(0, 0, true);
  Surface fast = start, plain = start;
  blend_glow(fast, g);
  make_glow_surface(scratch, g);
  blit_alpha(plain, scratch, g.blit_position.x, g.blit_position.y);
  std::string colours = difference(fast, plain);
  if (!colours.empty()) return colours;
  // A target without alpha shows no alpha, but its top byte is still stored: where the glow
  // blends, it leaves there what the reference does (opaque), whatever the byte held before.
  // (Around the glow the reference rewrites the box's pixels as they were, with that byte
  // opaque; the glow leaves them alone.)
  for (int y = 0; y < fast.height(); ++y)
    for (int x = 0; x < fast.width(); ++x)
      if (fast.row(y)[x] != start.row(y)[x] && fast.row(y)[x] != plain.row(y)[x]) {
        std::ostringstream os;
        os << "at (" << x << ", " << y << ") stored " << std::hex << fast.row(y)[x] << " instead of " << plain.row(y)[x];
        return os.str();
      }
  return "";
}

Glow disc(int radius, Rgb color, int alpha, PointF at) {
  Glow g;
  g.side = 2 * radius;
  g.center = radius;
  g.color = color;
  g.circles[0] = GlowCircle{radius, alpha};
  g.circle_count = 1;
  g.blit_position = at;
  return g;
}

std::string lanes_name(const ::testing::TestParamInfo<Isa>& info) {
  switch (info.param) {
    case Isa::Scalar:
      return "Scalar";
    case Isa::Sse2:
      return "Sse2";
    case Isa::Avx2:
      return "Avx2";
    case Isa::Avx512:
      return "Avx512";
  }
  return "Unknown";
}

class GlowLanesTest : public testing::ParticleTest, public ::testing::WithParamInterface<Isa> {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    if (init_kernels(KernelCap{GetParam()}).glows != GetParam()) GTEST_SKIP() << "this processor or build has no lanes this wide";
  }
  void TearDown() override {
    init_kernels();
    ParticleTest::TearDown();
  }
};

TEST_P(GlowLanesTest, TheCapChoosesThePath) { EXPECT_EQ(glow_detail::glow_blenders_in_use(), GetParam()); }

// Every radius up to 64 and a few large ones, inside the target and hanging over each edge and
// corner by various amounts, at whole and fractional positions.
TEST_P(GlowLanesTest, EveryRadiusInsideAndCutByEachEdge) {
  Random r;
  r.seed(9001);
  std::vector<int> radii;
  for (int radius = 1; radius <= 64; ++radius) radii.push_back(radius);
  for (int radius : {65, 90, 127, 128, 200, 254, 255, 256, 257, 300, 700}) radii.push_back(radius);
  for (int radius : radii) {
    for (bool target_alpha : {false, true}) {
      const int width = std::max(9, radius * 3 / 2 + r.randint(0, 9));
      const int height = std::max(7, radius + r.randint(0, 9));
      const Surface start = noise_surface(r, width, height, target_alpha);
      const double side = 2.0 * radius;
      const double fx = r.uniform(0, 1), fy = r.uniform(0, 1);
      // Inside where it fits, then over the left, right, top and bottom edges and the corners.
      const std::vector<PointF> places = {
          {(width - side) / 2 + fx, (height - side) / 2 + fy},
          {-side / 2 + fx, height / 2.0 - radius + fy},
          {width - side / 3 + fx, height / 2.0 - radius + fy},
          {width / 2.0 - radius + fx, -side / 2 - 1 + fy},
          {width / 2.0 - radius + fx, height - side / 2 + 1 + fy},
          {-radius - 0.5, -radius - 0.5},
          {width - radius + 0.0, height - radius + 0.0},
          {-3.0 + fx, height - side + 3 + fy},
      };
      for (std::size_t k = 0; k < places.size(); ++k) {
        const Glow g = disc(radius, Rgb{r.randint(0, 255), r.randint(0, 255), r.randint(0, 255)}, r.randint(1, 254),
                            places[k]);
        ASSERT_EQ(compare_glow(start, g), "")
            << "radius " << radius << " place " << k << " at " << g.blit_position << " on " << width << "x" << height
            << (target_alpha ? " with alpha" : "");
      }
    }
  }
}

// Each alpha, with colours at the channel limits and beyond them (the blit clamps), on targets
// with and without alpha: the rounding of the blend in every lane.
TEST_P(GlowLanesTest, EveryAlphaForSomeColours) {
  Random r;
  r.seed(77);
  const std::vector<Rgb> colours = {{0, 0, 0}, {255, 255, 255}, {255, 0, 128}, {3, 250, 77}, {-40, 300, 128}};
  for (bool target_alpha : {false, true}) {
    // 23 columns: rows of 1 to 13 pixels, whole 8s and 4s and every remainder.
    const Surface start = noise_surface(r, 23, 19, target_alpha);
    for (const Rgb& colour : colours)
      for (int alpha = -1; alpha <= 256; ++alpha) {
        const Glow g = disc(7, colour, alpha, PointF{3.5, 2.25});
        ASSERT_EQ(compare_glow(start, g), "") << "alpha " << alpha << " colour " << colour.r << "," << colour.g << ","
                                              << colour.b << (target_alpha ? " with alpha" : "");
      }
  }
}

// Head glows as the particles make them, at every size a particle can have and beyond, and
// hand-made nests with equal, missing and invisible circles.
TEST_P(GlowLanesTest, NestedCirclesMatchTheReference) {
  Random r;
  r.seed(5150);
  MagicParticle p;
  p.trail_positions.clear();
  p.trail_sizes.clear();
  p.trail_colors.clear();
  for (int phase = 0; phase < 5; ++phase) {
    for (double size = 0.2; size < 20.0; size += 0.37) {
      p.choreography_phase = phase;
      p.size = size;
      p.base_color = Rgb{r.randint(0, 255), r.randint(0, 255), r.randint(0, 255)};
      p.pos = PointF{r.uniform(-30, 150), r.uniform(-30, 110)};
      const Surface start = noise_surface(r, 120, 80, r.randint(0, 1) == 1);
      ASSERT_EQ(compare_glow(start, head_glow(p)), "") << "phase " << phase << " size " << size << " at " << p.pos;
    }
  }
  for (int round = 0; round < 1500; ++round) {
    Glow g;
    g.circle_count = r.randint(2, 4);
    int radius = r.randint(1, 70);
    for (int k = 0; k < g.circle_count; ++k) {
      const int pick = r.randint(0, 6);
      const int alpha = pick == 0 ? 0 : pick == 1 ? 255 : r.randint(1, 254);
      g.circles[static_cast<std::size_t>(k)] = GlowCircle{radius, alpha};
      radius = r.randint(0, 3) == 0 ? radius : std::max(-1, radius - r.randint(0, 20));
    }
    g.center = g.circles[0].radius + r.randint(-3, 3);
    g.side = std::max(1, 2 * g.center + r.randint(-4, 4));
    g.color = Rgb{r.randint(0, 255), r.randint(0, 255), r.randint(0, 255)};
    g.blit_position = PointF{r.uniform(-90, 110), r.uniform(-90, 70)};
    const Surface start = noise_surface(r, r.randint(1, 100), r.randint(1, 60), r.randint(0, 2) == 0);
    ASSERT_EQ(compare_glow(start, g), "") << "round " << round;
  }
}

// Anything a Glow can hold: sides and centres that cut the circles, circles in any order and
// overlapping, radii and alphas out of range, targets of a few pixels.
TEST_P(GlowLanesTest, AnyGlowMatchesTheReference) {
  Random r;
  r.seed(424242);
  for (int round = 0; round < 4000; ++round) {
    const bool target_alpha = r.randint(0, 3) == 0;
    const Surface start = noise_surface(r, r.randint(1, 40), r.randint(1, 40), target_alpha);
    Glow g;
    g.side = r.randint(-1, 34);
    g.center = r.randint(-6, 36);
    g.color = Rgb{r.randint(-20, 275), r.randint(-20, 275), r.randint(-20, 275)};
    g.circle_count = r.randint(-1, 5);
    for (auto& c : g.circles) {
      c.radius = r.randint(-2, 24);
      const int pick = r.randint(0, 9);
      c.alpha = pick == 0 ? 0 : pick == 1 ? 255 : pick == 2 ? r.randint(-30, 300) : r.randint(1, 254);
    }
    g.blit_position = PointF{r.uniform(-45, 55), r.uniform(-45, 55)};
    if (r.randint(0, 5) == 0) g.blit_position.x = std::floor(g.blit_position.x);
    if (r.randint(0, 5) == 0) g.blit_position.y = std::floor(g.blit_position.y) - 0.5;
    ASSERT_EQ(compare_glow(start, g), "") << "round " << round << " side " << g.side << " centre " << g.center
                                          << " circles " << g.circle_count << " at " << g.blit_position;
  }
}

// A particle stepped a random number of times at a random time, made for a display of random
// size (the view metrics follow it), and a screen of that size covered in noise.
struct SteppedParticle {
  MagicParticle particle;
  Surface screen;
};
SteppedParticle stepped_particle(std::uint64_t seed, Size smallest, Size largest) {
  const int width = rng().randint(smallest.width, largest.width), height = rng().randint(smallest.height, largest.height);
  set_view_metrics(width, height);
  SteppedParticle out{MagicParticle(), Surface()};
  const double time = rng().uniform(0, 140);
  const int steps = rng().randint(0, 150);
  for (int i = 0; i < steps; ++i) out.particle.update(time);
  Random content;
  content.seed(seed);
  out.screen = noise_surface(content, width, height, seed % 3 == 0);
  return out;
}

// Whole particles, lines and all: every figure, trails of every length, on a screen smaller
// than the figures so that glows hang over every edge.
TEST_P(GlowLanesTest, SteppedParticlesMatchTheReference) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    rng().seed(seed * 7919);
    SteppedParticle s = stepped_particle(seed, Size{120, 90}, Size{420, 320});
    const MagicParticle& p = s.particle;
    Surface& fast = s.screen;
    Surface plain = fast;
    p.draw(fast);
    draw_reference(p, plain);
    ASSERT_EQ(difference(fast, plain), "") << "seed " << seed << " phase " << p.choreography_phase;
  }
}

// Drawn through a band of rows, a particle gives exactly its whole drawing on those rows and
// leaves every other row alone; two bands that split the screen give the whole drawing.
TEST_P(GlowLanesTest, ParticlesDrawnThroughBandsMatchTheWholeDrawing) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    rng().seed(seed * 104729);
    const SteppedParticle s = stepped_particle(seed, Size{60, 2}, Size{300, 240});
    const MagicParticle& p = s.particle;
    const Surface& before = s.screen;
    const int width = before.width(), height = before.height();
    Surface whole = before;
    p.draw(whole);

    const int begin = rng().randint(0, height), end = rng().randint(begin, height);
    Surface band = before;
    band.set_row_window(begin, end);
    p.draw(band);
    Surface expected = before;
    for (int y = begin; y < end; ++y)
      for (int x = 0; x < width; ++x) expected.row(y)[x] = whole.row(y)[x];
    band.clear_row_window();
    ASSERT_EQ(difference(band, expected), "") << "seed " << seed << " rows " << begin << ".." << end;

    Surface halves = before;
    const int middle = rng().randint(0, height);
    halves.set_row_window(0, middle);
    p.draw(halves);
    halves.set_row_window(middle, height);
    p.draw(halves);
    halves.clear_row_window();
    ASSERT_EQ(difference(halves, whole), "") << "seed " << seed << " split at " << middle;
  }
}

// Any glow, head glows included, blended through a band: the band's rows of the whole blend.
TEST_P(GlowLanesTest, GlowsBlendedThroughABandKeepToItsRows) {
  Random r;
  r.seed(77);
  for (int i = 0; i < 1500; ++i) {
    const int width = r.randint(1, 70), height = r.randint(1, 70);
    const int radius = r.randint(1, 30);
    Glow g = disc(radius, Rgb{r.randint(0, 255), r.randint(0, 255), r.randint(0, 255)}, r.randint(0, 255),
                  PointF{r.uniform(-2.0 * radius, width), r.uniform(-2.0 * radius, height)});
    if (i % 3 == 0) {
      // Nested rings, as the head glow has.
      g.circle_count = 4;
      for (int k = 1; k < 4; ++k)
        g.circles[static_cast<std::size_t>(k)] =
            GlowCircle{std::max(0, g.circles[0].radius - k * r.randint(0, radius / 3 + 1)), r.randint(0, 255)};
    }
    const Surface before = noise_surface(r, width, height, i % 2 == 0);
    Surface whole = before;
    blend_glow(whole, g);
    const int begin = r.randint(0, height), end = r.randint(begin, height);
    Surface band = before;
    band.set_row_window(begin, end);
    blend_glow(band, g);
    band.clear_row_window();
    Surface expected = before;
    for (int y = begin; y < end; ++y)
      for (int x = 0; x < width; ++x) expected.row(y)[x] = whole.row(y)[x];
    ASSERT_EQ(difference(band, expected), "") << "glow " << i << " rows " << begin << ".." << end;
  }
}

TEST_P(GlowLanesTest, FarAndNonFinitePositionsDrawNothing) {
  Surface screen = testing::make_screen(20, 20, BACKGROUND);
  const Surface before = screen;
  Glow g = disc(5, Rgb{255, 0, 0}, 100, PointF{0, 0});
  for (PointF at : {PointF{NAN, 3}, PointF{3, INFINITY}, PointF{-INFINITY, 3}, PointF{-1e300, 0}, PointF{0, 1e300},
                    PointF{3e9, 3e9}, PointF{-0x1.0p40, 0}, PointF{0x1.0p52, 0}}) {
    g.blit_position = at;
    blend_glow(screen, g);
    EXPECT_EQ(difference(screen, before), "") << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, GlowLanesTest,
                         ::testing::Values(Isa::Scalar, Isa::Sse2, Isa::Avx2, Isa::Avx512),
                         lanes_name);

}  // namespace
}  // namespace kaleidra
