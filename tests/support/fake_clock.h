// A clock that moves only when told to: by sleep() (so a FrameLimiter advances it frame by
// frame), by advance(), by a fixed step after every reading, or by a script of readings.
#pragma once

#include <deque>
#include <vector>

#include "gfx/clock.h"
#include "gfx/display.h"

namespace kaleidra::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start = 0.0) : time(start) {}

  // A scripted reading is consumed first and becomes the time; then `advance_per_read` is
  // added after the value is taken, so two readings in a row differ by that step.
  double now() override;
  // Moves the time on by the sleep (negative sleeps are recorded but do not go back).
  void sleep(double seconds) override;

  void advance(double seconds) { time += seconds; }

  double time;
  double advance_per_read = 0.0;
  std::deque<double> scripted_readings;
  std::vector<double> sleeps;
  int readings = 0;
};

}  // namespace kaleidra::testing
