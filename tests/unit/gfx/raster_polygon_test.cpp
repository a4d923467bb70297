#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "raster_test_util.h"

namespace kaleidra {
namespace {

using testing::picture;
using Picture = std::vector<std::string>;
using Points = std::vector<PointI>;

const Rgba INK(255, 255, 255, 255);
const Rgba PAPER(0, 0, 0, 0);

struct PolygonCase {
  const char* name;
  Points points;
  Picture expected;
};

class PolygonPicture : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PolygonPicture, FillsTheOutline) {
  const PolygonCase& c = GetParam();
  Surface s(6, 5, true);
  fill_polygon(s, INK, c.points);
  EXPECT_EQ(picture(s, INK, PAPER), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PolygonPicture,
    ::testing::Values(
        // Points are pixel corners: the square through (1,1) and (4,4) covers pixels 1..3.
        PolygonCase{"square", {{1, 1}, {4, 1}, {4, 4}, {1, 4}}, {"......", ".###..", ".###..", ".###..", "......"}},
        PolygonCase{"square_clockwise_or_not", {{1, 4}, {4, 4}, {4, 1}, {1, 1}},
                    {"......", ".###..", ".###..", ".###..", "......"}},
        PolygonCase{"concave_l", {{0, 0}, {5, 0}, {5, 2}, {2, 2}, {2, 5}, {0, 5}},
                    {"#####.", "#####.", "##....", "##....", "##...."}},
        PolygonCase{"triangle", {{0, 0}, {4, 0}, {0, 4}}, {"####..", "###...", "##....", "#.....", "......"}},
        // Two squares whose outline touches itself at (2, 2).
        PolygonCase{"self_touching", {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}},
                    {"##....", "##....", "..##..", "..##..", "......"}},
        // A bow tie: its two halves wind opposite ways and both are filled. Pixel centres lie
        // on both slanted edges; each goes to the shape on its left, hence the lopsided picture.
        PolygonCase{"bow_tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {"#.....", "##.#..", "##.#..", "#.....", "......"}},
        // The same square traced twice winds twice: non-zero fills it, even-odd would not.
        PolygonCase{"wound_twice",
                    {{1, 1}, {4, 1}, {4, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 4}, {1, 4}},
                    {"......", ".###..", ".###..", ".###..", "......"}},
        PolygonCase{"two_points", {{0, 0}, {5, 5}}, {"......", "......", "......", "......", "......"}},
        PolygonCase{"collinear", {{0, 0}, {2, 2}, {5, 5}}, {"......", "......", "......", "......", "......"}},
        PolygonCase{"flat", {{0, 2}, {6, 2}, {3, 2}}, {"......", "......", "......", "......", "......"}},
        // Clipped at each edge and wholly outside.
        PolygonCase{"clipped_left_top", {{-3, -3}, {2, -3}, {2, 2}, {-3, 2}},
                    {"##....", "##....", "......", "......", "......"}},
        PolygonCase{"clipped_right_bottom", {{4, 3}, {9, 3}, {9, 9}, {4, 9}},
                    {"......", "......", "......", "....##", "....##"}},
        PolygonCase{"covering", {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}},
                    {"######", "######", "######", "######", "######"}},
        PolygonCase{"outside_left", {{-9, 0}, {0, 0}, {0, 5}, {-9, 5}},
                    {"......", "......", "......", "......", "......"}},
        PolygonCase{"outside_below", {{0, 5}, {6, 5}, {6, 9}}, {"......", "......", "......", "......", "......"}},
        PolygonCase{"int_extremes", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
                    {"######", "######", "######", "######", "######"}},
        PolygonCase{"int_extremes_outside", {{INT_MIN, INT_MIN}, {-1, INT_MIN}, {-1, INT_MAX}, {INT_MIN, INT_MAX}},
                    {"......", "......", "......", "......", "......"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillPolygon, ReplacesAllFourChannels) {
  Surface mask(4, 4, true);
  fill(mask, Rgba(9, 9, 9, 200));
  fill_polygon(mask, Rgba(1, 2, 3, 0), Points{{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  EXPECT_EQ(mask.get_pixel(1, 1), Rgba(1, 2, 3, 0));
  EXPECT_EQ(mask.get_pixel(2, 2), Rgba(9, 9, 9, 200));
}

// How often each pixel is covered by the polygons, each drawn on its own mask.
std::vector<int> coverage(int w, int h, const std::vector<Points>& polygons) {
  std::vector<int> counts(static_cast<std::size_t>(w) * h, 0);
  for (const Points& p : polygons) {
    Surface mask(w, h, true);
    fill_polygon(mask, INK, p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) counts[static_cast<std::size_t>(y) * w + x] += mask.get_pixel(x, y) == INK;
  }
  return counts;
}

TEST(FillPolygon, NeighboursSharingAnEdgeCoverEachPixelOnce) {
  // Two triangles splitting a 6x6 square along its diagonal, whose centres lie on pixel
  // centres nowhere, and a shallow slanted split, where several do.
  for (const auto& halves : std::vector<std::vector<Points>>{
           {{{0, 0}, {6, 0}, {0, 6}}, {{6, 0}, {6, 6}, {0, 6}}},
           {{{0, 0}, {6, 0}, {6, 2}, {0, 4}}, {{0, 4}, {6, 2}, {6, 6}, {0, 6}}},
           {{{0, 0}, {3, 0}, {3, 6}, {0, 6}}, {{3, 0}, {6, 0}, {6, 6}, {3, 6}}}}) {
    const std::vector<int> counts = coverage(6, 6, halves);
    for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i], 1) << "pixel " << i % 6 << "," << i / 6;
  }
}

TEST(FillPolygon, AFanOfTrianglesCoversItsHullExactlyOnce) {
  // A heptagon cut into seven triangles around an inner point: the fan must neither leave
  // seams nor double any pixel, as adjacent prism faces must not.
  const Points rim{{20, 2}, {35, 9}, {38, 25}, {28, 37}, {12, 37}, {2, 25}, {5, 9}};
  const PointI hub{19, 21};
  std::vector<Points> fan;
  for (std::size_t i = 0; i < rim.size(); ++i) fan.push_back({hub, rim[i], rim[(i + 1) % rim.size()]});
  const std::vector<int> counts = coverage(40, 40, fan);
  Surface whole(40, 40, true);
  fill_polygon(whole, INK, rim);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(counts[static_cast<std::size_t>(y) * 40 + x], whole.get_pixel(x, y) == INK ? 1 : 0) << x << "," << y;
}

TEST(FillPolygon, RandomPolygonsMatchThePerPixelDefinition) {
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> pos(-15, 45);
  std::uniform_int_distribution<int> count(3, 9);
  for (int i = 0; i < 1500; ++i) {
    Points points(static_cast<std::size_t>(count(gen)));
    for (PointI& p : points) p = {pos(gen), pos(gen)};
    Surface fast(31, 27, true);
    Surface ref(31, 27, true);
    fill_polygon(fast, INK, points);
    reference::fill_polygon(ref, INK, points);
    ASSERT_TRUE(testing::same_pixels(fast, ref)) << "polygon " << i << ": " << testing::first_difference(fast, ref);
  }
}

TEST(FillPolygon, LargeCoordinatesAgreeWithTheScaledDownShape) {
  // Beyond the exact integer range the crossings are worked out in floating point; a large
  // right triangle whose visible corner is small must still give the same pixels.
  const int big = 1 << 29;
  Surface s(8, 8, true);
  fill_polygon(s, INK, Points{{0, 0}, {big, 0}, {0, big}});
  EXPECT_EQ(testing::count_pixels(s, INK), 64);
  Surface t(8, 8, true);
  fill_polygon(t, INK, Points{{0, 0}, {8, 0}, {-big + 8, big}, {-big, big}});
  Surface small(8, 8, true);
  fill_polygon(small, INK, Points{{0, 0}, {8, 0}, {0, 8}, {-8, 8}});
  EXPECT_TRUE(testing::same_pixels(t, small)) << testing::first_difference(t, small);
}

// A row range gives each row in it exactly the spans the whole polygon has there, and nothing
// for the rows outside it, whatever the range: hanging over either edge, empty, reversed.
TEST(PolygonSpans, ARowRangeGivesTheWholePolygonsSpansOfThoseRowsOnly) {
  struct Span {
    int y, x0, x1;
    bool operator==(const Span&) const = default;
  };
  const int width = 37, height = 29;
  auto spans = [&](const Points& points, int row_begin, int row_end) {
    std::vector<Span> out;
    polygon_spans(points, width, height, row_begin, row_end, [&](int y, int x0, int x1) {
      out.push_back(Span{y, x0, x1});
    });
    return out;
  };
  const std::pair<int, int> ranges[] = {
      {0, height}, {0, 1},  {height - 1, height}, {-5, 3},      {20, height + 9}, {11, 12}, {7, 19},
      {13, 13},    {18, 4}, {INT_MIN, INT_MAX},   {INT_MIN, 0}, {height, INT_MAX}};
  std::mt19937 gen(23);
  std::uniform_int_distribution<int> pos(-12, 48);
  std::uniform_int_distribution<int> count(3, 10);
  int rows_with_spans = 0;
  for (int i = 0; i < 300; ++i) {
    Points points(static_cast<std::size_t>(count(gen)));
    for (PointI& p : points) p = {pos(gen), pos(gen)};
    std::vector<Span> whole;
    polygon_spans(points, width, height, [&](int y, int x0, int x1) { whole.push_back(Span{y, x0, x1}); });
    rows_with_spans += static_cast<int>(whole.size());
    for (const auto& [row_begin, row_end] : ranges) {
      std::vector<Span> expected;
      for (const Span& s : whole)
        if (s.y >= row_begin && s.y < row_end) expected.push_back(s);
      ASSERT_EQ(spans(points, row_begin, row_end), expected)
          << "polygon " << i << " rows " << row_begin << ".." << row_end;
    }
  }
  EXPECT_GT(rows_with_spans, 1000);
}

}  // namespace
}  // namespace kaleidra
