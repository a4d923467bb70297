// The damage map: what is marked comes back as rectangles covering exactly the marked tiles,
// and a line's mark covers every pixel the line can draw.
#include "gfx/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/color.h"
#include "gfx/raster.h"
#include "tests/support/damage_cover.h"

namespace kaleidra {
namespace {

constexpr int T = DamageMap::TILE;

std::vector<Rect> rects_of(const DamageMap& d) {
  const auto r = d.rects();
  return std::vector<Rect>(r.begin(), r.end());
}

TEST(DamageMap, RectanglesCoverTheMarkedTilesClippedToTheScreen) {
  struct Case {
    const char* name;
    std::vector<Rect> marks;
    std::vector<Rect> expected;
  };
  // A screen of 3.5 x 2.5 tiles: the last column and row of tiles are cut by its edges.
  const int w = 3 * T + T / 2, h = 2 * T + T / 2;
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one pixel marks its tile", {{5, 5, 1, 1}}, {{0, 0, T, T}}},
      {"across a tile border", {{T - 1, 3, 2, 1}}, {{0, 0, 2 * T, T}}},
      {"two runs in a row", {{1, 1, 1, 1}, {2 * T + 1, 1, 1, 1}}, {{0, 0, T, T}, {2 * T, 0, T, T}}},
      {"equal runs of rows join", {{T + 1, 1, 1, 2 * T - 1}}, {{T, 0, T, 2 * T}}},
      {"unequal runs stay apart", {{1, 1, 1, 1}, {1, T + 1, T + 1, 1}}, {{0, 0, T, T}, {0, T, 2 * T, T}}},
      {"the cut edge tiles", {{w - 1, h - 1, 5, 5}}, {{3 * T, 2 * T, T / 2, T / 2}}},
      {"everything", {{-100, -100, 10000, 10000}}, {{0, 0, w, h}}},
      {"outside and empty marks nothing", {{-50, 3, 10, 10}, {w, 0, 4, 4}, {5, 5, 0, 9}, {5, 5, 9, -1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamageMap d(w, h);
    for (const Rect& r : c.marks) d.mark(r);
    EXPECT_EQ(rects_of(d), c.expected);
    EXPECT_EQ(d.empty(), c.expected.empty());
  }
}

TEST(DamageMap, MergeAddsTheOtherMarksAndClearForgetsThem) {
  DamageMap a(4 * T, 2 * T), b(4 * T, 2 * T);
  a.mark({1, 1, 1, 1});
  b.mark({3 * T + 1, T + 1, 1, 1});
  a.merge(b);
  EXPECT_EQ(rects_of(a), (std::vector<Rect>{{0, 0, T, T}, {3 * T, T, T, T}}));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(rects_of(a).empty());
  a.mark_all();
  EXPECT_EQ(rects_of(a), (std::vector<Rect>{{0, 0, 4 * T, 2 * T}}));
}

// Any line, at any width, with any ends (on the screen, crossing its edges, far off it): every
// pixel it draws lies in a marked tile.
TEST(DamageMap, ALineMarkCoversEveryPixelTheLineDraws) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> px(-60.0, 400.0), py(-60.0, 260.0), step(-40.0, 40.0);
  std::uniform_int_distribution<int> width(1, 30);
  Surface s(333, 222, false);
  for (int i = 0; i < 3000; ++i) {
    const PointF a{px(gen), py(gen)};
    const PointF b = i % 4 == 0 ? PointF{px(gen), py(gen)} : PointF{a.x + step(gen), a.y + step(gen)};
    const int w = i % 7 == 0 ? width(gen) : 1 + i % 3;
    fill(s, BACKGROUND);
    draw_line(s, Rgba(255, 255, 255), a, b, w);
    DamageMap d(s.width(), s.height(), 1);  // pixel tiles: the mark itself must cover
    d.mark_line(a, b, w);
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x)
        if (s.get_pixel(x, y) != Rgba(BACKGROUND)) {
          ASSERT_TRUE(testing::covers_pixel(d, x, y)) << a << " -> " << b << " width " << w << " at " << x << "," << y;
        }
  }
}

// Lines as a frame draws them, on screens of odd sizes, in the tile sizes the run uses: every
// pixel draw_line writes lies in a marked tile, the mark stays close to the tiles those pixels
// touch (a band along the line, not its box), and the count of marked tiles, with lines
// marked over each other, is the number of tiles its rectangles cover.
TEST(DamageMap, ALineMarksTheTilesItsPixelsTouchAndFewMore) {
  struct Screen {
    int w, h, tile;
  };
  const std::vector<Screen> screens = {{333, 222, 16}, {517, 301, 32}, {97, 403, 16}, {640, 360, 8}};
  std::mt19937 gen(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0), turn(0.0, 6.283185307179586), length(0.0, 400.0);
  std::uniform_int_distribution<int> width(1, 12);
  long long touched_total = 0, marked_total = 0;
  for (const Screen& sc : screens) {
    SCOPED_TRACE(::testing::Message() << sc.w << "x" << sc.h << " tiles of " << sc.tile);
    Surface s(sc.w, sc.h, false);
    const int columns = (sc.w + sc.tile - 1) / sc.tile, rows = (sc.h + sc.tile - 1) / sc.tile;
    DamageMap all(sc.w, sc.h, sc.tile);
    for (int i = 0; i < 700; ++i) {
      // Starts on the screen or up to 60 px off it; short lines as often as long ones.
      const PointF a{unit(gen) * (sc.w + 120) - 60.0, unit(gen) * (sc.h + 120) - 60.0};
      const double l = i % 2 == 0 ? length(gen) : length(gen) / 40.0, t = turn(gen);
      const PointF b{a.x + l * std::cos(t), a.y + l * std::sin(t)};
      const int w = width(gen);
      fill(s, BACKGROUND);
      draw_line(s, Rgba(255, 255, 255), a, b, w);
      DamageMap d(sc.w, sc.h, sc.tile);
      d.mark_line(a, b, w);
      all.mark_line(a, b, w);
      std::vector<char> touched(static_cast<std::size_t>(columns * rows), 0);
      for (int y = 0; y < sc.h; ++y)
        for (int x = 0; x < sc.w; ++x)
          if (s.get_pixel(x, y) != Rgba(BACKGROUND)) {
            ASSERT_TRUE(testing::covers_pixel(d, x, y)) << a << " -> " << b << " width " << w << " at " << x << "," << y;
            touched[static_cast<std::size_t>((y / sc.tile) * columns + x / sc.tile)] = 1;
          }
      long long n_touched = 0;
      for (const char c : touched) n_touched += c;
      // A segment's rounding and caps reach a pixel or so past what it draws, which at worst
      // takes in the neighbouring tiles along both of its sides. (Along the screen's edges
      // that pixel can reach onto the screen from a line drawn off it: those are left to the
      // total below.)
      const double reach = w + 2.0;
      const auto inside = [&](PointF p) {
        return p.x >= reach && p.y >= reach && p.x <= sc.w - reach && p.y <= sc.h - reach;
      };
      if (inside(a) && inside(b)) {
        EXPECT_LE(d.marked_tiles(), 2 * n_touched + 4) << a << " -> " << b << " width " << w;
      }
      touched_total += n_touched;
      marked_total += d.marked_tiles();
    }
    long long covered = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) covered += testing::covers_pixel(all, c * sc.tile, r * sc.tile) ? 1 : 0;
    EXPECT_EQ(all.marked_tiles(), covered);
  }
  // Over many lines the mark is only a little more than the tiles drawn on.
  EXPECT_LT(static_cast<double>(marked_total), 1.6 * static_cast<double>(touched_total));
  std::printf("tiles touched %lld, marked %lld\n", touched_total, marked_total);
}

// A line marked row range by row range, over ranges that together are the screen's rows,
// marks exactly what it marks whole, and each range marks only rows of tiles it meets. The
// ranges need not lie on tile edges; the far-off lines take their own path.
TEST(DamageMap, ALineMarkedByRowRangesMarksWhatItMarksWhole) {
  std::mt19937 gen(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0), turn(0.0, 6.283185307179586), length(0.0, 300.0);
  std::uniform_int_distribution<int> width(1, 12), cuts(1, 5);
  const struct {
    int w, h, tile;
  } screens[] = {{333, 222, 16}, {97, 403, 8}, {640, 64, 32}};
  for (const auto& sc : screens) {
    std::uniform_int_distribution<int> row(0, sc.h);
    for (int i = 0; i < 600; ++i) {
      const bool far = i % 50 == 0;
      const PointF a{unit(gen) * (sc.w + 120) - 60.0, far ? 1.0e7 : unit(gen) * (sc.h + 120) - 60.0};
      const double l = i % 2 == 0 ? length(gen) : length(gen) / 40.0, t = turn(gen);
      const PointF b{a.x + l * std::cos(t), far ? unit(gen) * sc.h : a.y + l * std::sin(t)};
      const int w = width(gen);
      DamageMap whole(sc.w, sc.h, sc.tile), pieces(sc.w, sc.h, sc.tile);
      whole.mark_line(a, b, w);
      std::vector<int> edges = {0, sc.h};
      for (int k = cuts(gen); k > 1; --k) edges.push_back(row(gen));
      std::sort(edges.begin(), edges.end());
      for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        DamageMap part(sc.w, sc.h, sc.tile);
        part.mark_line(a, b, w, edges[k], edges[k + 1]);
        for (const Rect& r : part.rects()) {
          ASSERT_LT(edges[k], edges[k + 1]) << "an empty range marked " << r;
          EXPECT_GE(r.y, edges[k] / sc.tile * sc.tile) << a << " -> " << b << " rows " << edges[k] << ".." << edges[k + 1];
          EXPECT_LE(r.y + r.h, (edges[k + 1] + sc.tile - 1) / sc.tile * sc.tile);
        }
        pieces.merge(part);
      }
      ASSERT_EQ(rects_of(pieces), rects_of(whole)) << a << " -> " << b << " width " << w << " on " << sc.w << "x" << sc.h;
    }
  }
}

