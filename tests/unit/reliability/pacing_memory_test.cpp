// The frame report's pacing is gathered every frame of a run that may last all night: nothing
// it does per present may reach the heap.
#include <gtest/gtest.h>

#include "app/present_pacing.h"
#include "tests/unit/reliability/heap_counter.h"

namespace kaleidra {
namespace {

TEST(PacingMemory, PresentsAllocateNothing) {
  PresentPacing pacing(1.0 / 60);
  const long long before = testing::heap_allocations();
  double t = 0.0;
  // An hour of frames, some late, some beyond the histogram's range, and dark stretches.
  for (int i = 0; i < 216000; ++i) {
    t += i % 997 == 0 ? 0.5 : (i % 89 == 0 ? 0.04 : 1.0 / 60);
    if (i % 5000 == 0) pacing.unseen();
    pacing.presented(t);
  }
  const double p99 = pacing.p99_ms();
  EXPECT_EQ(testing::heap_allocations(), before);
  EXPECT_GT(pacing.late(), 2000);
  EXPECT_GT(p99, 16.0);
}

}  // namespace
}  // namespace kaleidra
