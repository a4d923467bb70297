// Shared set-up of the particle tests: view metrics for a given display, a seeded generator,
// particles with hand-set trails, and whole-surface comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/view.h"
#include "gfx/surface.h"
#include "particles/magic_particle.h"

namespace kaleidra::testing {

// Each test gets the view metrics of its display and a seeded generator, and leaves the
// metrics as it found them.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_display(800, 600);
    rng().seed(20240611);
  }
  void TearDown() override { reset_view_metrics(); }
  static void use_display(int width, int height) { set_view_metrics(width, height); }
};

struct TrailEntry {
  PointF position;
  double size = 0.0;
  Rgba color;
};

// Replaces the particle's trail by the given entries (oldest first) and puts pos on the newest.
inline void set_trail(MagicParticle& p, const std::vector<TrailEntry>& entries) {
  p.trail_positions.clear();
  p.trail_sizes.clear();
  p.trail_colors.clear();
  for (const TrailEntry& e : entries) {
    p.trail_positions.push_back(e.position);
    p.trail_sizes.push_back(e.size);
    p.trail_colors.push_back(e.color);
  }
  if (!entries.empty()) p.pos = entries.back().position;
}

inline Surface make_screen(int width, int height, Rgb color) {
  Surface s(width, height, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) s.set_pixel(x, y, color);
  return s;
}

// "" when every pixel agrees, else the first difference and how many pixels differ. On a
// screen (no alpha) the top byte of a pixel means nothing and is not compared.
inline std::string difference(const Surface& actual, const Surface& expected) {
  if (actual.width() != expected.width() || actual.height() != expected.height()) return "sizes differ";
  if (actual.has_alpha() != expected.has_alpha()) return "one has alpha, the other not";
  int count = 0;
  std::string first;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const Rgba a = actual.get_pixel(x, y), e = expected.get_pixel(x, y);
      if (a == e) continue;
      if (count++ == 0) {
        std::ostringstream os;
        os << "at (" << x << ", " << y << ") " << a << " instead of " << e;
        first = os.str();
      }
    }
  if (count == 0) return "";
  return first + ", " + std::to_string(count) + " pixels differ";
}

inline int count_not(const Surface& s, Rgb color) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += !(s.get_pixel(x, y) == Rgba(color));
  return n;
}

}  // namespace kaleidra::testing