TEST(DamageMap, MergingFinerTilesMarksTheCoarseTilesTheyLieIn) {
  DamageMap fine(4 * T, 2 * T, T / 4), coarse(4 * T, 2 * T);
  fine.mark({T - 2, 3, 1, 1});                 // the last fine tile of coarse tile (0, 0)
  fine.mark({2 * T + T / 2, T + 1, T / 4, 1});  // one fine tile inside coarse tile (2, 1)
  coarse.merge(fine);
  EXPECT_EQ(rects_of(coarse), (std::vector<Rect>{{0, 0, T, T}, {2 * T, T, T, T}}));
  EXPECT_EQ(rects_of(fine), (std::vector<Rect>{{T - T / 4, 0, T / 4, T / 4}, {2 * T + T / 2, T, T / 4, T / 4}}));
}

// Merged into coarser tiles, random marks give what the same marks give made there directly.
TEST(DamageMap, MergingFinerTilesIsMarkingTheSameRectangles) {
  std::mt19937 gen(31);
  const struct {
    int w, h, fine, coarse;
  } cases[] = {{333, 222, 16, 32}, {333, 200, 16, 32}, {1000, 37, 16, 32}, {1000, 37, 8, 32}, {97, 403, 4, 64},
               {8, 8, 1, 2}};
  for (const auto& c : cases) {
    std::uniform_int_distribution<int> x(-20, c.w + 20), y(-20, c.h + 20), size(0, 40), count(0, 30);
    for (int trial = 0; trial < 40; ++trial) {
      DamageMap fine(c.w, c.h, c.fine), direct(c.w, c.h, c.coarse), merged(c.w, c.h, c.coarse);
      merged.mark({0, 0, 1, 1});  // marks already there stay and are not counted twice
      direct.mark({0, 0, 1, 1});
      for (int k = count(gen); k > 0; --k) {
        const Rect r{x(gen), y(gen), size(gen), size(gen)};
        fine.mark(r);
        direct.mark(r);
      }
      merged.merge(fine);
      EXPECT_EQ(rects_of(merged), rects_of(direct)) << c.w << "x" << c.h << " " << c.fine << " into " << c.coarse;
      EXPECT_EQ(merged.marked_tiles(), direct.marked_tiles());
    }
  }
}

