// The pacing the frame report gives: late presents (more than 1.5 frame periods after the one
// before) and the 99th percentile of the intervals between presents.
#include "app/present_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kaleidra {
namespace {

constexpr double PERIOD = 1.0 / 60;

struct Case {
  std::string name;
  std::vector<double> intervals;  // seconds between one present and the next
  long long late;
  double p99_ms;
};

TEST(PresentPacing, LatePresentsAndThe99thPercentile) {
  std::vector<double> steady(150, PERIOD);
  std::vector<double> three_long(197, PERIOD);
  three_long.insert(three_long.begin() + 50, {0.030004, 0.030004, 0.030004});
  std::vector<double> one_long(99, PERIOD);
  one_long.insert(one_long.begin() + 20, 0.030004);
  std::vector<double> stall(99, PERIOD);
  stall.push_back(0.4);
  stall.push_back(0.4);
  const std::vector<Case> cases = {
      {"steady", steady, 0, 16.67},
      // 200 intervals: rank 198 is the first of the three long ones.
      {"three of 200 long", three_long, 3, 30.01},
      // 100 intervals: rank 99 is the last steady one.
      {"one of 100 long", one_long, 1, 16.67},
      // 1.5 periods is the limit: just under it is on time, just over it late.
      {"at the limit", {PERIOD, 1.5 * PERIOD - 1e-6, 1.5 * PERIOD + 1.5e-5, PERIOD}, 1, 25.02},
      // Beyond the histogram's range the longest interval itself is the answer.
      {"stalls past the range", stall, 2, 400.0},
      // A clock that went back counts as no time at all.
      {"backwards", {PERIOD, -0.002}, 0, 16.67},
  };
  for (const Case& c : cases) {
    PresentPacing pacing(PERIOD);
    double t = 3.0;
    pacing.presented(t);
    for (const double interval : c.intervals) {
      t += interval;
      pacing.presented(t);
    }
    EXPECT_EQ(pacing.intervals(), static_cast<long long>(c.intervals.size())) << c.name;
    EXPECT_EQ(pacing.late(), c.late) << c.name;
    EXPECT_NEAR(pacing.p99_ms(), c.p99_ms, 0.006) << c.name;
  }
}

TEST(PresentPacing, NoIntervalBeforeTheSecondPresent) {
  PresentPacing pacing(PERIOD);
  EXPECT_EQ(pacing.p99_ms(), 0.0);
  pacing.presented(1.0);
  EXPECT_EQ(pacing.intervals(), 0);
  EXPECT_EQ(pacing.p99_ms(), 0.0);
}

// A stretch nobody saw is neither one long interval nor a late present: counting starts again
// at the next present.
TEST(PresentPacing, FramesNobodySawBreakTheChain) {
  PresentPacing pacing(PERIOD);
  pacing.presented(1.0);
  pacing.presented(1.0 + PERIOD);
  pacing.unseen();
  pacing.unseen();
  pacing.presented(5.0);
  pacing.presented(5.0 + PERIOD);
  EXPECT_EQ(pacing.intervals(), 2);
  EXPECT_EQ(pacing.late(), 0);
  EXPECT_NEAR(pacing.p99_ms(), 16.67, 0.006);
}

}  // namespace
}  // namespace kaleidra
