// Base colours: the random-hue rule, the phase palettes and the hue shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "particle_test_util.h"
#include "particles/particle_colors.h"

namespace kaleidra {
namespace {

using testing::ParticleTest;

// Checks how a particle's base colour is picked and how its hue is shifted. Tests of random
// choices seed the shared generator, make the expected draws by hand, seed it again with the same
// value and run the real code. They therefore fix the number and order of draws as well as the
// colours, and an extra or reordered draw breaks them. The conversion and shift tests are plain
// arithmetic and need no fixture.
class ColorTest : public ParticleTest {};

TEST(RandomHue, WorkedConversions) {
  struct Case {
    double hue, saturation, value;
    Rgb expected;
  };
  // Channels are cut, not rounded. In the first row the value is 0.9 * 255 = 229.5, giving 229,
  // and the lowest channel is 0.9 * 0.1 * 255 = 22.95, giving 22.
  const Case cases[] = {
      {200, 0.9, 0.9, {22, 160, 229}},   // sector 3, f = 1/3
      {0, 0.8, 0.8, {204, 40, 40}},      // sector 0
      {330, 0.85, 0.95, {242, 36, 139}}, // sector 5, f = 0.5
      {60, 1.0, 1.0, {255, 255, 0}},     // the start of sector 1
      {180, 1.0, 1.0, {0, 255, 255}},    // sector 3 at f = 0
      {270, 0.5, 1.0, {191, 127, 255}},  // sector 4, f = 0.5
      {100, 0.8, 1.0, {118, 255, 50}},   // sector 1; 118.99... and 50.99... truncate
      {150, 0.8, 1.0, {50, 255, 153}},   // sector 2, f = 1/2
  };
  for (const Case& c : cases) EXPECT_EQ(hsv_to_rgb(c.hue, c.saturation, c.value), c.expected) << c.hue;
}

TEST_F(ColorTest, RandomHueRuleDrawsHueThenSaturationThenValue) {
  for (std::uint64_t seed : {3u, 4u, 5u}) {
    rng().seed(seed);
    // Separate statements fix the draw order; as arguments of one call the draws could be
    // evaluated in any order.
    const double hue = rng().uniform(0, 360);
    const double sat = 0.8 + rng().random() * 0.2;
    const double val = 0.8 + rng().random() * 0.2;
    rng().seed(seed);
    EXPECT_EQ(random_magic_color(), hsv_to_rgb(hue, sat, val));
  }
}

TEST_F(ColorTest, RandomHueColoursAreVividAndNeverGrey) {
  int leading[3] = {};
  for (int i = 0; i < 6000; ++i) {
    const Rgb c = random_magic_color();
    const int hi = std::max({c.r, c.g, c.b});
    const int lo = std::min({c.r, c.g, c.b});
    // Value is at least 0.8, and 0.8 * 255 = 204. The lowest channel is value * (1 - saturation) *
    // 255, which stays under 1 * 0.2 * 255 = 51 and so is cut to 50 at most.
    ASSERT_GE(hi, 204) << c;
    ASSERT_LE(lo, 50) << c;
    ASSERT_LE(hi, 255) << c;
    ASSERT_GE(lo, 0) << c;
    ++leading[c.r == hi ? 0 : (c.g == hi ? 1 : 2)];
  }
  // The hue covers the whole circle: each channel leads about a third of the time.
  for (int n : leading) EXPECT_GT(n, 1700);
}

TEST_F(ColorTest, PaletteColoursComeBackExactlyAndAboutUniformly) {
  // Phases 1 to 3 have their own palette; 4 and every other phase but 0 use the sphere's.
  const std::pair<int, std::size_t> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {-1, 3}, {99, 3}};
  for (const auto& [phase, palette] : cases) {
    std::map<std::tuple<int, int, int>, int> counts;
    constexpr int DRAWS = 5000;
    for (int i = 0; i < DRAWS; ++i) {
      const auto c = MagicParticle::get_phase_palette(phase);
      ASSERT_TRUE(c.has_value()) << phase;
      ++counts[{c->r, c->g, c->b}];
    }
    // Must come before the lookups below, since counts[] adds a zero entry for a colour that was
    // never drawn. Five keys also mean that no colour from outside the palette appeared.
    ASSERT_EQ(counts.size(), 5u) << phase;
    for (const Rgb& listed : PHASE_PALETTES[palette]) {
      const int n = counts[{listed.r, listed.g, listed.b}];
      // 1000 expected, standard deviation about 28.
      EXPECT_GT(n, 850) << "phase " << phase << " colour " << listed;
      EXPECT_LT(n, 1150) << "phase " << phase << " colour " << listed;
    }
  }
}

// Other tests compare with PHASE_PALETTES itself and would not notice a changed entry; these
// literals would.
TEST_F(ColorTest, PalettesHoldTheListedColours) {
  EXPECT_EQ(PHASE_PALETTES[0][0], (Rgb{255, 107, 107}));
  EXPECT_EQ(PHASE_PALETTES[0][4], (Rgb{255, 245, 157}));
  EXPECT_EQ(PHASE_PALETTES[1][1], (Rgb{255, 20, 147}));
  EXPECT_EQ(PHASE_PALETTES[1][2], (Rgb{199, 21, 133}));
  EXPECT_EQ(PHASE_PALETTES[2][0], (Rgb{0, 255, 127}));
  EXPECT_EQ(PHASE_PALETTES[2][3], (Rgb{107, 142, 35}));
  EXPECT_EQ(PHASE_PALETTES[3][3], (Rgb{218, 165, 32}));
  EXPECT_EQ(PHASE_PALETTES[3][4], (Rgb{184, 134, 11}));
}

TEST_F(ColorTest, SwayHasNoPaletteAndDrawsNothingForIt) {
  rng().seed(9);
  const double next = rng().random();
  rng().seed(9);
  EXPECT_FALSE(MagicParticle::get_phase_palette(0).has_value());
  // Still the first number after the seed, so asking for phase 0 used up no draw.
  EXPECT_EQ(rng().random(), next);
}

TEST_F(ColorTest, GenerateMagicColorFollowsTheCurrentPhase) {
  MagicParticle p;
  for (int phase = 1; phase <= 4; ++phase) {
    p.choreography_phase = phase;
    rng().seed(40 + phase);
    // One draw picks the entry; randint includes both ends, so 0 to 4 reaches all five colours.
    const Rgb expected = PHASE_PALETTES[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(rng().randint(0, 4))];
    rng().seed(40 + phase);
    EXPECT_EQ(p.generate_magic_color(), expected) << phase;
  }
  p.choreography_phase = 0;
  rng().seed(50);
  const Rgb expected = random_magic_color();
  rng().seed(50);
  EXPECT_EQ(p.generate_magic_color(), expected);
}

TEST_F(ColorTest, TheFirstBaseColourIsARandomHue) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    rng().seed(seed);
    const Rgb expected = random_magic_color();
    rng().seed(seed);
    // The seed is set just before construction, so the colour has to be the first thing the
    // constructor draws.
    const MagicParticle p;
    EXPECT_EQ(p.base_color, expected) << seed;
  }
}

