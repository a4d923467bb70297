// The painter's blue wave against the library sine it stands for: the same whole number for
// every angle, above all for the angles whose 50 × sine lies next to a whole number, where an
// estimate of the sine could land on the wrong side.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "prism/face_colors.h"

namespace kaleidra {
namespace {

int library_wave(double angle) { return static_cast<int>(50.0 * std::sin(angle)); }

void expect_library_waves(const std::vector<double>& angles) {
  std::vector<int> waves(angles.size(), 12345);
  face_colors::sine_waves_50(angles.data(), waves.data(), static_cast<int>(angles.size()));
  for (std::size_t i = 0; i < angles.size(); ++i)
    ASSERT_EQ(waves[i], library_wave(angles[i])) << "angle " << angles[i] << " (" << i << " of " << angles.size() << ")";
}

TEST(SineWaves, MatchTheLibraryOverTheRunsAngles) {
  std::mt19937_64 gen(5);
  // The blue angle is (x + y) × 3 + time × 1.5: small ones early in a run, thousands of
  // radians after hours, a million after a week, negative for times before the start.
  for (const double reach : {8.0, 700.0, 60000.0, 1e6, 1.3e8, 0x1.0p30, 0x1.0p34}) {
    std::uniform_real_distribution<double> angle(-reach, reach);
    std::vector<double> angles(20001);  // odd: the last one goes alone
    for (double& a : angles) a = angle(gen);
    expect_library_waves(angles);
  }
}

TEST(SineWaves, MatchTheLibraryForBlocksAfterDaysAndYears) {
  // The angles of a face's blocks, (x + y) × 3 + time × 1.5 with x and y the block's place over
  // the box's width and height (here a 1283 × 1171 box of 5-pixel blocks, as a 4K prism has),
  // at a day, a week, a year and twenty years into a run: what a screen left on shows.
  for (const double time : {86400.0, 604800.5, 31557600.25, 6.3e8}) {
    std::vector<double> angles;
    for (int frame = 0; frame < 8; ++frame) {
      const double t = time + frame / 60.0;
      for (int c = 0; c < 257; ++c)
        for (int r = 0; r < 64; ++r) angles.push_back((c * 5 / 1283.0 + r * 5 / 1171.0) * 3.0 + t * 1.5);
    }
    expect_library_waves(angles);
  }
}

TEST(SineWaves, MatchTheLibraryNextToWholeNumbers) {
  // Angles where 50 × sine is a whole number n, and their neighbours a few units in the last
  // place away on both sides, in all four quadrants and many turns out.
  std::vector<double> angles;
  for (int n = -50; n <= 50; ++n) {
    const double base = std::asin(n / 50.0);
    for (const double turns : {0.0, 1.0, -3.0, 157.0, 9000.0, 2.1e4, 1e6, -1e7, 1.5e8, 2e9}) {
      for (const double a : {base + 2 * std::numbers::pi * turns, std::numbers::pi - base + 2 * std::numbers::pi * turns}) {
        double lo = a, hi = a;
        angles.push_back(a);
        for (int step = 0; step < 8; ++step) {
          lo = std::nextafter(lo, -1e300);
          hi = std::nextafter(hi, 1e300);
          angles.push_back(lo);
          angles.push_back(hi);
        }
      }
    }
  }
  expect_library_waves(angles);
}

TEST(SineWaves, MatchTheLibraryAtTheEdgesOfTheFastRange) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> angles = {0.0, -0.0, std::numbers::pi / 2, -std::numbers::pi / 2, std::numbers::pi,
                                std::numbers::pi / 4, 3 * std::numbers::pi / 4, 65535.9, -65535.9, 65536.0,
                                -65536.0, 1e7, -3e9, 1e300, 5e-324, std::nextafter(65536.0, 0.0),
                                0x1.0p30, -0x1.0p30, std::nextafter(0x1.0p30, 0.0), std::nextafter(-0x1.0p30, 0.0)};
  expect_library_waves(angles);
  // Huge and non-finite angles: whatever the library does, the same number comes out (the
  // library's NaN is not a number to compare, so only that a lane next to it is unharmed).
  std::vector<double> odd = {inf, 1.0, -inf, 2.0, std::numeric_limits<double>::quiet_NaN(), 3.0};
  std::vector<int> waves(odd.size());
  face_colors::sine_waves_50(odd.data(), waves.data(), static_cast<int>(odd.size()));
  EXPECT_EQ(waves[1], library_wave(1.0));
  EXPECT_EQ(waves[3], library_wave(2.0));
  EXPECT_EQ(waves[5], library_wave(3.0));
}

}  // namespace
}  // namespace kaleidra
