// Construction and the five figures with the particles' own perspective.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "particle_test_util.h"
#include "particles/particle_colors.h"

namespace kaleidra {
namespace {

using testing::ParticleTest;
// Checks how a MagicParticle is constructed and where calculate_orbit_position puts it in figures
// 0 to 4: sway, ring, rose, torus knot and sphere. An expected point is built as centre plus
// offset and then multiplied as a whole by projection_scale(z), so depth shifts even the centre on
// screen. Construction and the sway both draw from the shared rng(), so tests that compare draws
// reseed it right where the comparison starts. The display must be set before a particle is built,
// because centre and radius are taken at that moment.
constexpr double PI = std::numbers::pi;

class OrbitTest : public ParticleTest {};

// The radius is 0.45 of the shorter side, so 601x1001 gives 0.45 * 601 = 270.45 although the
// display is upright. The centre is halved in whole pixels: 1365 / 2 becomes 682 and 767 / 2
// becomes 383.
TEST_F(OrbitTest, CentreAndRadiusComeFromTheDisplay) {
  struct Case {
    int width, height;
    PointI centre;
    double radius;
  };
  for (const Case& c : {Case{800, 600, {400, 300}, 270.0}, Case{1365, 767, {682, 383}, 345.15},
                        Case{1920, 1080, {960, 540}, 486.0}, Case{601, 1001, {300, 500}, 270.45}}) {
    use_display(c.width, c.height);
    const MagicParticle p;
    EXPECT_EQ(p.orbit_center, c.centre) << c.width << "x" << c.height;
    EXPECT_NEAR(p.max_radius, c.radius, 1e-9) << c.width << "x" << c.height;
  }
}

TEST_F(OrbitTest, LaterViewChangesDoNotMoveABuiltParticle) {
  const MagicParticle p;
  // A particle built after this call would get (960, 540) and 486; the existing one must keep the
  // values of 800x600.
  use_display(1920, 1080);
  EXPECT_EQ(p.orbit_center, (PointI{400, 300}));
  EXPECT_DOUBLE_EQ(p.max_radius, 270.0);
}

TEST_F(OrbitTest, ConstructionDrawsItsFieldsInOrder) {
  for (std::uint64_t seed : {1u, 7u, 99u, 123456u}) {
    rng().seed(seed);
    const MagicParticle p;
    // The first draw after construction. Comparing it with the replay's next draw catches an extra
    // or missing draw that no field would reveal.
    const double after = rng().random();

    // Replays the constructor by hand from the same seed. The order of the lines below is the
    // contract: swapping two draws would change the fields of every seeded particle.
    rng().seed(seed);
    const double hue = rng().uniform(0, 360);
    const double sat = 0.8 + rng().random() * 0.2;
    const double val = 0.8 + rng().random() * 0.2;
    const double size = rng().uniform(3, 8);
    const double angle = rng().uniform(0, 2 * PI);
    const double speed = rng().uniform(0.008, 0.015);
    const double offset = rng().uniform(0, 2 * PI);
    const double rv = rng().uniform(0.7, 1.3);
    const double hv = rng().uniform(0.5, 1.5);
    const int id = rng().randint(0, 1000);
    const double side = rng().random();  // the sway's depth side for pos
    const double expected_after = rng().random();

    EXPECT_EQ(p.base_color, hsv_to_rgb(hue, sat, val));
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.orbit_angle, angle);
    EXPECT_EQ(p.orbit_speed, speed);
    EXPECT_EQ(p.phase_offset, offset);
    EXPECT_EQ(p.radius_variation, rv);
    EXPECT_EQ(p.height_variation, hv);
    EXPECT_EQ(p.particle_id, id);
    // pos is the sway point on the side that the next draw chose, and nothing more was drawn.
    const double t = angle + offset;
    // Depth is a fixed layer at 0.6 R on the drawn side plus a swing of up to 0.4 R times hv. The
    // sway has no sideways offset, hence the bare 400 in the x check.
    const double z = 270.0 * 0.6 * (side > 0.5 ? 1 : -1) + std::sin(2 * t) * 270.0 * 0.4 * hv;
    const double s = projection_scale(z);
    EXPECT_NEAR(p.pos.x, 400 * s, 1e-9);
    EXPECT_NEAR(p.pos.y, (300 + std::cos(1.5 * t) * 270.0 * 0.8 * rv) * s, 1e-9);
    EXPECT_EQ(after, expected_after) << "construction made more or fewer draws";
  }
}

TEST_F(OrbitTest, NewParticleIsInTheSwayWithNoTrail) {
  MagicParticle p;
  EXPECT_EQ(p.choreography_phase, 0);
  EXPECT_TRUE(p.trail_positions.empty());
  EXPECT_TRUE(p.trail_sizes.empty());
  EXPECT_TRUE(p.trail_colors.empty());
  // pos is one of the two points the sway gives for this state.
  std::set<std::pair<double, double>> sway_points;
  // The state stays fixed, so only the side drawn in each call can vary. With 200 draws both sides
  // turn up practically for certain, and the exact doubles in the set collapse to two points only
  // if equal sides give bit-identical results.
  for (int i = 0; i < 200; ++i) {
    const PointF q = p.calculate_orbit_position(0);
    sway_points.insert({q.x, q.y});
  }
  EXPECT_EQ(sway_points.size(), 2u);
  EXPECT_TRUE(sway_points.count({p.pos.x, p.pos.y}));
}

TEST_F(OrbitTest, FieldsDrawnWithinTheirRanges) {
  // Ordered, so begin and rbegin give the smallest and largest id seen. Unlike the uniform draws,
  // whose upper bound is excluded, the id may equal its upper bound of 1000.
  std::set<int> ids;
  for (int i = 0; i < 3000; ++i) {
    const MagicParticle p;
    ASSERT_GE(p.size, 3.0);
    ASSERT_LT(p.size, 8.0);
    ASSERT_GE(p.orbit_angle, 0.0);
    ASSERT_LT(p.orbit_angle, 2 * PI);
    ASSERT_GE(p.orbit_speed, 0.008);
    ASSERT_LT(p.orbit_speed, 0.015);
    ASSERT_GE(p.phase_offset, 0.0);
    ASSERT_LT(p.phase_offset, 2 * PI);
    ASSERT_GE(p.radius_variation, 0.7);
    ASSERT_LT(p.radius_variation, 1.3);
    ASSERT_GE(p.height_variation, 0.5);
    ASSERT_LT(p.height_variation, 1.5);
    ASSERT_GE(p.particle_id, 0);
    ASSERT_LE(p.particle_id, 1000);
    ids.insert(p.particle_id);
  }
  // Both ends of 0..1000 are reachable: 3000 draws miss a given id with probability ~5%,
  // so look at the spread rather than at the exact ends.
  EXPECT_LE(*ids.begin(), 5);
  // Six ids, 995 to 1000, satisfy this; missing them all in 3000 draws has a chance of about
  // (995/1001)^3000, or 2 in 100 million.
  EXPECT_GE(*ids.rbegin(), 995);
}

// A particle with every field that the figures read set by hand.
MagicParticle figure_particle(int phase, double orbit_angle, double phase_offset, double rv = 1.0, double hv = 1.0,
                              int particle_id = 0) {
  // Construction consumes draws, so a test that counts them must seed after calling this helper.
  // Centre and radius still come from the current display, and pos keeps the point computed at
  // construction, not one for the fields set below.
  MagicParticle p;
  p.choreography_phase = phase;
  p.orbit_angle = orbit_angle;
  p.phase_offset = phase_offset;
  p.radius_variation = rv;
  p.height_variation = hv;
  p.particle_id = particle_id;
  return p;
}

TEST_F(OrbitTest, FigurePointsOnAn800By600Display) {
  struct Case {
    const char* name;
    int phase;
    double orbit_angle, phase_offset;
    int particle_id;
    PointF expected;
  };
  // R is 270 and the scale at depth 0 is 1.25, so the ring gives (400 + 0.9 * 270) * 1.25 =
  // 803.75. Sphere ids wrap modulo 25: 1000 lands on idx 0 and 999 on idx 24. These are the poles,
  // where the turn has no radius to act on, so angle and offset may be anything.
  const Case cases[] = {
      {"ring at t = 0", 1, 0.0, 0.0, 0, {803.75, 375.0}},
      {"ring, angle and offset cancelling", 1, 0.75, -0.75, 0, {803.75, 375.0}},
      {"rose at t = 0", 2, 0.0, 0.0, 0, {783.5, 375.0}},
      {"torus knot, offset entering twice", 3, 0.0, PI / 2, 0, {668.75, 375.0}},
      {"sphere idx 0", 4, 0.0, 0.0, 0, {500.0, 678.75}},
      {"sphere idx 0 from id 25", 4, 1.3, 0.4, 25, {500.0, 678.75}},
      {"sphere idx 0 from id 50", 4, 17.0, 2.0, 50, {500.0, 678.75}},
      {"sphere idx 0 from id 1000", 4, 3.0, 5.0, 1000, {500.0, 678.75}},
      {"sphere idx 24", 4, 0.0, 0.0, 24, {500.0, 71.25}},
      {"sphere idx 24 from id 999", 4, 2.5, 1.0, 999, {500.0, 71.25}},
  };
  for (const Case& c : cases) {
    const MagicParticle p = figure_particle(c.phase, c.orbit_angle, c.phase_offset, 1.0, 1.0, c.particle_id);
    const PointF q = p.calculate_orbit_position(0);
    EXPECT_NEAR(q.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(q.y, c.expected.y, 1e-9) << c.name;
  }
}

TEST_F(OrbitTest, TimeOffsetAddsToTheFigureParameter) {
  // Ring at t = pi / 2: straight below the centre at depth sin(3 pi / 2) R 0.2 = -54.
  const MagicParticle p = figure_particle(1, 0.5, 0.25);
  // The parameter is the sum of angle, offset and argument: 0.5 + 0.25 + pi/2 - 0.75 = pi/2.
  const PointF q = p.calculate_orbit_position(PI / 2 - 0.75);
  const double s = 500.0 / 454.0;
  EXPECT_NEAR(q.x, 400 * s, 1e-9);
  EXPECT_NEAR(q.y, (300 + 243) * s, 1e-9);
}

TEST_F(OrbitTest, SwayAtZeroIsTheSameOnBothDepthSides) {
  // At t = 0 the swing sin(2t) vanishes and leaves z = +162 or -162, which project alike because
  // only |z| counts. The height is (300 + 216) * 500 / 562 = 459.07.
  const MagicParticle p = figure_particle(0, 0.0, 0.0);
  for (int i = 0; i < 100; ++i) {
    const PointF q = p.calculate_orbit_position(0);
    // |z| = 162 either way: scale 500 / 562.
    ASSERT_NEAR(q.x, 355.8718861, 1e-6);
    ASSERT_NEAR(q.y, 459.0747331, 1e-6);
  }
}

TEST_F(OrbitTest, SwayJumpsBetweenTwoDepthLayers) {
  // Here sin(2t) = 1 adds 108 to either layer: 162 + 108 = 270 gives scale 500 / 670 and x =
  // 298.51, while -162 + 108 = -54 gives 500 / 454 and x = 440.53.
  const MagicParticle p = figure_particle(0, PI / 8, PI / 8);  // t = pi / 4
  int front = 0, back = 0;
  for (int i = 0; i < 200; ++i) {
    const PointF q = p.calculate_orbit_position(0);
    if (std::fabs(q.x - 298.51) < 0.01 && std::fabs(q.y - 285.57) < 0.01) {
      ++front;  // side +1, z = 270
    } else if (std::fabs(q.x - 440.53) < 0.01 && std::fabs(q.y - 421.43) < 0.01) {
      ++back;  // side -1, z = -54
    } else {
      ADD_FAILURE() << "a sway point on neither layer: " << q;
    }
  }
  // An even choice gives about 100 hits per side with a deviation near 7, so 50 leaves ample room
  // and still exposes a lopsided draw.
  EXPECT_GT(front, 50);
  EXPECT_GT(back, 50);
}

TEST_F(OrbitTest, SwaySideIsOneFreshDrawPerCall) {
  const MagicParticle p = figure_particle(0, PI / 8, PI / 8);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    rng().seed(seed);
    const double side_draw = rng().random();
    const double next_draw = rng().random();
    // Rewinds to the state before side_draw, so the call consumes that very value and must leave
    // next_draw as the following one.
    rng().seed(seed);
    const PointF q = p.calculate_orbit_position(0);
    EXPECT_NEAR(q.x, side_draw > 0.5 ? 298.51 : 440.53, 0.01) << side_draw;
    EXPECT_EQ(rng().random(), next_draw) << "the sway drew more than one value";
  }
}

TEST_F(OrbitTest, FiguresOtherThanTheSwayDrawNothing) {
  for (int phase = 1; phase <= 4; ++phase) {
    const MagicParticle p = figure_particle(phase, 1.0, 2.0, 1.1, 0.9, 37);
    // Seeded after figure_particle, whose constructor draws. If neither call below draws, the
    // generator still yields its first value afterwards.
    rng().seed(5);
    const double expected = rng().random();
    rng().seed(5);
    const PointF a = p.calculate_orbit_position(0);
    const PointF b = p.calculate_orbit_position(0);
    EXPECT_EQ(a, b) << phase;
    EXPECT_EQ(rng().random(), expected) << phase;
  }
}

TEST_F(OrbitTest, RadiusVariationScalesRingAndSwayOnly) {
  // Ring with rv 0.8 at t = 0: radius 0.9 R 0.8 = 194.4, depth 0.
  MagicParticle ring = figure_particle(1, 0.0, 0.0, 0.8);
  EXPECT_NEAR(ring.calculate_orbit_position(0).x, (400 + 194.4) * 1.25, 1e-9);
  // Sway at t = 0 with rv 1.2: y = 300 + 216 * 1.2, |z| still 162.
  MagicParticle sway = figure_particle(0, 0.0, 0.0, 1.2, 1.4);
  // The height factor of 1.4 cannot show here, since it only scales the swing, which is 0 at t =
  // 0.
  EXPECT_NEAR(sway.calculate_orbit_position(0).y, (300 + 259.2) * 500.0 / 562.0, 1e-9);
  // The rose ignores both factors.
  MagicParticle rose = figure_particle(2, 0.0, 0.0, 1.3, 0.5);
  EXPECT_NEAR(rose.calculate_orbit_position(0).x, 783.5, 1e-9);
}

TEST_F(OrbitTest, SphereLatitudeDependsOnIdxAlone) {
  // idx 12 lies on the equator: y = cy, radius S; t only turns it about the vertical axis.
  for (double angle : {0.0, 1.0, 2.5, 40.0}) {
    const MagicParticle p = figure_particle(4, angle, 0.3, 1.0, 1.0, 12);
    const PointF q = p.calculate_orbit_position(0);
    // Each idx is turned by the golden angle, pi * (3 - sqrt 5), from the one before. The
    // particle's parameter then rotates the point at half speed, which changes its depth and
    // therefore the projected y as well, even though the latitude stays put.
    const double theta = 12 * PI * (3 - std::sqrt(5.0));
    const double turn = 0.5 * (angle + 0.3);
    const double rot_x = std::cos(theta) * 243 * std::cos(turn) - std::sin(theta) * 243 * std::sin(turn);
    const double rot_z = std::cos(theta) * 243 * std::sin(turn) + std::sin(theta) * 243 * std::cos(turn);
    const double s = projection_scale(rot_z);
    EXPECT_NEAR(q.x, (400 + rot_x) * s, 1e-9) << angle;
    EXPECT_NEAR(q.y, 300 * s, 1e-9) << angle;
  }
}

TEST_F(OrbitTest, FigurePointsOnA1365By767Display) {
  use_display(1365, 767);
  // At this height the scale follows height / 1440. The 800x600 figures instead fit 500 / (|z| +
  // 400), a scale of 0.5 where 600 / 1440 would be 0.417, so this display covers the proportional
  // case.
  const double scale = 767.0 / 1440.0;
  const double R = 345.15;
  struct Case {
    const char* name;
    int phase;
    double orbit_angle, phase_offset;
    int id;
    double x, y, z;  // before projection
  };
  // The sway entry is stable despite its random side, because at t = 0 both sides have |z| = 0.6
  // R. Listing the positive depth lets the formula below do without an absolute value.
  const Case cases[] = {
      {"ring", 1, 0.0, 0.0, 0, 682 + 0.9 * R, 383, 0},
      {"rose", 2, 0.0, 0.0, 0, 682 + 0.84 * R, 383, 0},
      {"torus knot", 3, 0.0, PI / 2, 0, 682 + 0.5 * R, 383, 0},
      {"sphere idx 0", 4, 0.0, 0.0, 0, 682, 383 + 0.9 * R, 0},
      {"sphere idx 24", 4, 0.0, 0.0, 24, 682, 383 - 0.9 * R, 0},
      {"sway t = 0", 0, 0.0, 0.0, 0, 682, 383 + 0.8 * R, 0.6 * R},
  };
  for (const Case& c : cases) {
    const MagicParticle p = figure_particle(c.phase, c.orbit_angle, c.phase_offset, 1.0, 1.0, c.id);
    const PointF q = p.calculate_orbit_position(0);
    const double s = 1000 * scale / (c.z + 800 * scale);
    EXPECT_NEAR(q.x, c.x * s, 1e-9) << c.name;
    EXPECT_NEAR(q.y, c.y * s, 1e-9) << c.name;
  }
}

TEST(ProjectionScale, OneAndAQuarterAtDepthZeroAndOneAt200Scale) {
  for (int height : {600, 767, 1080, 1440, 2160}) {
    set_view_metrics(1000, height);
    EXPECT_DOUBLE_EQ(projection_scale(0.0), 1.25) << height;
    // SCALE is read after set_view_metrics and so belongs to the current height. It cancels out:
    // 1000 S / (200 S + 800 S) = 1 at any height.
    EXPECT_DOUBLE_EQ(projection_scale(200 * SCALE), 1.0) << height;
    EXPECT_DOUBLE_EQ(projection_scale(-200 * SCALE), 1.0) << height;
    for (double z : {1.0, 54.0, 162.0, 5000.0}) {
      EXPECT_EQ(projection_scale(-z), projection_scale(z)) << "only |z| counts";
      EXPECT_LT(projection_scale(z), projection_scale(z / 2)) << "deeper is smaller";
    }
  }
  // There is no fixture here to restore the metrics. The checks above are EXPECTs, which carry on
  // after a failure, so this line is still reached.
  reset_view_metrics();
}

}  // namespace
}  // namespace kaleidra
