// Every operation fed extreme and random inputs on a surface that sits inside a larger buffer:
// no pixel outside the surface may change, and nothing may trap (run these under ASan/UBSan).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gfx/raster.h"

namespace kaleidra {
namespace {

// A stray write shows by changing this value. The colours drawn below pack to other words: (1, 2,
// 3, 4) is 0x04010203.
constexpr std::uint32_t GUARD = 0xDEADBEEFu;

// Presents the middle of a larger buffer as a Surface, with margin pixels of GUARD on each side.
// The pitch spans the margins: 8 x 8 with a margin of 8 has a pitch of 24 and its first pixel at 8
// * 24 + 8 = 200. One pixel past a row's end, or one row past the last, is therefore a guard.
class GuardedSurface {
 public:
  GuardedSurface(int width, int height, bool has_alpha, int margin = 8)
      : width_(width), height_(height), margin_(margin), pitch_(width + 2 * margin),
        memory_(static_cast<std::size_t>(pitch_) * (height + 2 * margin), GUARD) {
    surface_ = Surface::wrap(memory_.data() + static_cast<std::size_t>(margin) * pitch_ + margin, width, height,
                             pitch_, has_alpha);
  }
  Surface& surface() { return surface_; }
  // Compares only the border, as drawing may change the pixels inside. A write beyond the whole
  // buffer is not counted here.
  int damaged_guard_pixels() const {
    int n = 0;
    for (int y = 0; y < height_ + 2 * margin_; ++y)
      for (int x = 0; x < pitch_; ++x) {
        const bool inside = x >= margin_ && x < margin_ + width_ && y >= margin_ && y < margin_ + height_;
        n += !inside && memory_[static_cast<std::size_t>(y) * pitch_ + x] != GUARD;
      }
    return n;
  }

 private:
  // pitch_ must stay declared before memory_: members are initialised in this order, and memory_
  // takes its size from pitch_. surface_ points into memory_, so the vector must not be resized.
  int width_, height_, margin_, pitch_;
  std::vector<std::uint32_t> memory_;
  Surface surface_;
};

const double NAN_ = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
const double DMAX = std::numeric_limits<double>::max();

// The test pairs this list with itself, so differences overflow too: DMAX - (-DMAX) is infinite.
// 7.999 and 8.0 lie on either side of the 8-pixel surface's edge.
const std::vector<double> EXTREME_DOUBLES{0.0,   -0.0,   0.5,   -0.5,   7.999, 8.0,   1e-310, -1e-310, 1e9,
                                          -1e9,  3e9,    -3e9,  1e18,   -1e18, 1e300, -1e300, DMAX,   -DMAX,
                                          INF,   -INF,   NAN_,  4.5,    16.0,  -16.0};
const std::vector<int> EXTREME_INTS{0, 1, -1, 2, 7, 8, 9, 15, 16, -16, 1 << 20, -(1 << 20), 1 << 30,
                                    -(1 << 30), INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};

TEST(RasterBounds, ExtremeInputsNeverWriteOutside) {
  for (bool alpha : {false, true}) {
    GuardedSurface g(8, 8, alpha);
    Surface& s = g.surface();
    const Rgba c(1, 2, 3, 4);
    for (int a : EXTREME_INTS) {
      for (int b : EXTREME_INTS) {
        // a and b serve as position and as size: with a = 1 << 30, x + w is 2^31, one more than an
        // int holds.
        fill_rect(s, c, a, b, a, b);
        fill_rect(s, c, a, b, INT_MAX, INT_MAX);
        fill_rect(s, c, b, a, 5, 5);
        fill_circle(s, c, a, b, 5);
        fill_circle(s, c, a, 4, b);
        fill_circle(s, c, 4, a, b);
        const std::vector<PointI> tri{{a, b}, {b, a}, {4, 4}};
        // With a == b the four corners fall on one point, a polygon without area.
        const std::vector<PointI> quad{{a, a}, {b, a}, {b, b}, {a, b}};
        fill_polygon(s, c, tri);
        fill_polygon(s, c, quad);
      }
    }
    for (double a : EXTREME_DOUBLES) {
      for (double b : EXTREME_DOUBLES) {
        for (int w : {1, 2, 13, INT_MAX}) {
          draw_line(s, c, {a, b}, {4, 4}, w);
          draw_line(s, c, {a, a}, {b, b}, w);
          draw_line(s, c, {a, 4.5}, {b, 4.5}, w);
          draw_line(s, c, {a, b}, {a, b}, w);
        }
      }
    }
    Surface glow(5, 5, true);
    fill(glow, Rgba(9, 9, 9, 100));
    for (double a : EXTREME_DOUBLES)
      for (double b : EXTREME_DOUBLES) blit_alpha(s, glow, a, b);
    for (int a : EXTREME_INTS)
      for (int b : EXTREME_INTS) blit_multiply(s, glow, a, b);
    // Nothing is cleared between draws, so a single count covers the whole run on this surface.
    EXPECT_EQ(g.damaged_guard_pixels(), 0) << (alpha ? "rgba" : "screen");
  }
}

TEST(RasterBounds, RandomShapesNeverWriteOutside) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> coord(-40.0, 50.0);
  std::uniform_int_distribution<int> icoord(-40, 50);
  // Serves as line width, radius and rectangle size, so zero and negative ones occur as well.
  std::uniform_int_distribution<int> width(-2, 30);
  GuardedSurface g(13, 9, true, 24);
  Surface& s = g.surface();
  Surface source(17, 11, true);
  for (int i = 0; i < 20000; ++i) {
    const Rgba c(i & 255, 7, 9, 200);
    switch (i % 6) {
      case 0:
        draw_line(s, c, {coord(gen), coord(gen)}, {coord(gen), coord(gen)}, width(gen));
        break;
      case 1:
        fill_circle(s, c, icoord(gen), icoord(gen), width(gen));
        break;
      case 2: {
        // i is 2 modulo 6 here, yet i % 5 still takes its five values, giving 3 to 7 corners.
        std::vector<PointI> points(static_cast<std::size_t>(3 + i % 5));
        for (PointI& p : points) p = {icoord(gen), icoord(gen)};
        fill_polygon(s, c, points);
        break;
      }
      case 3:
        fill_rect(s, c, icoord(gen), icoord(gen), width(gen), width(gen));
        break;
      case 4:
        blit_alpha(s, source, coord(gen), coord(gen));
        break;
      default:
        blit_multiply(s, source, icoord(gen), icoord(gen));
        break;
    }
  }
  EXPECT_EQ(g.damaged_guard_pixels(), 0);
}

}  // namespace
}  // namespace kaleidra
