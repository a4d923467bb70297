// The step: the figure schedule, the advance, the bounded trail, pulsing sizes and alphas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "particle_test_util.h"
#include "particles/particle_colors.h"

namespace kaleidra {
namespace {

using testing::ParticleTest;
// Checks what one call of update(time) does to a particle. The time selects the figure through
// figure_at; a change of figure redraws phase offset and colour and empties the trail, after which
// the step advances the angle, computes pos and records one position, size and colour. The angle
// moves per call and not with time, so repeating the same time keeps a particle moving inside one
// figure, which many tests use. Random draws come from the shared rng(), and tests reseed it just
// before the step they replay.
constexpr double PI = std::numbers::pi;

class StepTest : public ParticleTest {};

TEST(FigureSchedule, FigureFromElapsedTime) {
  struct Case {
    double time;
    int figure;
  };
  // Each figure lasts 25 and the cycle 125. Negative times are divided with truncation toward zero
  // and then wrapped: -10 / 25 becomes 0 and stays figure 0, while -30 / 25 becomes -1 and wraps
  // to 4. The last entry exceeds a 32-bit int as a time, though its quotient of 125000002 does
  // not.
  const Case cases[] = {{0.0, 0},     {24.999, 0},  {25.0, 1},   {49.99, 1},  {50.0, 2},   {75.0, 3},
                        {100.0, 4},   {124.99, 4},  {125.0, 0},  {150.0, 1},  {-10.0, 0},  {-24.9, 0},
                        {-25.0, 4},   {-30.0, 4},   {-50.0, 3},  {-125.0, 0}, {-130.0, 0}, {-101.0, 1}, {1e7 + 25.0, 1},
                        {3.125e9 + 60.0, 2}};
  for (const Case& c : cases) EXPECT_EQ(figure_at(c.time), c.figure) << c.time;
}

TEST_F(StepTest, UpdateFollowsTheSchedule) {
  for (double time : {0.0, 24.999, 25.0, 50.0, 75.0, 100.0, 124.99, 125.0, -10.0, -30.0}) {
    MagicParticle p;
    p.update(time);
    EXPECT_EQ(p.choreography_phase, figure_at(time)) << time;
  }
}

TEST_F(StepTest, NoChangeInTheFirstFigureKeepsColourAndOffset) {
  MagicParticle p;
  const Rgb colour = p.base_color;
  const double offset = p.phase_offset;
  // The last time is 299 * 24.99 / 300 = 24.91, just short of the change at 25.
  for (int i = 0; i < 300; ++i) p.update(i * 24.99 / 300);
  EXPECT_EQ(p.choreography_phase, 0);
  EXPECT_EQ(p.base_color, colour);
  EXPECT_EQ(p.phase_offset, offset);
  EXPECT_EQ(p.trail_positions.size(), 100u);
}

TEST_F(StepTest, AJumpFrom20To80ChangesFigureOnce) {
  MagicParticle p;
  for (int i = 0; i < 30; ++i) p.update(20.0);
  const double angle = p.orbit_angle;

  // Seeded after the warm-up, since every step in the sway draws a depth side. The step to 80
  // enters the torus knot, whose position draws nothing, so only the draws of the change itself
  // remain.
  rng().seed(77);
  p.update(80.0);
  const double after = rng().random();

  rng().seed(77);
  const double offset = rng().uniform(0, 2 * PI);
  // The palettes start at figure 1, so figure 3 uses index 2. The offset is drawn before the
  // colour; the other order would give different values for both.
  const Rgb colour = PHASE_PALETTES[2][static_cast<std::size_t>(rng().randint(0, 4))];
  const double expected_after = rng().random();

  EXPECT_EQ(p.choreography_phase, 3);
  EXPECT_EQ(p.phase_offset, offset);
  EXPECT_EQ(p.base_color, colour);
  EXPECT_EQ(p.trail_positions.size(), 1u);
  EXPECT_EQ(p.orbit_angle, angle + p.orbit_speed);
  EXPECT_EQ(after, expected_after) << "one offset and one colour drawn, nothing for the figures skipped";
}

TEST_F(StepTest, BackToTheSwayTakesARandomHueColour) {
  MagicParticle p;
  p.update(110.0);  // the sphere
  rng().seed(31);
  p.update(130.0);
  rng().seed(31);
  // Discards the draw that the change spends on the phase offset, so that random_magic_color
  // starts from the same generator state as in update.
  rng().uniform(0, 2 * PI);
  const Rgb expected = random_magic_color();
  EXPECT_EQ(p.choreography_phase, 0);
  EXPECT_EQ(p.base_color, expected);
}

TEST_F(StepTest, AdvanceIsPerStepAndFasterInTheRose) {
  struct Case {
    double time;
    double factor;
  };
  for (const Case& c : {Case{10.0, 1.0}, Case{30.0, 1.0}, Case{60.0, 1.5}, Case{80.0, 1.0}, Case{110.0, 1.0}}) {
    MagicParticle p;
    const double start = p.orbit_angle;
    p.update(c.time);  // the step of a change already takes the new figure's rule
    EXPECT_DOUBLE_EQ(p.orbit_angle, start + p.orbit_speed * c.factor) << c.time;
    double expected = p.orbit_angle;
    // The time stands still, yet the angle must grow by one advance per call.
    for (int i = 0; i < 10; ++i) {
      p.update(c.time);
      expected += p.orbit_speed * c.factor;
    }
    EXPECT_DOUBLE_EQ(p.orbit_angle, expected) << c.time;
    EXPECT_GT(p.orbit_angle, start);
  }
}

TEST_F(StepTest, AdvanceNeverWrapsTheAngle) {
  MagicParticle p;
  p.orbit_angle = 6.28;
  p.orbit_speed = 0.01;
  // The rose advances by 1.5 * 0.01, taking the angle to 6.295, beyond 2 pi = 6.283. Wrapping it
  // would make the figures jump wherever they use a fraction of the angle, as the sphere does with
  // its half-speed turn.
  p.update(60.0);
  EXPECT_NEAR(p.orbit_angle, 6.295, 1e-12);
}

// Each step's newest entries, to hold the trail lists against.
struct Recorded {
  PointF position;
  double size;
  Rgba color;
};

TEST_F(StepTest, TrailIsTheLastStepsSinceTheChangeBoundedByTheLimit) {
  // Through ring, rose, torus knot and sphere: after every step the three lists are exactly
  // the newest min(steps since the change, limit) recordings, oldest first, in step.
  MagicParticle p;
  // A model of the unbounded trail: it keeps every recording since the last change, and the
  // particle's lists must equal its tail.
  std::vector<Recorded> since_change;
  int phase = p.choreography_phase;
  std::size_t longest_rose = 0, longest_other = 0;
  // 625 steps per figure: a full trail's lists move back to the start of their buffers
  // several times in each.
  for (int step = 0; step < 2500; ++step) {
    // Runs from 25 to 124.96, through figures 1 to 4. The first step already is a change, because
    // a new particle is in the sway.
    const double time = 25.0 + step * 0.04;
    const std::size_t before = p.trail_positions.size();
    p.update(time);
    // The figure is read back from the particle, so rounding of step * 0.04 near a boundary cannot
    // put the model out of step.
    if (p.choreography_phase != phase) {
      since_change.clear();
      phase = p.choreography_phase;
    }
    ASSERT_EQ(p.trail_sizes.size(), p.trail_positions.size());
    ASSERT_EQ(p.trail_colors.size(), p.trail_positions.size());
    ASSERT_FALSE(p.trail_positions.empty());
    since_change.push_back({p.trail_positions.back(), p.trail_sizes.back(), p.trail_colors.back()});
    EXPECT_EQ(p.pos, p.trail_positions.back());

    const std::size_t limit = phase == 2 ? 120 : 100;
    const std::size_t expected_length = std::min(since_change.size(), limit);
    ASSERT_EQ(p.trail_positions.size(), expected_length) << "step " << step;
    // On the step of a change the length rightly falls from 100 or 120 to 1, so the comparison
    // with the previous length holds only from the second recording on.
    if (since_change.size() > 1) {
      ASSERT_GE(p.trail_positions.size(), before) << "more than one entry dropped";
    }
    // Index of the oldest entry that should survive: after 300 recordings with a limit of 100, it
    // is 200.
    const std::size_t first = since_change.size() - expected_length;
    for (std::size_t j = 0; j < expected_length; ++j) {
      const Recorded& r = since_change[first + j];
      ASSERT_EQ(p.trail_positions[j], r.position) << "step " << step << " entry " << j;
      ASSERT_EQ(p.trail_sizes[j], r.size) << "step " << step << " entry " << j;
      ASSERT_EQ(p.trail_colors[j], r.color) << "step " << step << " entry " << j;
    }
    (phase == 2 ? longest_rose : longest_other) = std::max(phase == 2 ? longest_rose : longest_other, expected_length);
  }
  // Shows that both limits were really reached; otherwise the length checks above could pass on
  // short trails alone.
  EXPECT_EQ(longest_rose, 120u);
  EXPECT_EQ(longest_other, 100u);
}

TEST_F(StepTest, TheStepOfAChangeLeavesOneEntryEach) {
  // One start in each figure, so every transition is covered, including 110 to 135, which wraps
  // from the sphere to the sway. The 130 steps fill the trail past either limit first.
  for (double from : {10.0, 30.0, 60.0, 80.0, 110.0}) {
    MagicParticle p;
    for (int i = 0; i < 130; ++i) p.update(from);
    p.update(from + 25.0);
    EXPECT_EQ(p.trail_positions.size(), 1u) << from;
    EXPECT_EQ(p.trail_sizes.size(), 1u) << from;
    EXPECT_EQ(p.trail_colors.size(), 1u) << from;
    EXPECT_EQ(p.trail_positions[0], p.pos) << from;
  }
}

TEST_F(StepTest, TheRoseTrailStartsAgainAtTheKnotAndStaysAt100) {
  MagicParticle p;
  for (int i = 0; i < 200; ++i) p.update(60.0);
  EXPECT_EQ(p.trail_positions.size(), 120u);
  // 75 is the first instant of the torus knot. The change empties the list, so the lower limit
  // never has to cut a trail of 120 down to 100.
  p.update(75.0);
  EXPECT_EQ(p.trail_positions.size(), 1u);
  for (int i = 0; i < 300; ++i) {
    p.update(80.0);
    ASSERT_LE(p.trail_positions.size(), 100u);
  }
  EXPECT_EQ(p.trail_positions.size(), 100u);
}

TEST_F(StepTest, SizesAndAlphasByFigure) {
  struct Case {
    double time;
    double low, high;
    int alpha;
  };
  // The bounds are 4 * (1 ± depth), with a pulse depth of 0.3 for sway and ring, 0.5 for the rose
  // and 0.4 for torus knot and sphere.
  const Case cases[] = {{10.0, 2.8, 5.2, 180}, {30.0, 2.8, 5.2, 180}, {60.0, 2.0, 6.0, 220},
                        {80.0, 2.4, 5.6, 200}, {110.0, 2.4, 5.6, 200}};
  for (const Case& c : cases) {
    MagicParticle p;
    p.size = 4.0;
    double low = 1e9, high = -1e9;
    for (int i = 0; i < 3000; ++i) {
      p.update(c.time);
      const double s = p.trail_sizes.back();
      low = std::min(low, s);
      high = std::max(high, s);
      const Rgba& colour = p.trail_colors.back();
      ASSERT_EQ(colour.a, c.alpha) << c.time;
      for (int channel : {colour.r, colour.g, colour.b}) {
        ASSERT_GE(channel, 0);
        ASSERT_LE(channel, 255);
      }
    }
    EXPECT_EQ(p.size, 4.0) << "size never changes";
    EXPECT_GE(low, c.low - 1e-12) << c.time;
    EXPECT_LE(high, c.high + 1e-12) << c.time;
    // The pulse sweeps its whole range within 3000 steps.
    EXPECT_LT(low, c.low + 0.01) << c.time;
    EXPECT_GT(high, c.high - 0.01) << c.time;
  }
}

TEST_F(StepTest, PulseAndHueShiftAtWorkedAngles) {
  // The advanced angle a picks the pulse's peak: sin(4a), sin(8a), sin(6a) = 1.
  struct Case {
    double time;
    double a;       // orbit_angle after the advance
    double factor;  // advance per orbit_speed
    double size;    // recorded for size 4
    double hue_shift;
  };
  const Case cases[] = {{10.0, PI / 8, 1.0, 5.2, 30.0 * std::sin(PI / 4)},
                        {30.0, PI / 8, 1.0, 5.2, 30.0 * std::sin(PI / 4)},
                        {60.0, PI / 16, 1.5, 6.0, 40.0 * std::sin(3 * PI / 16)},
                        {80.0, PI / 12, 1.0, 5.6, 20.0 * std::sin(PI / 6)},
                        {110.0, PI / 12, 1.0, 5.6, 20.0 * std::sin(PI / 6)}};
  for (const Case& c : cases) {
    MagicParticle p;
    // Without this the update under test would be a change of figure for the later cases and would
    // replace the base_color set below.
    p.update(c.time);  // settle into the figure first
    p.size = 4.0;
    p.orbit_speed = 0.01;
    // Starts one advance short, so that the step lands on a; size and hue are taken from the angle
    // after the advance.
    p.orbit_angle = c.a - 0.01 * c.factor;
    p.base_color = Rgb{200, 100, 50};
    p.update(c.time);
    EXPECT_NEAR(p.trail_sizes.back(), c.size, 1e-9) << c.time;
    const Rgb shifted = MagicParticle::shift_color_hue(Rgb{200, 100, 50}, c.hue_shift);
    const Rgba& recorded = p.trail_colors.back();
    EXPECT_EQ((Rgb{recorded.r, recorded.g, recorded.b}), shifted) << c.time;
    // Writing the shifted colour back would make the shifts add up from step to step and drift
    // away from the base hue.
    EXPECT_EQ(p.base_color, (Rgb{200, 100, 50})) << "the trail colour is not written back";
  }
}

TEST_F(StepTest, PulseAndHueIgnoreThePhaseOffset) {
  MagicParticle a;
  a.update(30.0);
  // Copied once the ring is settled, so the next updates cause no change that would redraw the
  // offset. The ring draws nothing either, which leaves the offset as the sole difference between
  // the two.
  MagicParticle b = a;
  b.phase_offset = a.phase_offset + 1.0;
  a.update(30.0);
  b.update(30.0);
  EXPECT_EQ(a.trail_sizes.back(), b.trail_sizes.back());
  EXPECT_EQ(a.trail_colors.back(), b.trail_colors.back());
  EXPECT_NE(a.pos, b.pos);
}

TEST_F(StepTest, FixedFieldsKeepTheirConstructionValues) {
  MagicParticle p;
  const MagicParticle before = p;
  // Reaches 129.9, through all five figures and back into the sway. Colour, phase offset, angle
  // and trail are left out below because update changes them.
  for (int i = 0; i < 1300; ++i) p.update(i * 0.1);
  EXPECT_EQ(p.size, before.size);
  EXPECT_EQ(p.orbit_center, before.orbit_center);
  EXPECT_EQ(p.max_radius, before.max_radius);
  EXPECT_EQ(p.orbit_speed, before.orbit_speed);
  EXPECT_EQ(p.radius_variation, before.radius_variation);
  EXPECT_EQ(p.height_variation, before.height_variation);
  EXPECT_EQ(p.particle_id, before.particle_id);
}

}  // namespace
}  // namespace kaleidra
