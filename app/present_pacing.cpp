/*
 * Turns present times into intervals and counts them in bins of BIN_MS, from which the percentile
 * is read by walking up the counts.
 */
#include "app/present_pacing.h"

#include <algorithm>
#include <cmath>

namespace kaleidra {

PresentPacing::PresentPacing(double period)
    : late_after_(1.5 * period), bins_(static_cast<std::size_t>(RANGE_MS / BIN_MS) + 1, 0) {}

void PresentPacing::presented(double time) {
  if (has_last_) {
    const double interval = time - last_;
    const double ms = std::max(0.0, interval * 1000.0);
    const double bin = std::floor(ms / BIN_MS);
    const std::size_t overflow = bins_.size() - 1;
    // 16.678 ms lands in bin 1667. Comparing as doubles first keeps a huge value from being cast.
    ++bins_[bin < static_cast<double>(overflow) ? static_cast<std::size_t>(bin) : overflow];
    longest_ms_ = std::max(longest_ms_, ms);
    ++intervals_;
    if (interval > late_after_) ++late_;
  }
  last_ = time;
  has_last_ = true;
}

double PresentPacing::p99_ms() const {
  if (intervals_ == 0) return 0.0;
  // Nearest rank: the smallest interval that at least 99 % of them do not exceed.
  const long long rank = (intervals_ * 99 + 99) / 100;
  long long seen = 0;
  for (std::size_t i = 0; i + 1 < bins_.size(); ++i) {
    seen += bins_[i];
    if (seen >= rank) return static_cast<double>(i + 1) * BIN_MS;
  }
  // The rank lies in the last bin, which has no upper edge, so the longest interval answers.
  return longest_ms_;
}

}  // namespace kaleidra
