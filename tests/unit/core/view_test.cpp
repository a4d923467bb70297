/*
 * Checks the globals WIDTH, HEIGHT and SCALE as set_view_metrics fills them from a display size
 * and reset_view_metrics puts them back. Tests in one process share them, so the fixture resets
 * them after each test.
 */
#include <gtest/gtest.h>

#include "core/view.h"

namespace kaleidra {
namespace {

class ViewMetrics : public ::testing::Test {
 protected:
  void TearDown() override { reset_view_metrics(); }
};

TEST_F(ViewMetrics, HoldZeroZeroAndOneBeforeTheRunSetsThem) {
  reset_view_metrics();
  EXPECT_EQ(WIDTH, 0);
  EXPECT_EQ(HEIGHT, 0);
  EXPECT_EQ(SCALE, 1.0);
}

struct ScaleCase {
  int width, height;
  double scale;
};

class ViewScale : public ViewMetrics, public ::testing::WithParamInterface<ScaleCase> {};

// The expected scales are height / 1440, but at least 0.5: 1080 gives 0.75, while 600 would give
// 0.4167 and is raised to 0.5.
TEST_P(ViewScale, FollowsTheHeightWithAFloorOfOneHalf) {
  const ScaleCase& c = GetParam();
  set_view_metrics(c.width, c.height);
  EXPECT_EQ(WIDTH, c.width);
  EXPECT_EQ(HEIGHT, c.height);
  // 800 / 1440 has no exact binary form, hence the comparison with a small tolerance.
  EXPECT_DOUBLE_EQ(SCALE, c.scale);
}

INSTANTIATE_TEST_SUITE_P(Displays, ViewScale,
                         ::testing::Values(ScaleCase{1920, 1080, 0.75}, ScaleCase{2560, 1440, 1.0},
                                           ScaleCase{3840, 2160, 1.5}, ScaleCase{1024, 720, 0.5},
                                           ScaleCase{640, 480, 0.5}, ScaleCase{800, 600, 0.5},
                                           ScaleCase{1280, 800, 0.5555555555555556}));

TEST_F(ViewMetrics, ResetRestoresTheValuesAtLoad) {
  set_view_metrics(1920, 1080);
  reset_view_metrics();
  EXPECT_EQ(WIDTH, 0);
  EXPECT_EQ(HEIGHT, 0);
  EXPECT_EQ(SCALE, 1.0);
}

}  // namespace
}  // namespace kaleidra
