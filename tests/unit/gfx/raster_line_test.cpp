/*
 * Draws lines on small surfaces and compares the pixels with hand-drawn pictures, with a slow
 * per-pixel reference, or with properties such as the absence of gaps. The hand-drawn and random
 * cases are also drawn from end to start, since swapping the ends must not change a pixel. The
 * later tests pass far away, non-finite and extreme ends and the largest width. Surfaces are
 * mostly used unfilled, so the checks count on a new one reading as PAPER.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// Partly transparent on purpose: a surface with alpha must hold exactly this value after a draw,
// so blending or forcing the alpha to 255 would fail the comparisons.
const Rgba INK(255, 255, 255, 80);
const Rgba PAPER(0, 0, 0, 0);

struct LineCase {
  const char* name;
  PointF start, end;
  int width;
  // One string per row from the top, with # for INK and . for PAPER.
  Picture expected;
};

class LinePicture : public ::testing::TestWithParam<LineCase> {};

// Swapping the ends must give the same picture even where pixel centres lie exactly on the line's
// edge, so ties may not depend on direction.
TEST_P(LinePicture, CoversTheCappedRectangle) {
  const LineCase& c = GetParam();
  Surface s(8, 6, true);
  draw_line(s, INK, c.start, c.end, c.width);
  EXPECT_EQ(picture(s, INK, PAPER), c.expected);
  Surface reversed(8, 6, true);
  draw_line(reversed, INK, c.end, c.start, c.width);
  EXPECT_EQ(picture(reversed, INK, PAPER), c.expected) << "drawn end to start";
}

// The rectangle reaches half the width past both ends and to either side. Width 2 from (1, 2) to
// (5, 2) spans x 0 to 6 and y 1 to 3, hence columns 0 to 5 of rows 1 and 2. Width 1 spans x 0.5 to
// 5.5 and y 1.5 to 2.5, putting centres on every edge: the lower ones (column 0, row 1) stay out
// and the upper ones (column 5, row 2) are in.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LinePicture,
    ::testing::Values(
        // Whole-numbered coordinates land in the pixels of those numbers, both ends included.
        LineCase{"horizontal_on_integers", {1, 2}, {5, 2}, 1,
                 {"........", "........", ".#####..", "........", "........", "........"}},
        LineCase{"horizontal_through_centres", {1.5, 2.5}, {5.5, 2.5}, 1,
                 {"........", "........", ".#####..", "........", "........", "........"}},
        LineCase{"vertical", {2, 1}, {2, 4}, 1,
                 {"........", "..#.....", "..#.....", "..#.....", "..#.....", "........"}},
        LineCase{"diagonal", {0.5, 0.5}, {5.5, 5.5}, 1,
                 {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."}},
        LineCase{"width_2", {1, 2}, {5, 2}, 2,
                 {"........", "######..", "######..", "........", "........", "........"}},
        LineCase{"width_3", {2.5, 2.5}, {4.5, 2.5}, 3,
                 {"........", ".#####..", ".#####..", ".#####..", "........", "........"}},
        LineCase{"zero_length_width_1", {3.2, 3.7}, {3.2, 3.7}, 1,
                 {"........", "........", "........", "...#....", "........", "........"}},
        LineCase{"zero_length_width_2", {3, 3}, {3, 3}, 2,
                 {"........", "........", "..##....", "..##....", "........", "........"}},
        LineCase{"zero_length_width_3", {3.5, 2.5}, {3.5, 2.5}, 3,
                 {"........", "..###...", "..###...", "..###...", "........", "........"}},
        LineCase{"width_0_draws_nothing", {1, 1}, {6, 4}, 0,
                 {"........", "........", "........", "........", "........", "........"}},
        LineCase{"negative_width_draws_nothing", {1, 1}, {6, 4}, -3,
                 {"........", "........", "........", "........", "........", "........"}},
        // Clipped at each edge.
        LineCase{"clipped_left_right", {-10, 0.5}, {20, 0.5}, 1,
                 {"########", "........", "........", "........", "........", "........"}},
        LineCase{"clipped_top_bottom", {7.5, -9}, {7.5, 30}, 1,
                 {".......#", ".......#", ".......#", ".......#", ".......#", ".......#"}},
        LineCase{"outside_above", {-5, -2}, {20, -2}, 2,
                 {"........", "........", "........", "........", "........", "........"}},
        LineCase{"outside_right", {9.5, -5}, {9.5, 20}, 2,
                 {"........", "........", "........", "........", "........", "........"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawLine, WritesOpaqueOnTheScreenWhateverTheAlpha) {
  Surface screen(4, 1, false);
  draw_line(screen, Rgba(10, 20, 30, 0), {0, 0}, {3, 0}, 1);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(screen.get_pixel(x, 0), Rgba(10, 20, 30, 255));
  // Looks at the stored word itself, so the opaque alpha has to be in memory and not just in what
  // get_pixel reports.
  EXPECT_EQ(screen.data()[0] >> 24, 255u);
}

// With alpha 4, blending over white would leave the pixel nearly white. Pixel 3 lies beyond the
// line and must keep the fill.
TEST(DrawLine, ReplacesAllFourChannelsOnRgba) {
  Surface s(4, 1, true);
  fill(s, Rgba(255, 255, 255, 255));
  draw_line(s, Rgba(1, 2, 3, 4), {0, 0}, {1, 0}, 1);
  EXPECT_EQ(s.get_pixel(0, 0), Rgba(1, 2, 3, 4));
  EXPECT_EQ(s.get_pixel(3, 0), Rgba(255, 255, 255, 255));
}

// Every column (shallow) or row (steep) whose centre lies between the ends holds one or two
// pixels. (A column that holds an end point but whose centre lies beyond it may be empty.)
void expect_no_gaps(PointF a, PointF b) {
  // Both ends must lie inside these 64 by 64 pixels, or columns the line does cross would count as
  // gaps.
  Surface s(64, 64, true);
  draw_line(s, INK, a, b, 1);
  const bool shallow = std::fabs(b.x - a.x) > std::fabs(b.y - a.y);
  const double from = shallow ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const double to = shallow ? std::max(a.x, b.x) : std::max(a.y, b.y);
  int checked = 0;
  // Starts at the first pixel whose centre is not before the lower end: from 2.0 gives ceil(1.5) =
  // 2, and with an upper end of 60.0 the last is 59.
  for (int i = static_cast<int>(std::ceil(from - 0.5)); i + 0.5 <= to; ++i, ++checked) {
    int count = 0;
    // Measured along a column or row, a strip of width 1 is between 1 and about 1.414 long, so it
    // holds at least one centre and at most two.
    for (int j = 0; j < 64; ++j) count += (shallow ? s.get_pixel(i, j) : s.get_pixel(j, i)) == INK;
    ASSERT_GE(count, 1) << "gap at " << (shallow ? "column " : "row ") << i << " of " << a << " -> " << b;
    ASSERT_LE(count, 2) << (shallow ? "column " : "row ") << i << " of " << a << " -> " << b;
  }
  // Keeps the test from passing on a loop that hardly ran: 2.0 to 60.0 checks 58 columns, and at
  // least 57 are required.
  ASSERT_GE(checked, static_cast<int>(to - from) - 1);
}

// Half-degree steps round the full circle; a radius of 25 about 32 keeps the ends between 7 and
// 57.
TEST(DrawLine, WidthOneHasNoGapsInAnyDirection) {
  const PointF centre{32.0, 32.0};
  for (int step = 0; step < 720; ++step) {
    const double angle = step * (3.14159265358979323846 / 360.0);
    expect_no_gaps(centre, {centre.x + 25.0 * std::cos(angle), centre.y + 25.0 * std::sin(angle)});
  }
}

TEST(DrawLine, WidthOneHasNoGapsNearTheAxesOrOnGridLines) {
  // Nearly axis-aligned lines through whole-numbered rows and columns are where a pixel centre
  // sits on the strip's edge and rounding could drop the pixel of a column.
  for (double tiny : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
    // The strip spans y 9.5 to 10.5, with the centres of rows 9 and 10 on its edges. A tiny of
    // 1e-15 moves the end to the very next double above 10.
    expect_no_gaps({2.0, 10.0}, {60.0, 10.0 + tiny});
    expect_no_gaps({2.0, 10.0 + tiny}, {60.0, 10.0});
    expect_no_gaps({2.5, 10.5}, {60.5, 10.5 - tiny});
    expect_no_gaps({10.0, 2.0}, {10.0 + tiny, 60.0});
    expect_no_gaps({10.0, 2.0}, {10.0 - tiny, 60.0});
    expect_no_gaps({0.0, 0.0}, {50.0 + tiny, 50.0});
  }
}

TEST(DrawLine, RandomLinesMatchThePerPixelDefinition) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> pos(-20.0, 60.0);
  std::uniform_int_distribution<int> width(1, 13);
  for (int i = 0; i < 2000; ++i) {
    // Ends may fall 20 or more pixels outside the 40 by 30 target, so clipped and entirely
    // invisible lines occur too.
    const PointF a{pos(gen), pos(gen)};
    // Mostly short trail segments, some long.
    PointF b = i % 3 == 0 ? PointF{pos(gen), pos(gen)} : PointF{a.x + pos(gen) / 8.0, a.y + pos(gen) / 8.0};
    // Makes 40 of the 2000 lines zero-length, which random ends would hardly produce.
    if (i % 50 == 0) b = a;
    const int w = width(gen);
    Surface fast(40, 30, true);
    Surface ref(40, 30, true);
    draw_line(fast, INK, a, b, w);
    reference::draw_line(ref, INK, a, b, w);
    ASSERT_TRUE(testing::same_pixels(fast, ref))
        << a << " -> " << b << " width " << w << ": " << testing::first_difference(fast, ref);
    Surface reversed(40, 30, true);
    draw_line(reversed, INK, b, a, w);
    ASSERT_TRUE(testing::same_pixels(reversed, ref))
        << b << " -> " << a << " width " << w << ": " << testing::first_difference(reversed, ref);
  }
}

TEST(DrawLine, FarAwayEndsDrawTheSameAsNearOnes) {
  // A line whose ends lie far outside is cut back before rasterising; the visible part must
  // not move. A horizontal line is exact either way.
  Surface near(10, 5, true);
  Surface far(10, 5, true);
  draw_line(near, INK, {-3.0, 2.25}, {13.0, 2.25}, 2);
  draw_line(far, INK, {-1e15, 2.25}, {1e15, 2.25}, 2);
  EXPECT_TRUE(testing::same_pixels(near, far)) << testing::first_difference(near, far);
  // The strip spans y 1.25 to 3.25 and holds the centres of rows 1 and 2: two rows of ten pixels.
  EXPECT_EQ(testing::count_pixels(far, INK), 20);

  Surface diagonal(10, 10, true);
  draw_line(diagonal, INK, {-1e12, -1e12}, {1e12, 1e12}, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(diagonal.get_pixel(i, i), INK) << i;
}

TEST(DrawLine, NonFiniteEndsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const PointF bad : {PointF{nan, 1}, PointF{1, nan}, PointF{inf, 1}, PointF{1, -inf}}) {
    Surface s(6, 6, true);
    draw_line(s, INK, bad, {3, 3}, 3);
    draw_line(s, INK, {3, 3}, bad, 3);
    EXPECT_EQ(testing::count_pixels(s, PAPER), 36) << bad;
  }
}

// Half the width is about 1e9, so every centre is inside; adding even 1 to this width as an int
// would overflow.
TEST(DrawLine, HugeWidthCoversTheTarget) {
  Surface s(6, 6, true);
  draw_line(s, INK, {3, 3}, {4, 4}, std::numeric_limits<int>::max());
  EXPECT_EQ(testing::count_pixels(s, INK), 36);
}

TEST(DrawLine, ExtremeFiniteEndsAreSafe) {
  const double big = std::numeric_limits<double>::max();
  Surface s(6, 6, true);
  // The difference between these ends overflows to infinity although both are finite.
  draw_line(s, INK, {-big, -big}, {big, big}, 1);
  draw_line(s, INK, {-big, 3.5}, {big, 3.5}, 1);
  draw_line(s, INK, {big, big}, {big, big}, 5);
  // The ends are so close to zero that the square of their distance underflows to 0.
  draw_line(s, INK, {1e-310, 2}, {2e-310, 2}, 1);
  // The horizontal one through row 3 survives the cut exactly.
  for (int x = 0; x < 6; ++x) EXPECT_EQ(s.get_pixel(x, 3), INK) << x;
}

}  // namespace
}  // namespace kaleidra
