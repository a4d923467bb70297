/*
 * Resets the process-wide state around a test and gives the display its fake environment.
 */
#include "tests/support/fake_run.h"

#include "core/random.h"
#include "core/view.h"

namespace kaleidra::testing {

void FakeRunTest::SetUp() {
  reset_view_metrics();
  rng().seed(seed_);
  display.environment = &environment;
}

void FakeRunTest::TearDown() { reset_view_metrics(); }

}  // namespace kaleidra::testing
