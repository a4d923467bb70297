// draw_line steps through its rows with the per-line decisions taken once; it must land on
// exactly the pixels that the slice-by-slice path (and so the per-pixel definition) gives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gfx/raster.h"
#include "gfx/raster_reference.h"
#include "raster_test_util.h"

namespace kaleidra {
namespace {

using reference::draw_line_by_slices;

struct LineDraw {
  PointF a, b;
  int width;
};

// Lines of every kind: short trail segments, long ones across and beyond the edges, exactly
// horizontal and vertical ones, ends on whole and half pixels, zero length, widths 1 to 24.
LineDraw random_line(std::mt19937& gen, double w, double h) {
  std::uniform_real_distribution<double> px(-0.3 * w, 1.3 * w), py(-0.3 * h, 1.3 * h), step(-12.0, 12.0);
  std::uniform_int_distribution<int> kind(0, 9), width(1, 24), thin(1, 3);
  LineDraw d{{px(gen), py(gen)}, {0, 0}, kind(gen) < 5 ? thin(gen) : width(gen)};
  switch (kind(gen)) {
    case 0: d.b = PointF{px(gen), py(gen)}; break;
    case 1: d.b = PointF{px(gen), d.a.y}; break;
    case 2: d.b = PointF{d.a.x, py(gen)}; break;
    case 3:
      d.a = PointF{std::round(d.a.x), std::round(d.a.y)};
      d.b = PointF{d.a.x + std::round(step(gen)), d.a.y + std::round(step(gen))};
      break;
    case 4:
      d.a = PointF{std::floor(d.a.x) + 0.5, std::floor(d.a.y) + 0.5};
      d.b = PointF{d.a.x + std::round(step(gen)), d.a.y + std::round(step(gen)) + 0.5};
      break;
    case 5: d.b = d.a; break;
    case 6: d.b = PointF{d.a.x + step(gen) * 1e-9, d.a.y + step(gen) * 20.0}; break;
    default: d.b = PointF{d.a.x + step(gen) * 4.0, d.a.y + step(gen) * 4.0}; break;
  }
  return d;
}

// Every test runs on each path (see LineLanesTest).
class DrawLineFast : public testing::LineLanesTest {};

INSTANTIATE_TEST_SUITE_P(Lanes, DrawLineFast, testing::all_line_lanes, testing::line_lanes_name);

TEST_P(DrawLineFast, EveryLineMatchesTheSliceBySlicePath) {
  std::mt19937 gen(2026);
  Surface fast(97, 61, false), plain(97, 61, false);
  for (int i = 0; i < 20000; ++i) {
    const LineDraw d = random_line(gen, 97, 61);
    fill(fast, BACKGROUND);
    fill(plain, BACKGROUND);
    draw_line(fast, Rgba(200, 10, 90), d.a, d.b, d.width);
    draw_line_by_slices(plain, Rgba(200, 10, 90), d.a, d.b, d.width);
    ASSERT_TRUE(testing::same_pixels(fast, plain))
        << d.a << " -> " << d.b << " width " << d.width << ": " << testing::first_difference(fast, plain);
  }
}

// Away from exact ties (ends on whole or half pixels, where the slices keep a thin line's full
// width and the per-pixel rule may not), the definition itself.
TEST_P(DrawLineFast, SmallLinesMatchThePerPixelDefinition) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> px(-10.0, 50.0), step(-15.0, 15.0);
  std::uniform_int_distribution<int> width(1, 13);
  Surface fast(41, 29, true), ref(41, 29, true);
  for (int i = 0; i < 3000; ++i) {
    LineDraw d{{px(gen), px(gen)}, {0, 0}, width(gen)};
    d.b = i % 4 == 0 ? PointF{px(gen), px(gen)} : PointF{d.a.x + step(gen), d.a.y + step(gen)};
    fill(fast, Rgba(0, 0, 0, 0));
    fill(ref, Rgba(0, 0, 0, 0));
    draw_line(fast, Rgba(1, 2, 3, 4), d.a, d.b, d.width);
    reference::draw_line(ref, Rgba(1, 2, 3, 4), d.a, d.b, d.width);
    ASSERT_TRUE(testing::same_pixels(fast, ref))
        << d.a << " -> " << d.b << " width " << d.width << ": " << testing::first_difference(fast, ref);
  }
}

// A frame's worth of trail-like lines on a full-size screen, each in its own colour, so that a
// pixel too many or too few anywhere, on any row, survives into the comparison.
TEST_P(DrawLineFast, AFullScreenOfLinesMatchesTheSliceBySlicePath) {
  std::mt19937 gen(11);
  Surface fast(1920, 1080, false), plain(1920, 1080, false);
  fill(fast, BACKGROUND);
  fill(plain, BACKGROUND);
  for (int i = 0; i < 4000; ++i) {
    const LineDraw d = random_line(gen, 1920, 1080);
    const Rgba c((i * 37) & 255, (i * 11) & 255, i & 255);
    draw_line(fast, c, d.a, d.b, d.width);
    draw_line_by_slices(plain, c, d.a, d.b, d.width);
  }
  EXPECT_TRUE(testing::same_pixels(fast, plain)) << testing::first_difference(fast, plain);
}

// The lines a trail draws most: steep, 1 to 8 wide, tens to hundreds of rows (so runs of rows
// end at every offset within a group of four), with ends on whole and half pixels, just past
// an edge and far beyond one; each in its own colour on one full-size screen.
TEST_P(DrawLineFast, SteepNarrowLinesMatchTheSliceBySlicePath) {
  std::mt19937 gen(91);
  std::uniform_real_distribution<double> px(-40.0, 1960.0), py(-200.0, 1280.0), lean(-0.6, 0.6), rows(1.0, 400.0);
  std::uniform_int_distribution<int> width(1, 8), kind(0, 5);
  Surface fast(1920, 1080, false), plain(1920, 1080, false);
  fill(fast, BACKGROUND);
  fill(plain, BACKGROUND);
  for (int i = 0; i < 6000; ++i) {
    const double dy = rows(gen) * (i % 2 == 0 ? 1.0 : -1.0);
    LineDraw d{{px(gen), py(gen)}, {0, 0}, width(gen)};
    d.b = PointF{d.a.x + dy * lean(gen), d.a.y + dy};
    switch (kind(gen)) {
      case 0:  // whole pixels
        d.a = PointF{std::round(d.a.x), std::round(d.a.y)};
        d.b = PointF{std::round(d.b.x), std::round(d.b.y)};
        break;
      case 1:  // half pixels
        d.a = PointF{std::floor(d.a.x) + 0.5, std::floor(d.a.y) + 0.5};
        d.b = PointF{std::floor(d.b.x) + 0.5, std::round(d.b.y)};
        break;
      case 2:  // one end far off the screen, along the same line
        d.b = PointF{d.a.x + (d.b.x - d.a.x) * 1e6, d.a.y + (d.b.y - d.a.y) * 1e6};
        break;
      default: break;
    }
    const Rgba c((i * 53) & 255, (i * 29) & 255, (i * 7) & 255);
    draw_line(fast, c, d.a, d.b, d.width);
    draw_line_by_slices(plain, c, d.a, d.b, d.width);
  }
  EXPECT_TRUE(testing::same_pixels(fast, plain)) << testing::first_difference(fast, plain);
}

TEST_P(DrawLineFast, FarAndExtremeEndsMatchTheSliceBySlicePath) {
  const double big = 1e300;
  const LineDraw cases[] = {
      {{-1e15, 2.25}, {1e15, 2.25}, 2},     {{-1e12, -1e12}, {1e12, 1e12}, 1}, {{-big, -big}, {big, big}, 1},
      {{-big, 3.5}, {big, 3.5}, 1},         {{3, 3}, {4, 4}, 1 << 30},         {{1e-310, 2}, {2e-310, 2}, 1},
      {{5.0, -1e9}, {5.0 + 1e-7, 1e9}, 3}, {{-50, 10}, {90, 10.000001}, 7},   {{10, 10}, {10, 10}, 25},
  };
  for (const LineDraw& d : cases) {
    Surface fast(23, 17, false), plain(23, 17, false);
    draw_line(fast, Rgba(9, 9, 9), d.a, d.b, d.width);
    draw_line_by_slices(plain, Rgba(9, 9, 9), d.a, d.b, d.width);
    EXPECT_TRUE(testing::same_pixels(fast, plain))
        << d.a << " -> " << d.b << " width " << d.width << ": " << testing::first_difference(fast, plain);
  }
}

// Lines of every slant, widths 1 to 12 and lengths 0 to 500, with fractional, whole and half
// ends, ends just off the target and far beyond it, on tiny and odd-sized targets and along
// their right and bottom edges (where a group of eight columns or an eight-pixel store would
// reach past the row). The target sits inside a larger buffer whose border must stay untouched.
TEST_P(DrawLineFast, RandomLinesOnOddTargetsMatchTheSliceBySlicePathAndStayInside) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{1, 1}, {2, 9}, {7, 7}, {8, 3}, {9, 13}, {13, 8}, {31, 17}, {64, 64}, {97, 61}, {301, 203}};
  std::mt19937 gen(4242);
  std::uniform_real_distribution<double> unit(0.0, 1.0), angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int> width(1, 12), kind(0, 7), end_kind(0, 3);
  constexpr int MARGIN = 9;
  constexpr std::uint32_t GUARD = 0x5A5A5A5Au;
  for (const Size& size : sizes) {
    const int pitch = size.w + 2 * MARGIN + 3;  // odd pitch: rows not aligned to anything
    std::vector<std::uint32_t> memory(static_cast<std::size_t>(pitch) * (size.h + 2 * MARGIN), GUARD);
    Surface fast = Surface::wrap(memory.data() + MARGIN * pitch + MARGIN, size.w, size.h, pitch, false);
    Surface plain(size.w, size.h, false);
    const double w = size.w, h = size.h;
    const int count = size.w * size.h > 1000 ? 3000 : 1500;
    for (int n = 0; n < count; ++n) {
      // A start in or around the target, or hugging its right or bottom edge.
      PointF a{unit(gen) * (w + 20.0) - 10.0, unit(gen) * (h + 20.0) - 10.0};
      switch (kind(gen)) {
        case 0: a.x = w - unit(gen) * 2.0; break;
        case 1: a.y = h - unit(gen) * 2.0; break;
        case 2: a = PointF{w - 0.5, h - 0.5}; break;
        default: break;
      }
      const double length = n % 10 == 0 ? 0.0 : unit(gen) * (n % 3 == 0 ? 500.0 : 30.0);
      const double t = angle(gen);
      PointF b{a.x + length * std::cos(t), a.y + length * std::sin(t)};
      switch (end_kind(gen)) {
        case 0:  // whole pixels
          a = PointF{std::round(a.x), std::round(a.y)};
          b = PointF{std::round(b.x), std::round(b.y)};
          break;
        case 1:  // half pixels
          a = PointF{std::floor(a.x) + 0.5, std::floor(a.y) + 0.5};
          b = PointF{std::floor(b.x) + 0.5, std::floor(b.y) + 0.5};
          break;
        case 2:  // the far end a long way off, along the same line
          b = PointF{a.x + (b.x - a.x) * 1e5, a.y + (b.y - a.y) * 1e5};
          break;
        default: break;
      }
      const int lw = width(gen);
      fill(fast, BACKGROUND);
      fill(plain, BACKGROUND);
      draw_line(fast, Rgba(250, 40, 7), a, b, lw);
      draw_line_by_slices(plain, Rgba(250, 40, 7), a, b, lw);
      ASSERT_TRUE(testing::same_pixels(fast, plain))
          << size.w << "x" << size.h << ": " << a << " -> " << b << " width " << lw << ": "
          << testing::first_difference(fast, plain);
    }
    for (int y = 0; y < size.h + 2 * MARGIN; ++y)
      for (int x = 0; x < pitch; ++x) {
        const bool inside = y >= MARGIN && y < MARGIN + size.h && x >= MARGIN && x < MARGIN + size.w;
        if (!inside) {
          ASSERT_EQ(memory[static_cast<std::size_t>(y) * pitch + x], GUARD) << "written at " << x << ", " << y;
        }
      }
  }
}