TEST_F(ColorTest, AChangeTakesAColourOfTheNewFiguresPalette) {
  struct Case {
    double time;
    std::size_t palette;
  };
  for (const Case& c : {Case{30.0, 0}, Case{60.0, 1}, Case{80.0, 2}, Case{110.0, 3}}) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
      MagicParticle p;
      // Seeded after construction, so that the constructor's own draws do not count and only those
      // made by update are replayed.
      rng().seed(seed);
      p.update(c.time);
      rng().seed(seed);
      // The result is dropped; the call only moves the generator on to the draw that picks the
      // colour.
      rng().uniform(0, 6.283185307179586);  // the new phase offset comes first
      EXPECT_EQ(p.base_color, PHASE_PALETTES[c.palette][static_cast<std::size_t>(rng().randint(0, 4))]) << c.time;
    }
  }
}

TEST(HueShift, WorkedShiftsWithClamping) {
  struct Case {
    Rgb color;
    double shift;
    Rgb expected;
  };
  // Each channel gains shift / 360 times a difference of the other two: red g - b, green b - r,
  // blue r - g. For the first row the factor is 0.1, so green is 107 + 0.1 * (107 - 255) = 92.2,
  // cut to 92, and blue is 107 + 14.8 = 121.8, cut to 121.
  const Case cases[] = {
      {{255, 107, 107}, 36, {255, 92, 121}},
      {{255, 215, 0}, 36, {255, 189, 4}},    // red 276.5 clamped to 255
      {{0, 255, 127}, -36, {0, 242, 152}},   // red -12.8 clamped to 0
      {{184, 134, 11}, 20, {190, 124, 13}},
      {{10, 20, 30}, 360, {0, 40, 20}},      // green 40 exactly, red 0 exactly
      {{250, 0, 250}, 40, {222, 0, 255}},    // blue 277.7 clamped; green stays 0
  };
  for (const Case& c : cases) EXPECT_EQ(MagicParticle::shift_color_hue(c.color, c.shift), c.expected) << c.color;
}

TEST(HueShift, ZeroShiftAndGreysLeaveTheColour) {
  for (const Rgb& c : {Rgb{255, 107, 107}, Rgb{0, 255, 127}, Rgb{22, 160, 229}, Rgb{1, 2, 3}})
    EXPECT_EQ(MagicParticle::shift_color_hue(c, 0.0), c);
  // In a grey all channel differences are zero, so even two full turns change nothing.
  for (const Rgb& grey : {Rgb{128, 128, 128}, Rgb{0, 0, 0}, Rgb{255, 255, 255}})
    for (double shift : {-40.0, -1.0, 13.0, 40.0, 720.0}) EXPECT_EQ(MagicParticle::shift_color_hue(grey, shift), grey);
}

}  // namespace
}  // namespace kaleidra
