// The raster layer at the limits the fuzzer explores, pinned as plain cases: shapes far larger
// than any surface, end points far beyond it, and the same line given by near and by far ends.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "gfx/raster.h"
#include "gfx/surface.h"

namespace kaleidra {
namespace {

int count_set(const Surface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += s.get_pixel(x, y) == Rgba(0, 0, 0) ? 0 : 1;
  return n;
}

// A line is the set of points between its ends: giving the same line by ends further out along
// it, beyond the surface, must not move a single pixel. Up to 10^13 pixels out, that is; far beyond,
// a double no longer holds a point to within a pixel, and neither does the line through it.
TEST(RasterLimits, FarEndsDrawTheSameLineAsNearEnds) {
  struct Direction {
    double dx, dy;
  };
  for (const Direction d : {Direction{1, 1}, Direction{2, 1}, Direction{1, 3}})
    for (const int width : {1, 2, 5})
      for (const double far : {1e3, 1e6, 1e9, 1e12, 1e13}) {
        Surface near_line(24, 24, false), far_line(24, 24, false);
        draw_line(near_line, Rgba(255, 255, 255), PointF{-100 * d.dx, -100 * d.dy}, PointF{100 * d.dx, 100 * d.dy}, width);
        draw_line(far_line, Rgba(255, 255, 255), PointF{-far * d.dx, -far * d.dy}, PointF{far * d.dx, far * d.dy}, width);
        int differing = 0;
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 24; ++x) differing += near_line.get_pixel(x, y) == far_line.get_pixel(x, y) ? 0 : 1;
        ASSERT_GT(count_set(near_line), 0);
        EXPECT_EQ(differing, 0) << "direction (" << d.dx << ", " << d.dy << "), width " << width << ", ends at +-" << far;
      }
}

TEST(RasterLimits, DiscsOfTheLargestRadiiCoverOrMissWithoutOverflow) {
  struct Case {
    int cx, cy, radius;
    // Of the 16 x 16 pixels; -1 where the edge passes within a pixel of some centre, which
    // radii beyond 2^30 need not decide exactly: there only nothing may break.
    int expected_set;
  };
  for (const Case c : {Case{5, 5, INT_MAX, 256}, Case{INT_MIN, INT_MIN, INT_MAX, 0}, Case{INT_MAX, 8, INT_MAX, -1},
                       Case{-(1 << 30), 8, (1 << 30) + 8, -1}, Case{8, 8, 1 << 30, 256}, Case{INT_MAX, INT_MAX, 1, 0},
                       Case{0, 0, INT_MIN, 0}}) {
    Surface s(16, 16, false);
    fill_circle(s, Rgba(1, 2, 3), c.cx, c.cy, c.radius);
    if (c.expected_set >= 0) {
      EXPECT_EQ(count_set(s), c.expected_set) << c.cx << ", " << c.cy << " r " << c.radius;
    }
  }
}

TEST(RasterLimits, RectanglesAndPolygonsAtTheIntegerLimitsClipExactly) {
  Surface s(16, 16, false);
  fill_rect(s, Rgba(9, 9, 9), INT_MAX - 4, 0, INT_MAX, 16);
  EXPECT_EQ(count_set(s), 0);
  fill_rect(s, Rgba(9, 9, 9), INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(count_set(s), 0) << "ends at -2, -2: no pixel";
  fill_rect(s, Rgba(9, 9, 9), INT_MIN + 2, 0, INT_MAX, 16);
  EXPECT_EQ(count_set(s), 16) << "ends at x = 0: column 0 only";
  fill(s, Rgba(0, 0, 0));
  const PointI huge[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  fill_polygon(s, Rgba(9, 9, 9), huge);
  EXPECT_EQ(count_set(s), 256);
}

}  // namespace
}  // namespace kaleidra
