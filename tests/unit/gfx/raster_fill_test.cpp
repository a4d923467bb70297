/*
 * Checks the solid fills: fill, fill_rect and fill_circle. Small shapes are compared with
 * pictures, one string per row, in which # is INK and a dot is PAPER. Larger, clipped and random
 * discs are compared with reference::fill_circle on a second surface of the same size. Extreme
 * positions and sizes are checked by picture, by pixel count or by single pixels. Throughout, a
 * fill replaces the target's pixels, alpha included, and on a target without alpha it stores 255.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "raster_test_util.h"

namespace kaleidra {
namespace {

using testing::picture;
using Picture = std::vector<std::string>;

// Partly transparent, so that blending would be noticed: over PAPER, red would come out as 200 *
// 77 / 255 = 60 instead of 200. PAPER is what a fresh surface with alpha holds.
const Rgba INK(200, 100, 50, 77);
const Rgba PAPER(0, 0, 0, 0);

TEST(Fill, SetsEveryPixelWithAllFourChannelsOnRgba) {
  Surface s(5, 3, true);
  s.set_pixel(2, 1, Rgba(9, 9, 9, 9));
  fill(s, INK);
  EXPECT_EQ(testing::count_pixels(s, INK), 15);
}

TEST(Fill, WritesOpaqueOnTheScreen) {
  Surface screen(4, 4, false);
  fill(screen, Rgba(8, 12, 24, 0));
  EXPECT_EQ(screen.get_pixel(3, 3), Rgba(8, 12, 24, 255));
  // The word is alpha, red, green, blue from the top byte down: 8, 12 and 24 are 08, 0C and 18,
  // and the alpha of 0 passed in has become FF.
  EXPECT_EQ(screen.data()[0], 0xFF080C18u);
}

TEST(FillRect, CoversTheHalfOpenBox) {
  Surface s(6, 4, true);
  // x = 1 and w = 3 cover columns 1 to 3, and column 4 is the first left out; y = 1 and h = 2
  // cover rows 1 and 2.
  fill_rect(s, INK, 1, 1, 3, 2);
  EXPECT_EQ(picture(s, INK, PAPER), (Picture{"......", ".###..", ".###..", "......"}));
}

TEST(FillRect, ReplacesRatherThanBlends) {
  Surface s(2, 1, true);
  fill(s, Rgba(255, 255, 255, 255));
  // With an alpha of 0, a blend would leave the white pixel as it was.
  fill_rect(s, Rgba(10, 20, 30, 0), 0, 0, 1, 1);
  EXPECT_EQ(s.get_pixel(0, 0), Rgba(10, 20, 30, 0));
  EXPECT_EQ(s.get_pixel(1, 0), Rgba(255, 255, 255, 255));
}

// name becomes the suffix of the test's name, so it must be unique within the list.
struct RectCase {
  const char* name;
  int x, y, w, h;
  Picture expected;
};

class FillRectClip : public ::testing::TestWithParam<RectCase> {};

TEST_P(FillRectClip, ClipsToTheTarget) {
  const RectCase& c = GetParam();
  Surface s(4, 3, true);
  fill_rect(s, INK, c.x, c.y, c.w, c.h);
  EXPECT_EQ(picture(s, INK, PAPER), c.expected);
}

// In "left", x = -2 and w = 3 span columns -2 to 0, so one column is left. INT_MIN + INT_MAX is
// -1, which ends before column 0, while INT_MAX + INT_MAX overflows an int, so the clip cannot
// simply add position and size.
INSTANTIATE_TEST_SUITE_P(
    Edges, FillRectClip,
    ::testing::Values(RectCase{"left", -2, 0, 3, 2, {"#...", "#...", "...."}},
                      RectCase{"right", 3, 1, 5, 1, {"....", "...#", "...."}},
                      RectCase{"top", 1, -5, 2, 6, {".##.", "....", "...."}},
                      RectCase{"bottom", 0, 2, 1, 9, {"....", "....", "#..."}},
                      RectCase{"covering", -100, -100, 1000, 1000, {"####", "####", "####"}},
                      RectCase{"outside_left", -3, 0, 3, 3, {"....", "....", "...."}},
                      RectCase{"outside_below", 0, 3, 3, 3, {"....", "....", "...."}},
                      RectCase{"zero_width", 1, 1, 0, 2, {"....", "....", "...."}},
                      RectCase{"negative_height", 1, 1, 2, -2, {"....", "....", "...."}},
                      RectCase{"int_extremes", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {"....", "....", "...."}},
                      RectCase{"int_max_size", -1, -1, INT_MAX, INT_MAX, {"####", "####", "####"}},
                      RectCase{"int_max_position", INT_MAX, INT_MAX, INT_MAX, INT_MAX, {"....", "....", "...."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillCircle, SmallDiscsAreSymmetricAndFitTheirSurface) {
  // A glow surface of side 2r with the circle centred at (r, r) is filled edge to edge.
  Surface r1(2, 2, true);
  fill_circle(r1, INK, 1, 1, 1);
  EXPECT_EQ(picture(r1, INK, PAPER), (Picture{"##", "##"}));

  // The centre is a corner between pixels, and a pixel belongs to the disc if its own centre does.
  // Pixel (0, 0) is 1.5 away on both axes, 4.5 > 4, and stays out; pixel (1, 0) gives 0.25 + 2.25
  // = 2.5 and is in.
  Surface r2(4, 4, true);
  fill_circle(r2, INK, 2, 2, 2);
  EXPECT_EQ(picture(r2, INK, PAPER), (Picture{".##.", "####", "####", ".##."}));

  Surface r3(6, 6, true);
  fill_circle(r3, INK, 3, 3, 3);
  EXPECT_EQ(picture(r3, INK, PAPER), (Picture{".####.", "######", "######", "######", "######", ".####."}));

  // The surface is one pixel larger than the disc on each side, so the empty border shows that the
  // disc does not spill over.
  Surface r4(10, 10, true);
  fill_circle(r4, INK, 5, 5, 4);
  EXPECT_EQ(picture(r4, INK, PAPER), (Picture{"..........", "...####...", "..######..", ".########.", ".########.",
                                              ".########.", ".########.", "..######..", "...####...",
                                              ".........."}));
}

TEST(FillCircle, RadiusBelowOneDrawsNothing) {
  // INT_MIN cannot be negated or squared within an int, so the radius has to be rejected before
  // any arithmetic on it.
  for (int radius : {0, -1, -7, INT_MIN}) {
    Surface s(4, 4, true);
    fill_circle(s, INK, 2, 2, radius);
    EXPECT_EQ(testing::count_pixels(s, PAPER), 16) << radius;
  }
}

TEST(FillCircle, HeadGlowRingsLeaveBandsOfFallingAlpha) {
  // The layered glow of a particle: rings drawn largest first replace, never blend.
  Surface s(24, 24, true);
  // The order matters: drawn last, the largest disc would cover the other two. Blending would
  // raise the alpha instead, 70 over 100 giving about 143.
  fill_circle(s, Rgba(10, 20, 30, 100), 12, 12, 12);
  fill_circle(s, Rgba(10, 20, 30, 70), 12, 12, 8);
  fill_circle(s, Rgba(10, 20, 30, 40), 12, 12, 4);
  // Down column 12, rows 0, 4 and 8 have their centres 11.5, 7.5 and 3.5 above the middle, just
  // inside radii 12, 8 and 4.
  EXPECT_EQ(s.get_pixel(12, 0), Rgba(10, 20, 30, 100));
  EXPECT_EQ(s.get_pixel(12, 4), Rgba(10, 20, 30, 70));
  EXPECT_EQ(s.get_pixel(12, 8), Rgba(10, 20, 30, 40));
  EXPECT_EQ(s.get_pixel(11, 11), Rgba(10, 20, 30, 40));
  EXPECT_EQ(s.get_pixel(0, 0), Rgba(0, 0, 0, 0));
  EXPECT_EQ(s.get_pixel(23, 23), Rgba(0, 0, 0, 0));
  EXPECT_EQ(s.get_pixel(0, 11), Rgba(10, 20, 30, 100));
  EXPECT_EQ(s.get_pixel(23, 12), Rgba(10, 20, 30, 100));
}

TEST(FillCircle, PixelCountGrowsLikeTheDiscArea) {
  for (int r = 1; r <= 21; ++r) {
    Surface s(2 * r, 2 * r, true);
    fill_circle(s, INK, r, r, r);
    const double area = 3.14159265358979 * r * r;
    const int count = testing::count_pixels(s, INK);
    // The tolerance is the circumference, about one pixel for each unit of rim: for r = 1, 4
    // pixels against an area of 3.14.
    EXPECT_NEAR(count, area, 2.0 * 3.1416 * r) << "radius " << r;
  }
}

struct CircleCase {
  const char* name;
  int cx, cy, r;
};

class FillCircleClip : public ::testing::TestWithParam<CircleCase> {};

TEST_P(FillCircleClip, MatchesThePerPixelDefinition) {
  const CircleCase& c = GetParam();
  Surface fast(12, 9, true);
  Surface ref(12, 9, true);
  fill_circle(fast, INK, c.cx, c.cy, c.r);
  reference::fill_circle(ref, INK, c.cx, c.cy, c.r);
  EXPECT_TRUE(testing::same_pixels(fast, ref)) << testing::first_difference(fast, ref);
}

// "large_rim_from_above" reaches down to y = -5000 + 5003 = 3 and fills rows 0 to 2; with radius
// 5000 it ends at y = 0 and misses. The threshold pair differs by one column: -4090 + 4096 = 6
// fills columns 0 to 5, and 4097 adds column 6.
INSTANTIATE_TEST_SUITE_P(Edges, FillCircleClip,
                         ::testing::Values(CircleCase{"inside", 6, 4, 3}, CircleCase{"top_left", 0, 0, 5},
                                           CircleCase{"top", 6, -2, 4}, CircleCase{"bottom", 5, 10, 4},
                                           CircleCase{"left", -3, 4, 5}, CircleCase{"right", 14, 4, 4},
                                           CircleCase{"covering", 6, 4, 40}, CircleCase{"outside_left", -5, 4, 5},
                                           CircleCase{"outside_below", 6, 14, 5},
                                           CircleCase{"outside_corner", -4, -4, 5},
                                           // Large discs, whose rows are worked out one by one.
                                           CircleCase{"large_rim_from_above", 6, -5000, 5003},
                                           CircleCase{"large_rim_from_left", -9000, 4, 9008},
                                           CircleCase{"large_rim_corner", -3000, -3000, 4250},
                                           CircleCase{"large_just_missing", 6, -5000, 5000},
                                           CircleCase{"threshold_4096", -4090, 4, 4096},
                                           CircleCase{"threshold_4097", -4090, 4, 4097}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FillCircle, RandomDiscsMatchThePerPixelDefinition) {
  std::mt19937 gen(17);
  std::uniform_int_distribution<int> pos(-30, 60);
  std::uniform_int_distribution<int> rad(-2, 40);
  for (int i = 0; i < 400; ++i) {
    // Separate declarators are evaluated from left to right, so the three draws keep their order,
    // which they would not be sure to do as arguments of one call.
    const int cx = pos(gen), cy = pos(gen), r = rad(gen);
    Surface fast(37, 29, true);
    Surface ref(37, 29, true);
    fill_circle(fast, INK, cx, cy, r);
    reference::fill_circle(ref, INK, cx, cy, r);
    ASSERT_TRUE(testing::same_pixels(fast, ref)) << cx << "," << cy << " r=" << r << " "
                                                 << testing::first_difference(fast, ref);
  }
}

TEST(FillCircle, HugeRadiiAndCentresStayInBounds) {
  Surface s(8, 8, true);
  // INT_MAX squared is about 4.6e18, far beyond an int but still within a signed 64-bit integer.
  fill_circle(s, INK, 0, 0, INT_MAX);
  EXPECT_EQ(testing::count_pixels(s, INK), 64);

  Surface far(8, 8, true);
  fill_circle(far, INK, INT_MIN, 4, INT_MAX);  // reaches x = -2 at most
  EXPECT_EQ(testing::count_pixels(far, INK), 0);

  Surface edge(8, 8, true);
  fill_circle(edge, INK, INT_MAX, 4, INT_MAX);  // its left edge just reaches column 0
  // With R = INT_MAX, this pixel's centre is R - 0.5 across and 0.5 down from the disc's; the
  // squares add up to R * R - R + 0.5, which is inside.
  EXPECT_EQ(edge.get_pixel(0, 4), INK);
  EXPECT_EQ(edge.get_pixel(7, 4), INK);

  Surface big(8, 8, true);
  fill_circle(big, INK, 4, 4, (1 << 30) + 5);  // beyond the exact integer path
  EXPECT_EQ(testing::count_pixels(big, INK), 64);
}

}  // namespace
}  // namespace kaleidra