// The union of several maps, made in one pass, is clearing and merging them one by one; and the
// runs of a range of tile rows, put together over ranges that make up the map, cover exactly
// the tiles the map's rectangles cover.
TEST(DamageMap, UnionsAndRunsOfRowsAgreeWithMergesAndRectangles) {
  std::mt19937 gen(37);
  const struct {
    int w, h, tile;
  } cases[] = {{333, 222, 16}, {1000, 37, 8}, {97, 403, 32}, {8, 8, 1}};
  for (const auto& c : cases) {
    std::uniform_int_distribution<int> x(-20, c.w + 20), y(-20, c.h + 20), size(0, 40), count(0, 25), maps(0, 4);
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<DamageMap> parts;
      for (int m = maps(gen); m > 0; --m) {
        parts.emplace_back(c.w, c.h, c.tile);
        for (int k = count(gen); k > 0; --k) parts.back().mark({x(gen), y(gen), size(gen), size(gen)});
      }
      DamageMap merged(c.w, c.h, c.tile), joined(c.w, c.h, c.tile);
      merged.mark({x(gen), y(gen), 5, 5});  // what was there before is gone from the union
      joined.mark({x(gen), y(gen), 5, 5});
      merged.clear();
      for (const DamageMap& p : parts) merged.merge(p);
      joined.assign_union(parts);
      EXPECT_EQ(rects_of(joined), rects_of(merged));
      EXPECT_EQ(joined.marked_tiles(), merged.marked_tiles());
      // Each row of tiles counts the tiles marked in it.
      const int columns = (c.w + c.tile - 1) / c.tile;
      for (int r = -1; r <= joined.tile_rows(); ++r) {
        std::int64_t covered = 0;
        for (int col = 0; r >= 0 && r < joined.tile_rows() && col < columns; ++col)
          covered += testing::covers_pixel(joined, col * c.tile, r * c.tile) ? 1 : 0;
        EXPECT_EQ(joined.marked_in_tile_row(r), covered) << "tile row " << r;
      }

      Surface by_rects(c.w, c.h, false), by_runs(c.w, c.h, false);
      fill(by_rects, Rgba(0, 0, 0));
      fill(by_runs, Rgba(0, 0, 0));
      for (const Rect& r : merged.rects()) fill_rect(by_rects, Rgba(255, 255, 255), r.x, r.y, r.w, r.h);
      const int rows = merged.tile_rows();
      const int cut = std::uniform_int_distribution<int>(0, rows)(gen);
      for (const auto& [r0, r1] : {std::pair{-3, cut}, std::pair{cut, rows + 3}})
        merged.for_each_run(r0, r1, [&](const Rect& r) {
          EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= c.w && r.y + r.h <= c.h) << r;
          fill_rect(by_runs, Rgba(255, 255, 255), r.x, r.y, r.w, r.h);
        });
      int differ = 0;
      for (int py = 0; py < c.h; ++py)
        for (int px = 0; px < c.w; ++px) differ += by_rects.row(py)[px] != by_runs.row(py)[px] ? 1 : 0;
      EXPECT_EQ(differ, 0) << c.w << "x" << c.h;
    }
  }
}

TEST(DamageMap, ADiagonalLineMarksABandNotItsWholeBox) {
  DamageMap d(40 * T, 40 * T);
  d.mark_line({0.0, 0.0}, {40.0 * T, 40.0 * T}, 2);
  long long area = 0;
  for (const Rect& r : d.rects()) area += static_cast<long long>(r.w) * r.h;
  EXPECT_LT(area, 40LL * T * T * 4);
}

TEST(DamageMap, NonFiniteLinesMarkNothingAndHugeOnesAreSafe) {
  DamageMap d(100, 100);
  d.mark_line({std::nan(""), 1.0}, {5.0, 5.0}, 3);
  EXPECT_TRUE(d.empty());
  d.mark_line({-1e300, -1e300}, {1e300, 1e300}, 1 << 30);
  EXPECT_EQ(rects_of(d), (std::vector<Rect>{{0, 0, 100, 100}}));
}

}  // namespace
}  // namespace kaleidra
