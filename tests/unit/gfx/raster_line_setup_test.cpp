// draw_line's set-up takes fewer divisions than line_geometry, which the slice-by-slice path
// uses; it must give the very same doubles, or a fast line could move a pixel.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "gfx/line_geometry.h"

namespace kaleidra {
namespace {

using raster_detail::LineGeometry;

// "" when every field agrees bit for bit (so NaN against the same NaN, and -0 only against -0),
// else the first field that does not.
std::string difference(const LineGeometry& f, const LineGeometry& p) {
  std::ostringstream out;
  auto check = [&](const char* name, double a, double b) {
    if (out.tellp() == 0 && std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b))
      out << name << ": " << std::hexfloat << a << " vs " << b;
  };
  auto check_flag = [&](const char* name, bool a, bool b) {
    if (out.tellp() == 0 && a != b) out << name << ": " << a << " vs " << b;
  };
  check("ox", f.ox, p.ox);
  check("oy", f.oy, p.oy);
  if (out.tellp() == 0 && f.width != p.width) out << "width";
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k);
    check(("plane gx " + n).c_str(), f.planes[k].gx, p.planes[k].gx);
    check(("plane gy " + n).c_str(), f.planes[k].gy, p.planes[k].gy);
    check(("plane g0 " + n).c_str(), f.planes[k].g0, p.planes[k].g0);
    check_flag(("plane tie " + n).c_str(), f.planes[k].tie_inside, p.planes[k].tie_inside);
    check(("bound slope " + n).c_str(), f.bounds[k].slope, p.bounds[k].slope);
    check(("bound a " + n).c_str(), f.bounds[k].a, p.bounds[k].a);
    check(("bound b " + n).c_str(), f.bounds[k].b, p.bounds[k].b);
    check_flag(("bound tie " + n).c_str(), f.bounds[k].tie_inside, p.bounds[k].tie_inside);
  }
  check("min_x", f.min_x, p.min_x);
  check("max_x", f.max_x, p.max_x);
  check("min_y", f.min_y, p.min_y);
  check("max_y", f.max_y, p.max_y);
  check_flag("by_columns", f.by_columns, p.by_columns);
  return out.str();
}

::testing::AssertionResult same_setup(const Surface& target, PointF a, PointF b, int width) {
  LineGeometry fast, plain;
  const bool drawn_fast = raster_detail::line_geometry_fast(target, a, b, width, fast);
  const bool drawn_plain = raster_detail::line_geometry(target, a, b, width, plain);
  std::ostringstream where;
  where << std::hexfloat << a << " -> " << b << " width " << std::dec << width << " on " << target.width() << "x"
        << target.height() << ": ";
  if (drawn_fast != drawn_plain)
    return ::testing::AssertionFailure() << where.str() << "drawn " << drawn_fast << " vs " << drawn_plain;
  if (!drawn_plain) return ::testing::AssertionSuccess();
  const std::string d = difference(fast, plain);
  if (!d.empty()) return ::testing::AssertionFailure() << where.str() << d;
  return ::testing::AssertionSuccess();
}

// Short trail segments, long ones, lines far off the target and crossing it from far away (the
// clipped ones), axis-aligned ones (zero slopes, signed zeros), ends on whole and half pixels,
// zero length, tiny and huge deltas (hypot instead of sqrt), at widths from 1 up.
TEST(LineSetup, FastSetUpGivesTheSameGeometryBitForBit) {
  std::mt19937_64 gen(123);
  std::uniform_real_distribution<double> unit(0.0, 1.0), sign(-1.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 13), width_kind(0, 5), small_width(1, 12);
  const Surface targets[] = {Surface(1920, 1080, false), Surface(97, 61, false), Surface(1, 1, false),
                             Surface(8, 300, true)};
  int drawn = 0, clipped = 0;
  for (int n = 0; n < 400000; ++n) {
    const Surface& t = targets[n % 4];
    const double w = t.width(), h = t.height();
    PointF a{unit(gen) * (w + 40.0) - 20.0, unit(gen) * (h + 40.0) - 20.0};
    PointF b{a.x + sign(gen) * 12.0, a.y + sign(gen) * 12.0};
    switch (kind(gen)) {
      case 0: b = PointF{unit(gen) * w, unit(gen) * h}; break;
      case 1: b = PointF{b.x, a.y}; break;
      case 2: b = PointF{a.x, b.y}; break;
      case 3: b = a; break;
      case 4:
        a = PointF{std::round(a.x), std::round(a.y)};
        b = PointF{std::round(b.x), std::round(b.y)};
        break;
      case 5:
        a = PointF{std::floor(a.x) + 0.5, std::floor(a.y) + 0.5};
        b = PointF{std::floor(b.x) + 0.5, std::floor(b.y) + 0.5};
        break;
      case 6: b = PointF{a.x + (b.x - a.x) * 1e6, a.y + (b.y - a.y) * 1e6}; break;  // crosses from far away
      case 7: a = PointF{sign(gen) * 1e9, sign(gen) * 1e9}; b = PointF{sign(gen) * 1e9, sign(gen) * 1e9}; break;
      case 8: b = PointF{a.x + sign(gen) * 1e-300, a.y + sign(gen) * 1e-300}; break;
      case 9: a = PointF{sign(gen) * 1e300, sign(gen) * 1e300}; b = PointF{-a.x, -a.y}; break;
      case 10: b = PointF{a.x + sign(gen) * 1e-9, a.y + sign(gen) * 300.0}; break;
      case 11: a = PointF{-0.0, a.y}; b = PointF{0.0, b.y}; break;
      case 12: b = PointF{a.x + sign(gen) * 3.0, a.y + sign(gen) * 3.0}; break;
      default: break;
    }
    int width = small_width(gen);
    switch (width_kind(gen)) {
      case 0: width = 1; break;
      case 1: width = 1 + static_cast<int>(unit(gen) * 5000.0); break;
      default: break;
    }
    ASSERT_TRUE(same_setup(t, a, b, width));
    LineGeometry g;
    if (raster_detail::line_geometry(t, a, b, width, g)) {
      ++drawn;
      if (g.ox != a.x || g.oy != a.y) ++clipped;
    }
  }
  // The cases above must reach both the plain and the clipped set-up in quantity.
  EXPECT_GT(drawn, 200000);
  EXPECT_GT(clipped, 20000);
}

TEST(LineSetup, WhatDrawsNothingIsRefusedByBoth) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  const struct {
    PointF a, b;
    int width;
  } cases[] = {
      {{nan, 1}, {2, 2}, 1},     {{1, 1}, {2, nan}, 3},      {{inf, 1}, {2, 2}, 1},     {{1, -inf}, {2, 2}, 1},
      {{1, 1}, {inf, inf}, 2},   {{1, 1}, {2, 2}, 0},        {{1, 1}, {2, 2}, -5},      {{-50, -50}, {-50, -50}, 4},
      {{-big, 0}, {-big, 5}, 1}, {{-big, -big}, {big, big}, 1}, {{5, 5}, {5, 5}, 1 << 30}, {{2, 2}, {3, 3}, INT32_MAX},
      {{-90, 3}, {-30, 5}, 1},   {{0, 0}, {0, 0}, 1},
  };
  const Surface target(40, 30, false), empty(0, 0, false);
  for (const auto& c : cases) {
    EXPECT_TRUE(same_setup(target, c.a, c.b, c.width));
    EXPECT_TRUE(same_setup(empty, c.a, c.b, c.width));
  }
}

}  // namespace
}  // namespace kaleidra