// Thin shallow lines, the ones drawn eight columns at a time: every slant up to 45 degrees,
// starting at every offset within a group of eight, ending at every column near the right
// edge, on one full-size screen in distinct colours.
TEST_P(DrawLineFast, ThinShallowLinesMatchTheSliceBySlicePath) {
  std::mt19937 gen(77);
  std::uniform_real_distribution<double> px(-30.0, 1950.0), py(-20.0, 1100.0), lean(-1.0, 1.0), run(0.0, 400.0);
  Surface fast(1923, 1081, false), plain(1923, 1081, false);
  fill(fast, BACKGROUND);
  fill(plain, BACKGROUND);
  for (int i = 0; i < 6000; ++i) {
    PointF a{px(gen), py(gen)};
    if (i % 7 == 0) a.x = 1923.0 - (i % 23) * 0.5;  // ends at and just inside the right edge
    const double dx = run(gen) * (i % 2 == 0 ? 1.0 : -1.0);
    PointF b{a.x + dx, a.y + dx * lean(gen)};
    if (i % 5 == 0) {
      a = PointF{std::round(a.x), std::round(a.y)};
      b = PointF{std::round(b.x), std::round(b.y)};
    }
    const Rgba c((i * 61) & 255, (i * 17) & 255, (i * 5) & 255);
    draw_line(fast, c, a, b, 1);
    draw_line_by_slices(plain, c, a, b, 1);
  }
  EXPECT_TRUE(testing::same_pixels(fast, plain)) << testing::first_difference(fast, plain);
}

}  // namespace
}  // namespace kaleidra
