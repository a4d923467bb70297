/*
 * A settable time that readings and sleeps push forward; a scripted reading overwrites it,
 * dropping whatever earlier sleeps had added.
 */
#include "tests/support/fake_clock.h"

namespace kaleidra::testing {

double FakeClock::now() {
  ++readings;
  if (!scripted_readings.empty()) {
    time = scripted_readings.front();
    scripted_readings.pop_front();
  }
  const double value = time;
  time += advance_per_read;
  return value;
}

void FakeClock::sleep(double seconds) {
  sleeps.push_back(seconds);
  if (seconds > 0) time += seconds;
}

}  // namespace kaleidra::testing
