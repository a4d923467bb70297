// The fakes a run is played on, and the process-wide state each run starts from: the view
// metrics at their defaults, the random stream at the test's own seed, and a display that reads
// the window variables from the fake environment. The run's, the host's and the reliability
// tests build their fixtures on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/fake_clock.h"
#include "tests/support/fake_display.h"
#include "tests/support/fake_environment.h"

namespace kaleidra::testing {

class FakeRunTest : public ::testing::Test {
 protected:
  explicit FakeRunTest(std::uint64_t seed, double start = 0.0) : clock{start}, seed_(seed) {}

  void SetUp() override;
  // The view metrics are process-wide: a run leaves its display's behind for the next test.
  void TearDown() override;

  FakeDisplay display;
  FakeClock clock;
  FakeEnvironment environment;

 private:
  std::uint64_t seed_;
};

}  // namespace kaleidra::testing
