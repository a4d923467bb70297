// How smoothly the run's frames reach the screen: the intervals between one present and the
// next, kept as a histogram made once, so that a frame adds one count and allocates nothing.
// The frame report prints what it gathers (late presents, the 99th percentile).
#pragma once

#include <cstdint>
#include <vector>

namespace kaleidra {

class PresentPacing {
 public:
  // `period`: the frame period the run is paced at, in seconds.
  explicit PresentPacing(double period);

  // A present at `time` (seconds, the run's clock).
  void presented(double time);
  // A frame that showed nothing: nobody could see it. The next present starts afresh, so the
  // stretch nobody saw counts neither as one long interval nor as a late present.
  void unseen() { has_last_ = false; }

  // Intervals measured: presents that followed a present.
  long long intervals() const { return intervals_; }
  // Presents that came more than 1.5 frame periods after the one before.
  long long late() const { return late_; }
  // The 99th percentile of the intervals (nearest rank), in milliseconds, to within
  // BIN_MS above; 0 before any interval.
  double p99_ms() const;

  static constexpr double BIN_MS = 0.01;
  static constexpr double RANGE_MS = 250.0;

 private:
  double late_after_;
  std::vector<std::uint32_t> bins_;  // bins_[i]: intervals in [i, i + 1) * BIN_MS; the last, all beyond
  double longest_ms_ = 0.0;
  double last_ = 0.0;
  bool has_last_ = false;
  long long intervals_ = 0;
  long long late_ = 0;
};

}  // namespace kaleidra
