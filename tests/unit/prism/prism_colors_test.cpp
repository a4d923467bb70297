// Block colours: palette by face and time, pulse, colour index, channel waves and clamping.
#include <gtest/gtest.h>

#include <cmath>

#include "prism/heptagonal_prism.h"
#include "prism_test_support.h"

namespace kaleidra {
namespace {

struct ColorCase {
  const char* name;
  double time_value;
  int face_index;
  double x_ratio;
  double y_ratio;
  Rgb expected;
};

class ArtisticColor : public prism_testing::ViewMetricsTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ArtisticColor, WorkedCases) {
  const ColorCase& c = GetParam();
  const HeptagonalPrism prism;
  EXPECT_EQ(prism.get_artistic_color(c.time_value, c.face_index, c.x_ratio, c.y_ratio), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArtisticColor,
    ::testing::Values(
        // Palette 0, pulse 0.3, colour 0; the green wave adds 50.
        ColorCase{"Origin", 0, 0, 0, 0, {34, 189, 34}},
        // Green wave 50 cos 2 = -20.8 adds -20: truncated toward zero, not floored.
        ColorCase{"WaveTruncatesTowardZero", 0, 0, 0.5, 0.5, {180, 186, 242}},
        // Faces 5 apart share a palette: face 7 shows palette 2.
        ColorCase{"Face7Palette2", 0, 7, 0, 0, {147, 162, 219}},
        ColorCase{"Face8Palette3Colour1", 0, 8, 0, 0, {169, 219, 169}},
        // int(10 * 0.3) = 3 palette steps; blue 0 - 37 is clamped at 0.
        ColorCase{"ClampedAtZero", 10, 3, 0.25, 0.75, {206, 210, 0}},
        // Green 250 + 38 is clamped at 255.
        ColorCase{"ClampedAt255", 2, 1, 0.9, 0.9, {224, 255, 247}},
        // The colour index works out to 5 and wraps to 0; red 34 - 44 is clamped at 0.
        ColorCase{"ColourIndexFiveWrapsToZero", 1.25, 0, 0.98, 0.98, {0, 161, 83}},
        // int(-1 * 0.3) is 0, not -1: palette 0 (a floor would give palette 4, blue 90).
        ColorCase{"NegativeTimeTruncatesTowardZero", -1, 0, 0, 0, {0, 166, 0}},
        // int(-4 * 0.3) = -1: the palette index (0 - 1) mod 5 is 4, not -1.
        ColorCase{"NegativeTimeWrapsThePalette", -4, 0, 0, 0, {109, 177, 217}},
        ColorCase{"NegativeTimeOtherFace", -4, 3, 0.5, 0.25, {93, 0, 254}},
        ColorCase{"NegativeHalfSeconds", -10.5, 2, 0.1, 0.9, {31, 246, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelSize, FourPlusFaceIndexModThree) {
  const int expected[9] = {4, 5, 6, 4, 5, 6, 4, 5, 6};
  for (int face = 0; face < 9; ++face) EXPECT_EQ(pixel_size_for_face(face), expected[face]) << face;
}

TEST(RoundHalfToEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    double expected;
  };
  const Case cases[] = {{2.5, 2.0},   {3.5, 4.0},  {0.5, 0.0},    {1.5, 2.0},   {-0.5, -0.0}, {-1.5, -2.0},
                        {-2.5, -2.0}, {2.4, 2.0},  {2.6, 3.0},    {-2.6, -3.0}, {7.0, 7.0},   {2.5000001, 3.0},
                        {1e15 + 0.5, 1e15}, {0.49999999999999994, 0.0}, {0x1p52 - 0.5, 0x1p52},
                        {-(0x1p52 - 1.5), -(0x1p52 - 2.0)}, {0x1p52 + 1.0, 0x1p52 + 1.0}, {-0x1p60, -0x1p60},
                        {-0.3, -0.0}, {-0.7, -1.0}};
  for (const Case& c : cases) {
    const double got = round_half_to_even(c.value);
    EXPECT_EQ(got, c.expected) << c.value;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.value << ": the sign of zero";
  }
  EXPECT_TRUE(std::isnan(round_half_to_even(std::nan(""))));
  EXPECT_EQ(round_half_to_even(-INFINITY), -INFINITY);
}

}  // namespace
}  // namespace kaleidra
