// draw against the plain texture-mask-blit path: same pixels and same random draws over many
// random poses, times, seeds and display sizes; and the polygon spans draw relies on against
// the filled polygon of the raster layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "core/random.h"
#include "core/view.h"
#include "gfx/raster.h"
#include "prism/heptagonal_prism.h"
#include "prism/prism_reference.h"
#include "prism_test_support.h"

namespace kaleidra {
namespace {

using prism_testing::first_difference;
using prism_testing::marked_screen;

struct Display {
  int width;
  int height;
  int frames;
};

class FastPath : public prism_testing::ViewMetricsTest, public ::testing::WithParamInterface<Display> {};

TEST_P(FastPath, SamePixelsAndDrawsAsThePlainPath) {
  const Display d = GetParam();
  use_display(d.width, d.height);
  HeptagonalPrism prism;
  const Surface before = marked_screen(WIDTH, HEIGHT);
  Surface fast(before), plain(before);
  std::mt19937_64 poses(d.width * 7919 + d.height);
  int frames_with_faces = 0, frames_clipped = 0;
  for (int i = 0; i < d.frames; ++i) {
    const auto [pos, angle, time_value, seed] = prism_testing::random_frame(poses, i);
    SCOPED_TRACE(testing::Message() << "frame " << i << " pos " << pos[0] << "," << pos[1] << "," << pos[2]
                                    << " angle " << angle[0] << "," << angle[1] << "," << angle[2] << " time "
                                    << time_value << " seed " << seed);
    // Frames follow each other on the same screens, as in the run: earlier frames show through.
    rng().seed(seed);
    prism.draw(fast, pos, angle, time_value);
    const double next_fast = rng().random();
    rng().seed(seed);
    draw_reference(prism, plain, pos, angle, time_value);
    const double next_plain = rng().random();
    ASSERT_EQ(first_difference(fast, plain), "");
    ASSERT_EQ(next_fast, next_plain) << "different numbers of random draws";
    const PrismPlan plan = prism.plan_draw(pos, angle);
    for (const PlannedFace& f : plan.faces) {
      if (!f.drawn) continue;
      ++frames_with_faces;
      if (f.box.x < 0 || f.box.y < 0 || f.box.x + f.box.w > WIDTH || f.box.y + f.box.h > HEIGHT) ++frames_clipped;
    }
  }
  // The poses did exercise what they are meant to.
  EXPECT_GT(frames_with_faces, 5 * d.frames);
  EXPECT_GT(frames_clipped, 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, FastPath,
                         ::testing::Values(Display{1920, 1080, 25}, Display{641, 363, 120}, Display{1024, 1280, 25},
                                           Display{333, 200, 200}, Display{240, 160, 200},
                                           Display{3840, 2160, 30}),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param.width << "x" << info.param.height;
                           return name.str();
                         });

TEST(FastPathRun, ConsecutiveFramesOfTheRunAgree) {
  set_view_metrics(1280, 720);
  HeptagonalPrism prism;
  Surface fast(WIDTH, HEIGHT, false), plain(WIDTH, HEIGHT, false);
  // The rig's three presets, turned frame by frame; all frames from one random sequence.
  const CameraPose presets[3] = {{{0, 50, 700}, {0.2, 0.5, 0}}, {{0, -300, 600}, {0.8, 0.3, 0.1}},
                                 {{200, 100, 650}, {0.4, 1.2, 0.3}}};
  for (int p = 0; p < 3; ++p) {
    CameraPose pose = presets[p];
    rng().seed(100 + p);
    Random saved = rng();
    for (int frame = 0; frame < 15; ++frame) {
      pose.camera_angle = {pose.camera_angle[0] + 0.014, pose.camera_angle[1] + 0.024, pose.camera_angle[2] + 0.008};
      const double t = frame / 60.0 + 15.0 * p;
      fill(fast, Rgba(BACKGROUND));
      fill(plain, Rgba(BACKGROUND));
      rng() = saved;
      prism.draw(fast, pose.camera_pos, pose.camera_angle, t);
      Random after_fast = rng();
      rng() = saved;
      draw_reference(prism, plain, pose.camera_pos, pose.camera_angle, t);
      saved = rng();
      ASSERT_EQ(first_difference(fast, plain), "") << "preset " << p << " frame " << frame;
      ASSERT_EQ(after_fast.random(), rng().random());
      rng() = saved;
    }
  }
  reset_view_metrics();
}

// The painter draws its seams with random_bit; the plain path with randint(0, 1).
TEST(RandomBit, SameNumbersAsRandintZeroOne) {
  Random a, b;
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    a.seed(seed);
    b.seed(seed);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(a.random_bit(), b.randint(0, 1)) << seed << " " << i;
      if (i % 97 == 0) {
        ASSERT_EQ(a.random(), b.random());
      }
    }
  }
}

// The spans must be exactly the pixels fill_polygon fills, or the two paths would part.
TEST(PolygonSpans, CoverExactlyWhatFillPolygonFills) {
  std::mt19937 gen(17);
  std::uniform_int_distribution<int> coord(-20, 80);
  std::uniform_int_distribution<int> count(3, 24);
  for (int i = 0; i < 400; ++i) {
    std::vector<PointI> points(static_cast<std::size_t>(count(gen)));
    for (PointI& p : points) p = {coord(gen), coord(gen)};
    const int width = 40 + i % 23, height = 30 + i % 17;
    Surface filled(width, height, true);
    fill_polygon(filled, Rgba(255, 255, 255, 255), points);
    Surface spanned(width, height, true);
    int last_y = -1, last_x1 = 0;
    polygon_spans(points, width, height, [&](int y, int x0, int x1) {
      ASSERT_GE(y, 0);
      ASSERT_LT(y, height);
      ASSERT_GE(x0, 0);
      ASSERT_LE(x1, width);
      ASSERT_LT(x0, x1);
      // Rows from the top, spans of a row from the left, none overlapping.
      ASSERT_TRUE(y > last_y || (y == last_y && x0 >= last_x1));
      last_y = y;
      last_x1 = x1;
      for (int x = x0; x < x1; ++x) spanned.set_pixel(x, y, Rgba(255, 255, 255, 255));
    });
    ASSERT_EQ(first_difference(spanned, filled), "") << "polygon " << i;
  }
}

}  // namespace
}  // namespace kaleidra
