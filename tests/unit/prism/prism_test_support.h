// Shared pieces of the prism tests: view metrics set for one test and put back afterwards,
// and screens that show whether a pixel was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "core/geometry.h"
#include "core/random.h"
#include "core/view.h"
#include "gfx/surface.h"

namespace kaleidra::prism_testing {

// A test case whose view metrics are those of a display of the given size.
class ViewMetricsTest : public ::testing::Test {
 protected:
  void use_display(int width, int height) { set_view_metrics(width, height); }
  void SetUp() override { use_display(1920, 1080); }
  void TearDown() override { reset_view_metrics(); }
};

// A screen whose every pixel differs from its neighbours and from any block colour of an
// untouched test: a pixel left alone is recognisable by its position.
inline std::uint32_t marker_pixel(int x, int y) {
  return 0xFF000000u | (static_cast<std::uint32_t>(x * 7 + y * 13) & 0xFFu) << 16 | (static_cast<std::uint32_t>(x) & 0xFFu) << 8 |
         (static_cast<std::uint32_t>(y) & 0xFFu);
}

inline Surface marked_screen(int width, int height) {
  Surface screen(width, height, false);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = screen.row(y);
    for (int x = 0; x < width; ++x) row[x] = marker_pixel(x, y);
  }
  return screen;
}

inline std::string pixel_text(std::uint32_t p) {
  const Rgba c = unpack_pixel(p);
  std::ostringstream text;
  text << c;
  return text.str();
}

// "" when both are the same pixel for pixel, else where and how they first differ.
inline std::string first_difference(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
  const std::size_t row_bytes = static_cast<std::size_t>(a.width()) * sizeof(std::uint32_t);
  for (int y = 0; y < a.height(); ++y) {
    if (std::memcmp(a.row(y), b.row(y), row_bytes) == 0) continue;
    for (int x = 0; x < a.width(); ++x) {
      if (a.row(y)[x] == b.row(y)[x]) continue;
      std::ostringstream text;
      text << "(" << x << ", " << y << "): " << pixel_text(a.row(y)[x]) << " vs " << pixel_text(b.row(y)[x]);
      return text.str();
    }
  }
  return "";
}

// One frame of a random run: mostly poses like the run's, some close enough to lose vertices
// behind the near limit (every 7th), some far enough off-centre to hang over the screen's
// edges (every 5th); times from -50 to 500 s; the seed of the frame's random draws.
struct RandomFrame {
  Vec3 pos;
  Vec3 angle;
  double time_value;
  std::uint64_t seed;
};

inline RandomFrame random_frame(std::mt19937_64& poses, int i) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto between = [&](double a, double b) { return a + (b - a) * unit(poses); };
  const double reach = i % 5 == 0 ? 2.0 : 0.6;
  // Braced lists are evaluated left to right, so the draws come in a fixed order.
  RandomFrame frame{{between(-400, 400) * reach, between(-400, 400) * reach, between(i % 7 == 0 ? 0 : 250, 900)},
                    {between(-20, 20), between(-20, 20), between(-20, 20)},
                    between(-50, 500),
                    0};
  frame.seed = poses();
  return frame;
}

}  // namespace kaleidra::prism_testing
